#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <QSslCertificate>
#include <QSslKey>

class QTcpSocket;

// Accepts connections, over TLS once it has a certificate.
class TestListener : public QTcpServer {
    Q_OBJECT

public:
    void useTls(const QSslCertificate &certificate, const QSslKey &key);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate certificate_;
    QSslKey key_;
};

// A tiny HTTP server on 127.0.0.1 for the tests' pages. Paths without a page
// answer 404; paths marked as hanging accept the request and never answer.
class TestServer : public QObject {
    Q_OBJECT

public:
    explicit TestServer(QObject *parent = nullptr);

    bool start();
    // Serves HTTPS instead, with a self-signed certificate made now (by the
    // openssl tool), which no browser trusts.
    bool startTls();
    QUrl url(const QString &pathAndQuery) const;
    void setPage(const QString &path, const QByteArray &body, int status = 200,
                 const QByteArray &contentType = "text/html; charset=utf-8");
    void setHanging(const QString &path);
    // Paths (with query) asked for so far, in order.
    QStringList requests() const { return requests_; }

    // A port on 127.0.0.1 that nothing listens on.
    static quint16 closedPort();

signals:
    void requested(const QString &pathAndQuery);

private:
    struct Page {
        int status;
        QByteArray contentType;
        QByteArray body;
    };
    void onReadyRead(QTcpSocket *socket);

    TestListener server_;
    bool tls_ = false;
    QHash<QString, Page> pages_;
    QStringList hanging_;
    QStringList requests_;
    QList<QPointer<QTcpSocket>> held_;
};
