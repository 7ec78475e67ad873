#include "host/script_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "page/meta_access.h"
#include "page/shown_address.h"

namespace engine {
namespace {

// The longest message and suggested answer shown: as much as anyone reads,
// and little enough that the dialog costs nothing while it waits.
constexpr int kMaxMessageLength = 20000;
constexpr int kMaxAnswerLength = 2000;

QString titleFor(const QUrl &origin, const QUrl &page)
{
    // Pages of no host (a file, a data: page) have no origin to name.
    const QString host = origin.host();
    const QString place = origin.port() < 0 ? host : host + QLatin1Char(':') + QString::number(origin.port());
    // A frame of another site speaks for itself, not for the page the user opened.
    if (!isSameOrigin(origin, page)) {
        return host.isEmpty() ? ScriptDialog::tr("An embedded page says")
                              : ScriptDialog::tr("An embedded page at %1 says").arg(place);
    }
    return host.isEmpty() ? ScriptDialog::tr("This page says") : ScriptDialog::tr("%1 says").arg(place);
}

}  // namespace

ScriptDialog::ScriptDialog(QObject *request, QWindow *pageWindow, const QUrl &page, bool offerSilence)
    : RequestDialog(request, pageWindow, titleFor(request->property("securityOrigin").toUrl(), page),
                    cutText(request->property("message").toString(), kMaxMessageLength))
{
    setObjectName(QStringLiteral("scriptDialog"));
    const QByteArray kind = enumPropertyKey(request, "type");
    if (kind != "DialogTypeAlert")
        buttons()->addButton(QDialogButtonBox::Cancel);
    if (kind == "DialogTypePrompt") {
        text_ = new QLineEdit(request->property("defaultText").toString().left(kMaxAnswerLength), this);
        text_->setObjectName(QStringLiteral("promptField"));
        fields()->addRow(text_);
        setTabOrder(text_, buttons());
        text_->selectAll();
        text_->setFocus();
    }
    if (offerSilence) {
        silence_ = new QCheckBox(tr("Don't let this page show more dialogs"), this);
        silence_->setObjectName(QStringLiteral("silencePageBox"));
        body()->insertWidget(body()->indexOf(buttons()), silence_);
    }
}

bool ScriptDialog::silencesPage() const
{
    return silence_ && silence_->isChecked();
}

void ScriptDialog::answerSilently(QObject *request)
{
    QMetaObject::invokeMethod(request, "dialogReject");
}

void ScriptDialog::answer(bool accepted)
{
    if (!accepted)
        QMetaObject::invokeMethod(request(), "dialogReject");
    else if (text_)
        QMetaObject::invokeMethod(request(), "dialogAccept", Q_ARG(QString, text_->text()));
    else
        QMetaObject::invokeMethod(request(), "dialogAccept");
}

}  // namespace engine
