#pragma once

// An HTTP(S) server on 127.0.0.1 for the fetch server's tests, and the waits they share.

#include "fetch/testgzip.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTimer>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trawl::test {

inline constexpr int WaitMs = 20 * 1000; // bound of every wait; a healthy run needs milliseconds

// The pages are on 127.0.0.1: a proxy set for the machine must not come between.
inline void clearProxyEnvironment()
{
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

// Bytes that tell their position, so a cut, a lost or a reordered piece shows.
inline std::string pattern(size_t offset, size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = char((offset + i) % 251);
    return bytes;
}

// Runs the event loop until predicate holds, at most WaitMs. Unlike QTest::qWaitFor it does not
// sleep between rounds, so a big page streams through the pipe at full speed.
template<typename Predicate> [[nodiscard]] bool waitFor(Predicate predicate)
{
    const QDeadlineTimer deadline(WaitMs);
    QTimer wake; // so that the deadline is seen while nothing else happens
    wake.start(5);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline QByteArray patternBytes(size_t length)
{
    return QByteArray::fromStdString(pattern(0, length));
}

// An HTTP(S) server on 127.0.0.1 with the pages the tests ask for. It counts requests per
// path, remembers the User-Agent, tracks how many requests run at once, and can hold a
// request open until the test lets it go.
class LocalSite
{
public:
    explicit LocalSite(std::unique_ptr<httplib::Server> server) : m_server(std::move(server))
    {
        // One request per connection, so that stop() never waits out a kept-alive one.
        m_server->set_keep_alive_max_count(1);
        m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            serve(request, response);
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port > 0) {
            m_thread = std::thread([this] { m_server->listen_after_bind(); });
            // stop() does nothing to a server whose loop has not begun; isUp() tells.
            m_up = waitFor([this] { return m_server->is_running(); });
        }
    }

    ~LocalSite()
    {
        releaseHeld();
        m_server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool isUp() const { return m_up; }
    QString url(const QString &path, const QString &scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path);
    }

    int hits(const std::string &path) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_hits.find(path);
        return found == m_hits.end() ? 0 : found->second;
    }
    std::vector<std::string> userAgents() const
    {
        const std::lock_guard lock(m_mutex);
        return m_userAgents;
    }
    int mostAtOnce() const { return m_mostAtOnce; }
    bool holding() const { return m_holding; }
    void releaseHeld()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_releasedChanged.notify_all();
    }

private:
    void serve(const httplib::Request &request, httplib::Response &response)
    {
        const int atOnce = ++m_running;
        int most = m_mostAtOnce;
        while (atOnce > most && !m_mostAtOnce.compare_exchange_weak(most, atOnce)) {
        }
        std::string path = request.path;
        // A proxy sees the whole URL.
        if (const auto slashes = path.find("://"); slashes != std::string::npos)
            path = path.substr(std::min(path.find('/', slashes + 3), path.size()));
        {
            const std::lock_guard lock(m_mutex);
            ++m_hits[path];
            m_userAgents.push_back(request.get_header_value("User-Agent"));
        }
        respond(path, response);
        --m_running;
    }

    void respond(const std::string &path, httplib::Response &response)
    {
        if (path == "/slow") {
            // Long enough that an overlapping fetch would be caught.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            response.set_content("slow", "text/plain");
        } else if (path == "/missing") {
            response.status = 404;
            response.set_content("<h1>not here</h1>", "text/html");
        } else if (path == "/moved") {
            response.set_redirect("/page");
        } else if (path == "/moved-with-query") {
            response.set_redirect("/typed?from=moved");
        } else if (path == "/typed") {
            response.set_content("typed", "text/plain; charset=ISO-8859-1");
        } else if (path == "/hang") {
            m_holding = true;
            std::unique_lock lock(m_mutex);
            m_releasedChanged.wait_for(lock, std::chrono::milliseconds(WaitMs),
                                       [this] { return m_released; });
            response.set_content("too late", "text/plain");
        } else if (path == "/bytes/0") {
            response.set_content("", "application/octet-stream");
        } else if (path.starts_with("/bytes/")) {
            const size_t size = std::stoul(path.substr(7));
            response.set_content_provider(
                size, "application/octet-stream",
                [](size_t offset, size_t length, httplib::DataSink &sink) {
                    const std::string piece = pattern(offset, std::min<size_t>(length, 1 << 16));
                    return sink.write(piece.data(), piece.size());
                });
        } else if (path.starts_with("/gzip/")) {
            // Compressed by the server, unasked: the cut counts the bytes as decoded.
            const size_t size = std::stoul(path.substr(6));
            response.set_header("Content-Encoding", "gzip");
            response.set_content(
                trawl::test::gzip(QByteArray::fromStdString(pattern(0, size))).toStdString(),
                "application/octet-stream");
        } else if (path.starts_with("/stream/")) {
            // Chunked, no length given: only the reader's cap ends it early.
            const size_t size = std::stoul(path.substr(8));
            response.set_chunked_content_provider(
                "application/octet-stream", [size](size_t offset, httplib::DataSink &sink) {
                    if (offset >= size) {
                        sink.done();
                        return true;
                    }
                    const std::string piece =
                        pattern(offset, std::min<size_t>(size - offset, 1 << 16));
                    return sink.write(piece.data(), piece.size());
                });
        } else {
            // Any other path answers with its own name.
            response.set_content("page " + path, "text/html");
        }
    }

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    bool m_up = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
    std::map<std::string, int> m_hits;
    std::vector<std::string> m_userAgents;
    std::atomic<int> m_running{0};
    std::atomic<int> m_mostAtOnce{0};
    std::atomic<bool> m_holding{false};
};

} // namespace trawl::test
