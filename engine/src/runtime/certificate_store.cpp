#include "runtime/certificate_store.h"

#include <QEventLoop>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace engine {
namespace {

// The engine's check ends within milliseconds; a machine under load may take longer.
constexpr int kCheckWaitMs = 3000;

// No directory can be made under a file, not even by root.
constexpr char kUnusableHome[] = "/dev/null";

// The body, preceded by its length in as many bytes as TLS gives that field.
QByteArray withLength(const QByteArray &body, int lengthBytes)
{
    QByteArray field;
    for (int byte = lengthBytes - 1; byte >= 0; --byte)
        field.append(static_cast<char>((body.size() >> (8 * byte)) & 0xff));
    return field + body;
}

// What a TLS 1.2 server says first, up to its certificate: a ServerHello that
// picks ECDHE-ECDSA-AES128-GCM-SHA256 (which the engine always offers, and
// which matches the certificate's key), then the certificate. The engine
// checks a certificate as soon as it has it, before the server has to prove
// anything with a key; the check is all this is for, so no cryptography is
// needed here.
QByteArray helloWithCertificate(const QByteArray &der)
{
    QByteArray hello = QByteArray::fromHex("0303");  // TLS 1.2
    for (char byte = 1; byte <= 32; ++byte)
        hello.append(byte);                                    // the server's random
    hello.append(QByteArray::fromHex("00c02b00"));             // no session, the suite, no compression
    const QByteArray messages = '\x02' + withLength(hello, 3)  // ServerHello
                                + '\x0b' + withLength(withLength(withLength(der, 3), 3), 3);  // Certificate
    return QByteArray::fromHex("160303") + withLength(messages, 2);                           // one handshake record
}

// Answers a TLS client with the engine's own certificate (local_tls.crt),
// which nobody trusts: it exists only to be checked, and refused, once. Tells
// when the engine has given up the connection, which it does right after the
// check. Plain TCP: the program needs no TLS library of its own for this.
class RefusedServer : public QTcpServer {
    Q_OBJECT

public:
    RefusedServer()
    {
        QFile certificate(QStringLiteral(":/engine/local_tls.crt"));
        if (!certificate.open(QIODevice::ReadOnly))
            return;
        QByteArray base64;
        for (const QByteArray &line : certificate.readAll().split('\n')) {
            if (!line.startsWith("-----"))
                base64 += line.trimmed();
        }
        reply_ = helloWithCertificate(QByteArray::fromBase64(base64));
    }

    bool start() { return !reply_.isEmpty() && listen(QHostAddress::LocalHost); }

signals:
    void checked();

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QAbstractSocket::disconnected, this, &RefusedServer::checked);
        connect(socket, &QAbstractSocket::errorOccurred, this, &RefusedServer::checked);
        // The same answer whatever the client's hello offers, so it need not wait for it.
        socket->write(reply_);
    }

private:
    QByteArray reply_;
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
