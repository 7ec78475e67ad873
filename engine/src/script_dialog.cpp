/*
 * Builds the dialog for a page's alert, confirm or prompt request on RequestDialog, taking its
 * title, message, kind and default text from the request object's properties. The constructor adds
 * Cancel for every kind but an alert, adds a text field only for a prompt, and adds the silence
 * box only when offerSilence is set. answer() then invokes dialogReject, or dialogAccept with the
 * field's text when there is a field.
 */
#include "script_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "page_view.h"

namespace engine {
namespace {

QString titleFor(const QUrl &origin)
{
    // Pages of no host (a file, a data: page) have no origin to name.
    const QString host = origin.host();
    if (host.isEmpty())
        return ScriptDialog::tr("This page says");
    // port() is -1 when the address names none, so a.test gives "a.test says" and a.test:8443
    // gives "a.test:8443 says".
    const QString place = origin.port() < 0 ? host : host + QLatin1Char(':') + QString::number(origin.port());
    return ScriptDialog::tr("%1 says").arg(place);
}

}  // namespace

ScriptDialog::ScriptDialog(QObject *request, QWindow *pageWindow, bool offerSilence)
    : RequestDialog(request, pageWindow, titleFor(request->property("securityOrigin").toUrl()),
                    request->property("message").toString())
{
    const QByteArray kind = enumPropertyKey(request, "type");
    if (kind != "DialogTypeAlert")
        buttons()->addButton(QDialogButtonBox::Cancel);
    if (kind == "DialogTypePrompt") {
        text_ = new QLineEdit(request->property("defaultText").toString(), this);
        fields()->addRow(text_);
        setTabOrder(text_, buttons());
        text_->selectAll();
        text_->setFocus();
    }
    if (offerSilence) {
        silence_ = new QCheckBox(tr("Don't let this page show more dialogs"), this);
        // Inserted just above the button row, after any text field.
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
