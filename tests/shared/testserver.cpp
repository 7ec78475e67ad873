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
    socket->readAll();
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
    const Page page = pages_.value(path, Page{404, "text/plain", "not found"});
    QByteArray response = "HTTP/1.1 " + QByteArray::number(page.status) + " X\r\n";
    response += "Content-Type: " + page.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(page.body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + page.body;
    socket->write(response);
    socket->disconnectFromHost();
}
