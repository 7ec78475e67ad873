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
// answer 404; paths marked as hanging accept the request and never answer;
// stalled paths send the head and the first part of the body, never the rest;
// truncated ones send as much, then close the connection;
// paths behind a sign-in answer 401 until the request carries the password.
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
    void setStalled(const QString &path, const QByteArray &firstPart, qint64 announcedLength,
                    const QByteArray &contentType);
    void setTruncated(const QString &path, const QByteArray &firstPart, qint64 announcedLength,
                      const QByteArray &contentType);
    // HTTP basic sign-in for a page already set: without the user and password
    // the answer is 401 with the refusal as its body.
    void setSignIn(const QString &path, const QByteArray &realm, const QByteArray &userAndPassword,
                   const QByteArray &refusal);
    // Paths (with query) asked for so far, in order.
    QStringList requests() const { return requests_; }
    // Waits, at most timeoutMs, for a request for the path (with query) after
    // the first `since` requests; true when it came.
    bool waitForRequest(const QString &pathAndQuery, int since = 0, int timeoutMs = 20000) const;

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
    struct Stall {
        QByteArray contentType;
        QByteArray firstPart;
        qint64 length;
        bool closes;
    };
    struct SignIn {
        QByteArray realm;
        QByteArray authorization;
        QByteArray refusal;
    };
    void onReadyRead(QTcpSocket *socket);
    static QByteArray head(int status, const QByteArray &fields, qint64 length);

    TestListener server_;
    bool tls_ = false;
    QHash<QString, Page> pages_;
    QStringList hanging_;
    QHash<QString, Stall> stalled_;
    QHash<QString, SignIn> signIns_;
    QStringList requests_;
    QList<QPointer<QTcpSocket>> held_;
};

// A page with that title and body.
QByteArray titledPage(const QByteArray &title, const QByteArray &body = QByteArray());
