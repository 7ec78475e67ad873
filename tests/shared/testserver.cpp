/*
 * The test HTTP server at work. TestListener queues each accepted connection, starting server-side
 * TLS first once useTls has a certificate. TestServer takes every queued socket and, on readyRead,
 * parses the request line, records the target and answers by the first rule matching its path:
 * hanging, then stalled or truncated, then the page or a 404, replaced by a 401 when a sign-in's
 * Authorization header is missing. The set* methods only fill the tables that onReadyRead reads at
 * request time.
 */
#include "testserver.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "spin.h"

void TestListener::useTls(const QSslCertificate &certificate, const QSslKey &key)
{
    certificate_ = certificate;
    key_ = key;
}

// Without a certificate the base class makes a plain QTcpSocket; with one, the handshake is
// already under way when nextPendingConnection hands the QSslSocket out.
void TestListener::incomingConnection(qintptr descriptor)
{
    if (certificate_.isNull()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate_);
    socket->setPrivateKey(key_);
    socket->startServerEncryption();
    addPendingConnection(socket);
}

TestServer::TestServer(QObject *parent) : QObject(parent)
{
    // One newConnection signal can stand for several queued sockets, so the loop drains them all.
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool TestServer::start()
{
    return server_.listen(QHostAddress::LocalHost);
}

bool TestServer::startTls()
{
    // The directory and both files are removed when it goes out of scope, which is why the
    // contents are read before returning.
    QTemporaryDir dir;
    const QString certificateFile = dir.filePath(QStringLiteral("certificate.pem"));
    const QString keyFile = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // Splitting on spaces is sound only because none of these arguments contains one; the file
    // paths are appended whole, since a temporary path may.
    QStringList arguments = QStringLiteral("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                                           "-subj /CN=127.0.0.1")
                                .split(QLatin1Char(' '));
    arguments << QStringLiteral("-keyout") << keyFile << QStringLiteral("-out") << certificateFile;
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile certificate(certificateFile);
    QFile key(keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    server_.useTls(QSslCertificate(certificate.readAll()), QSslKey(key.readAll(), QSsl::Ec));
    tls_ = true;
    return start();
}

QUrl TestServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(server_.serverPort())
                    .arg(pathAndQuery));
}

void TestServer::setPage(const QString &path, const QByteArray &body, int status, const QByteArray &contentType)
{
    pages_.insert(path, Page{status, contentType, body});
}

void TestServer::setHanging(const QString &path)
{
    hanging_ << path;
}

void TestServer::setStalled(const QString &path, const QByteArray &firstPart, qint64 announcedLength,
                            const QByteArray &contentType)
{
    stalled_.insert(path, Stall{contentType, firstPart, announcedLength, false});
}

void TestServer::setTruncated(const QString &path, const QByteArray &firstPart, qint64 announcedLength,
                              const QByteArray &contentType)
{
    // Stalled and truncated paths share one table, so the later call for a path wins.
    stalled_.insert(path, Stall{contentType, firstPart, announcedLength, true});
}

void TestServer::setSignIn(const QString &path, const QByteArray &realm, const QByteArray &userAndPassword,
                           const QByteArray &refusal)
{
    // Stores the whole expected header value, "Basic " plus the base64 of "user:password", for an
    // exact match later.
    signIns_.insert(path, SignIn{realm, "Basic " + userAndPassword.toBase64(), refusal});
}

bool TestServer::waitForRequest(const QString &pathAndQuery, int since, int timeoutMs) const
{
    // requests_ only grows, and the list is re-read on each check. A `since` past the end matches
    // only requests that arrive during the wait.
    return spinUntil([&] { return requests_.mid(since).contains(pathAndQuery); }, timeoutMs);
}

quint16 TestServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void TestServer::onReadyRead(QTcpSocket *socket)
{
    // Requests are small; wait until the whole header block is in.
    if (!socket->peek(64 * 1024).contains("\r\n\r\n"))
        return;
    const QList<QByteArray> requestLine = socket->readLine().trimmed().split(' ');
    const QByteArray headers = socket->readAll();
    // A request line of fewer than two words is already consumed and gets no answer.
    if (requestLine.size() < 2)
        return;
    const QString target = QString::fromUtf8(requestLine.at(1));
    requests_ << target;
    emit requested(target);
    // Rules match on the path alone, while requests_ keeps the full target with its query.
    const QString path = QUrl(target).path();
    if (hanging_.contains(path)) {
        // QPointer entries become null if the peer disconnects and deleteLater runs.
        held_ << socket;
        return;
    }
    const auto stall = stalled_.constFind(path);
    if (stall != stalled_.constEnd()) {
        socket->write(head(200, "Content-Type: " + stall->contentType, stall->length) + stall->firstPart);
        if (stall->closes)
            socket->disconnectFromHost();
        else
            held_ << socket;
        return;
    }
    Page page = pages_.value(path, Page{404, "text/plain", "not found"});
    const auto signIn = signIns_.constFind(path);
    // Prefixing "\r\n" lets the first header line match the same pattern as the rest; the match is
    // case-sensitive and exact.
    if (signIn != signIns_.constEnd()
        && !QByteArray("\r\n" + headers).contains("\r\nAuthorization: " + signIn->authorization + "\r\n"))
        page = Page{401, "text/html\r\nWWW-Authenticate: Basic realm=\"" + signIn->realm + "\"", signIn->refusal};
    socket->write(head(page.status, "Content-Type: " + page.contentType, page.body.size()) + page.body);
    socket->disconnectFromHost();
}

QByteArray TestServer::head(int status, const QByteArray &fields, qint64 length)
{
    // The reason phrase is always "X". "Connection: close" agrees with the disconnect after each
    // full answer.
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + fields + "\r\nContent-Length: "
           + QByteArray::number(length) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
}

QByteArray titledPage(const QByteArray &title, const QByteArray &body)
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}
