#include "host/sign_in_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QUrl>

#include "page/meta_access.h"

namespace engine {
namespace {

// The program names who asks; the server's own words (its realm) are not shown
// as the program's, since any server can write anything there.
QString messageFor(const QObject *request, bool embedded)
{
    if (enumPropertyKey(request, "type") == "AuthenticationTypeProxy") {
        return SignInDialog::tr("The proxy %1 requires a user name and password.")
            .arg(request->property("proxyHost").toString());
    }
    // The host as the network knows it: letters of other scripts cannot pass for a familiar name.
    const QString origin = request->property("url").toUrl().toString(QUrl::RemovePath | QUrl::RemoveQuery
                                                                     | QUrl::RemoveFragment | QUrl::RemoveUserInfo
                                                                     | QUrl::StripTrailingSlash | QUrl::FullyEncoded);
    if (embedded)
        return SignInDialog::tr("An embedded page at %1 requires a user name and password.").arg(origin);
    return SignInDialog::tr("%1 requires a user name and password.").arg(origin);
}

}  // namespace

SignInDialog::SignInDialog(QObject *request, QWindow *pageWindow, bool embedded)
    : RequestDialog(request, pageWindow, tr("Sign in"), messageFor(request, embedded))
    , user_(new QLineEdit(this))
    , password_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("signInDialog"));
    user_->setObjectName(QStringLiteral("userNameField"));
    password_->setObjectName(QStringLiteral("passwordField"));
    buttons()->addButton(QDialogButtonBox::Cancel);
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
