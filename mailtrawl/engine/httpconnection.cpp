/*
 * Lends sockets out by host key and takes them back for reuse or closes them. A socket counts in
 * m_open from its creation in take until closeSocket, whether idle or lent, so giveBack leaves the
 * count alone. What take hands out must come back through giveBack or drop, which also wake a
 * waiter; a woken waiter holds no reservation and has to call take again.
 */
#include "mailtrawl/engine/httpconnection.h"

#include <QNetworkAccessManager>
#include <QTcpSocket>

#include <algorithm>

namespace trawl {

HttpConnectionPool &HttpConnectionPool::of(QNetworkAccessManager &network)
{
    auto *pool = network.findChild<HttpConnectionPool *>(QString(), Qt::FindDirectChildrenOnly);
    if (!pool)
        pool = new HttpConnectionPool(&network);
    return *pool;
}

HttpConnectionPool::~HttpConnectionPool()
{
    for (const Idle &idle : m_idle) {
        // Handlers go first: abort can emit disconnected, and dropIdle would then erase from
        // m_idle during this loop.
        idle.socket->disconnect(this);
        idle.socket->abort();
        delete idle.socket;
    }
}

QTcpSocket *HttpConnectionPool::take(const QString &key, bool &reused)
{
    // Newest first: the one least likely to have timed out at the server.
    for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
        if (it->key != key)
            continue;
        QTcpSocket *socket = it->socket;
        m_idle.erase(std::next(it).base());
        socket->disconnect(this);
        // Unread bytes would be taken for the start of the next response.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() > 0) {
            closeSocket(key, socket);
            // The erase invalidated the iterator, so the search starts over; each round uses up
            // one idle entry, and the place just freed allows a new socket.
            return take(key, reused);
        }
        reused = true;
        return socket;
    }
    int &open = m_open[key];
    // No idle socket for key is left here, so at the limit all six are lent out.
    if (open >= PerHost)
        return nullptr;
    ++open;
    reused = false;
    return new QTcpSocket;
}

void HttpConnectionPool::giveBack(const QString &key, QTcpSocket *socket)
{
    socket->disconnect();
    // Anything the server says while the connection idles, closing included, ends it.
    connect(socket, &QIODevice::readyRead, this, [this, socket] { dropIdle(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { dropIdle(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { dropIdle(socket); });
    m_idle.push_back({key, socket});
    // MaxIdle spans all hosts: a 13th idle socket closes the oldest, perhaps another host's.
    if (int(m_idle.size()) > MaxIdle) {
        const Idle oldest = m_idle.front();
        m_idle.erase(m_idle.begin());
        oldest.socket->disconnect(this);
        closeSocket(oldest.key, oldest.socket);
    }
    wakeOne(key);
}

void HttpConnectionPool::drop(const QString &key, QTcpSocket *socket)
{
    socket->disconnect();
    closeSocket(key, socket);
}

void HttpConnectionPool::closeSocket(const QString &key, QTcpSocket *socket)
{
    if (const auto it = m_open.find(key); it != m_open.end() && --*it <= 0)
        m_open.erase(it);
    socket->abort();
    // May be inside one of its own signals.
    socket->deleteLater();
    wakeOne(key);
}

void HttpConnectionPool::dropIdle(QTcpSocket *socket)
{
    const auto it = std::find_if(m_idle.begin(), m_idle.end(),
                                 [socket](const Idle &idle) { return idle.socket == socket; });
    if (it == m_idle.end())
        return;
    const QString key = it->key;
    m_idle.erase(it);
    drop(key, socket);
}

void HttpConnectionPool::waitFor(const QString &key, QObject *context, std::function<void()> retry)
{
    m_waiters.push_back({key, context, std::move(retry)});
}

// A retry that wakeOne has already queued still runs.
void HttpConnectionPool::stopWaiting(QObject *context)
{
    std::erase_if(m_waiters, [context](const Waiter &waiter) {
        return !waiter.context || waiter.context == context;
    });
}

void HttpConnectionPool::wakeOne(const QString &key)
{
    const auto it = std::find_if(m_waiters.begin(), m_waiters.end(),
                                 [&key](const Waiter &w) { return w.key == key && w.context; });
    if (it == m_waiters.end())
        return;
    Waiter waiter = std::move(*it);
    m_waiters.erase(it);
    // Queued, so retry cannot re-enter take or closeSocket midway; Qt discards it if context is
    // destroyed first.
    QMetaObject::invokeMethod(waiter.context, std::move(waiter.retry), Qt::QueuedConnection);
}

} // namespace trawl
