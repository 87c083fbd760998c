#pragma once

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trawl::test {

/// A server on 127.0.0.1 that hands each connection, on a thread of its own, to a handler
/// writing raw bytes: for answers no HTTP library sends (endless headers, broken framing,
/// stalls, silent closes). Stopped by the destructor, which cuts the connections still open.
class RawServer
{
public:
    // Takes the connection's socket; returns when done with it (the server closes it).
    using Handler = std::function<void(RawServer &server, int fd)>;

    explicit RawServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { acceptLoop(); });
    }

    ~RawServer()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        {
            const std::lock_guard lock(m_mutex);
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread &connection : m_connections)
            connection.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }

    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;

    bool isUp() const { return m_port > 0; }
    int connections() const { return m_accepted; }
    bool stopping() const { return m_stopping; }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

    // The request lines that came in, in order.
    std::vector<std::string> requestLines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_requestLines;
    }

    // Reads one request head; empty when the client closed, or sent none within 5 s.
    std::string readRequest(int fd)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 5000) <= 0 || m_stopping)
                return {};
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return {};
            head.append(buffer, size_t(got));
        }
        const std::lock_guard lock(m_mutex);
        m_requestLines.push_back(head.substr(0, head.find("\r\n")));
        return head;
    }

    // False once the client has gone.
    static bool send(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(size_t(sent));
        }
        return true;
    }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            pollfd readable{m_listen, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_accepted;
            const std::lock_guard lock(m_mutex);
            m_open.push_back(fd);
            m_connections.emplace_back([this, fd] {
                m_handler(*this, fd);
                const std::lock_guard lock(m_mutex);
                std::erase(m_open, fd);
                ::close(fd);
            });
        }
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<int> m_open;
    std::vector<std::thread> m_connections;
    std::vector<std::string> m_requestLines;
};

} // namespace trawl::test
