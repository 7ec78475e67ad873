/*
 * Builds the sign-in dialog on RequestDialog from an authentication request's properties, and
 * answers through the request's dialogAccept or dialogReject slot. messageFor() names a proxy by
 * its host, or else the site by its address, and adds the realm on a second line only when it is
 * not empty. The constructor adds Cancel and the two fields, with focus starting on the user name.
 */
#include "sign_in_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QUrl>

#include "page_view.h"

namespace engine {
namespace {

QString messageFor(const QObject *request)
{
    const QString realm = request->property("realm").toString();
    QString message;
    if (enumPropertyKey(request, "type") == "AuthenticationTypeProxy") {
        message = SignInDialog::tr("The proxy %1 requires a user name and password.")
                      .arg(request->property("proxyHost").toString());
    } else {
        const QUrl url = request->property("url").toUrl();
        message = SignInDialog::tr("%1 requires a user name and password.")
                      .arg(url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                        | QUrl::RemoveUserInfo | QUrl::StripTrailingSlash));
    }
    if (!realm.isEmpty())
        message += QLatin1Char('\n') + SignInDialog::tr("The site says: \"%1\"").arg(realm);
    return message;
}

}  // namespace

SignInDialog::SignInDialog(QObject *request, QWindow *pageWindow)
    : RequestDialog(request, pageWindow, tr("Sign in"), messageFor(request))
    , user_(new QLineEdit(this))
    , password_(new QLineEdit(this))
{
    buttons()->addButton(QDialogButtonBox::Cancel);
    // The password is masked, and Tab runs user name, password, then the buttons.
    password_->setEchoMode(QLineEdit::Password);
    fields()->addRow(tr("User name:"), user_);
    fields()->addRow(tr("Password:"), password_);
    setTabOrder(user_, password_);
    setTabOrder(password_, buttons());
    user_->setFocus();
}

void SignInDialog::answer(bool accepted)
{
    if (accepted)
        QMetaObject::invokeMethod(request(), "dialogAccept", Q_ARG(QString, user_->text()),
                                  Q_ARG(QString, password_->text()));
    else
        QMetaObject::invokeMethod(request(), "dialogReject");
}

}  // namespace engine
