#include "storedchoice.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>

StoredChoice::StoredChoice(QCheckBox *box, QBoxLayout *column, const PopupPreference &preference, QWidget *parent)
    : QObject(parent)
    , m_box(box)
    , m_column(column)
    , m_preference(preference)
{
    const PopupPreference::Stored stored = m_preference.read();
    m_box->setChecked(stored.value);
    // A stored true goes back once per start, into the file it came from.
    m_preference.rewrite(stored);
    connect(m_box, &QCheckBox::stateChanged, this, &StoredChoice::store);
}

void StoredChoice::store(int state)
{
    QString why;
    if (m_preference.write(state, &why)) {
        if (m_unsavedNotice)
            m_unsavedNotice->hide();
        return;
    }
    // Said once while it lasts; the box keeps what the user set.
    if (m_unsavedNotice && !m_unsavedNotice->isHidden())
        return;
    qWarning("%s: the state of \"%s\" could not be saved: %s", qUtf8Printable(QCoreApplication::applicationName()),
             qUtf8Printable(m_box->text()), qUtf8Printable(why));
    if (!m_unsavedNotice) {
        // One of the dialog's texts, translated with them.
        m_unsavedNotice = new QLabel(QCoreApplication::translate("VideoDialog", "未能保存此选择，下次启动时不会记住。"),
                                     static_cast<QWidget *>(parent()));
        m_unsavedNotice->setObjectName(QStringLiteral("lblUnsaved"));
        m_unsavedNotice->setWordWrap(true);
        m_unsavedNotice->setStyleSheet(QStringLiteral("color: red;"));
        // As wide as the column of the button and the box, no wider.
        m_unsavedNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_column->addWidget(m_unsavedNotice);
    }
    m_unsavedNotice->show();
}

// Its meta-object in this object file, not in the library's shared one beside
// VideoDialog's: the bare dialog links this class without the browser.
#include "moc_storedchoice.cpp"
