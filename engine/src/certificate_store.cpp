#include "certificate_store.h"

#include <QEventLoop>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

namespace engine {
namespace {

// The engine's check ends within milliseconds; a machine under load may take longer.
constexpr int kCheckWaitMs = 3000;

// No directory can be made under a file, not even by root.
constexpr char kUnusableHome[] = "/dev/null";

// Answers TLS with the engine's own certificate (local_tls.crt), which nobody
// trusts: it exists only to be checked, and refused, once. Tells when the
// engine has given up the connection, which it does right after the check.
class RefusedServer : public QTcpServer {
    Q_OBJECT

public:
    RefusedServer()
    {
        QFile certificate(QStringLiteral(":/engine/local_tls.crt"));
        QFile key(QStringLiteral(":/engine/local_tls.key"));
        if (certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            certificate_ = QSslCertificate(certificate.readAll());
            key_ = QSslKey(key.readAll(), QSsl::Ec);
        }
    }

    bool start() { return QSslSocket::supportsSsl() && !key_.isNull() && listen(QHostAddress::LocalHost); }

signals:
    void checked();

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate_);
        socket->setPrivateKey(key_);
        connect(socket, &QAbstractSocket::disconnected, this, &RefusedServer::checked);
        connect(socket, &QAbstractSocket::errorOccurred, this, &RefusedServer::checked);
        socket->startServerEncryption();
    }

private:
    QSslCertificate certificate_;
    QSslKey key_;
};

}  // namespace

void CertificateStore::openInMemory(QQuickView *view)
{
    RefusedServer server;
    if (!server.start())
        return;
    const bool hadHome = qEnvironmentVariableIsSet("HOME");
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", kUnusableHome);
    QEventLoop loop;
    QObject::connect(&server, &RefusedServer::checked, &loop, &QEventLoop::quit);
    QTimer::singleShot(kCheckWaitMs, &loop, &QEventLoop::quit);
    view->rootObject()->setProperty("url", QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (hadHome)
        qputenv("HOME", home);
    else
        qunsetenv("HOME");
}

}  // namespace engine

#include "certificate_store.moc"
