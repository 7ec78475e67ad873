#include "testserver.h"

#include <QTcpSocket>

TestServer::TestServer(QObject *parent) : QObject(parent)
{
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

QUrl TestServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(pathAndQuery));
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
    stalled_.insert(path, Stall{contentType, firstPart, announcedLength, true});
}

void TestServer::setSignIn(const QString &path, const QByteArray &realm, const QByteArray &userAndPassword,
                           const QByteArray &refusal)
{
    signIns_.insert(path, SignIn{realm, "Basic " + userAndPassword.toBase64(), refusal});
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
    if (requestLine.size() < 2)
        return;
    const QString target = QString::fromUtf8(requestLine.at(1));
    requests_ << target;
    emit requested(target);
    const QString path = QUrl(target).path();
    if (hanging_.contains(path)) {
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
    if (signIn != signIns_.constEnd()
        && !("\r\n" + headers).contains("\r\nAuthorization: " + signIn->authorization + "\r\n"))
        page = Page{401, "text/html\r\nWWW-Authenticate: Basic realm=\"" + signIn->realm + "\"", signIn->refusal};
    socket->write(head(page.status, "Content-Type: " + page.contentType, page.body.size()) + page.body);
    socket->disconnectFromHost();
}

QByteArray TestServer::head(int status, const QByteArray &fields, qint64 length)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + fields + "\r\nContent-Length: "
        + QByteArray::number(length) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
}
