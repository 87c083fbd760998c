#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QNetworkAccessManager;
class QTcpSocket;

namespace trawl {

/// Plain-HTTP connections shared by the fetch slots of one network access manager, per
/// host:port: at most PerHost open at once, like Qt's own limit, and the idle ones kept for
/// the next request. Lives as a child of the manager, so it goes when the manager goes.
class HttpConnectionPool final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpConnectionPool)

public:
    static constexpr int PerHost = 6;
    static constexpr int MaxIdle = 12;

    // The pool of network, made on first use.
    static HttpConnectionPool &of(QNetworkAccessManager &network);

    explicit HttpConnectionPool(QObject *parent = nullptr) : QObject(parent) {}
    ~HttpConnectionPool() override;

    // An idle connection to key, or a new unconnected socket; nullptr when key already has
    // PerHost open. reused tells which.
    QTcpSocket *take(const QString &key, bool &reused);
    // A connection whose last response ended cleanly, ready for the next request.
    void giveBack(const QString &key, QTcpSocket *socket);
    // A connection that cannot be used again.
    void drop(const QString &key, QTcpSocket *socket);

    // Runs retry (queued, on context's thread) once a connection to key frees up.
    void waitFor(const QString &key, QObject *context, std::function<void()> retry);
    void stopWaiting(QObject *context);

private:
    struct Idle
    {
        QString key;
        QTcpSocket *socket;
    };
    struct Waiter
    {
        QString key;
        QPointer<QObject> context;
        std::function<void()> retry;
    };

    void closeSocket(const QString &key, QTcpSocket *socket);
    void dropIdle(QTcpSocket *socket);
    void wakeOne(const QString &key);

    std::vector<Idle> m_idle;   // oldest first
    QHash<QString, int> m_open; // hosts with none open are left out: a crawl meets many
    std::vector<Waiter> m_waiters;
};

} // namespace trawl
