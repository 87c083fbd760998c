#include "mailtrawl/engine/fetchslot.h"

#include "common/buildinfo.h"
#include "common/pagetransfer.h"
#include "common/proxyrules.h"
#include "common/requestrules.h"
#include "fetch/rawserver.h"
#include "fetch/testgzip.h"
#include "fetch/testtls.h"
#include "support/manualclock.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace trawl;
using namespace std::chrono_literals;
using trawl::proxyrules::Proxy;
using trawl::proxyrules::ProxyEnvironment;
using trawl::proxyrules::proxyForUrl;
using trawl::requestrules::userAgent;

namespace {

// Bound on every wait for the network, in milliseconds.
constexpr int WaitMs = 10000;

const char *const ProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                      "HTTPS_PROXY", "no_proxy",   "NO_PROXY"};

// A body whose every byte depends on its position, NULs included, so a lost, doubled or
// shifted piece shows.
std::string makeBody(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = char((i * 7 + i / 251) & 0xff);
    return body;
}

// Opens once; handlers that wait on it give up by themselves after a while.
class Gate
{
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait_for(lock, 15s, [this] { return m_open; });
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// What a server saw, written from its worker threads.
class ServerLog
{
public:
    void add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// An httplib server on 127.0.0.1 with a port of the system's choice, on its own thread.
class TestServer
{
public:
    explicit TestServer(std::unique_ptr<httplib::Server> server = nullptr)
        : m_server(server ? std::move(server) : std::make_unique<httplib::Server>())
    {
        // Short, so that stopping does not wait long for idle keep-alive connections.
        m_server->set_keep_alive_timeout(1);
    }
    ~TestServer() { stop(); }

    httplib::Server &routes() { return *m_server; }

    bool start()
    {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        for (int i = 0; i < 1000 && !m_server->is_running(); ++i)
            std::this_thread::sleep_for(5ms);
        return m_server->is_running();
    }
    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_server->stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    QString url(const QString &path, const QString &scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path);
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Sets proxy variables for the life of the object and puts the old ones back.
class ProxyEnvironmentGuard
{
public:
    explicit ProxyEnvironmentGuard(const std::vector<std::pair<const char *, QByteArray>> &values)
    {
        for (const char *name : ProxyVariables) {
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                           ? std::optional<QByteArray>(qgetenv(name))
                                           : std::nullopt);
            qunsetenv(name);
        }
        for (const auto &[name, value] : values)
            qputenv(name, value);
    }
    ~ProxyEnvironmentGuard()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// Routes every test server has.
void addPageRoutes(httplib::Server &server)
{
    server.Get(R"(/page/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
        response.set_content(makeBody(std::stoul(request.matches[1])), "text/html");
    });
    server.Get(R"(/status/(\d+))",
               [](const httplib::Request &request, httplib::Response &response) {
                   response.status = std::stoi(request.matches[1]);
                   response.set_content("page for status " + request.matches[1].str(), "text/html");
               });
    server.Get("/redirect", [](const httplib::Request &request, httplib::Response &response) {
        response.set_redirect(request.get_param_value("to"), 302);
    });
}

// The body limit of the tests' requests: small, so that a cut is cheap to see.
constexpr qsizetype Limit = 131072;

fetch::Request limited(const QString &url)
{
    return fetch::Request(url, 0, Limit);
}

// Runs one request and waits for its outcome; none when it did not come in time or start
// refused.
std::optional<FetchSlot::Result> fetch(FetchSlot &slot, const QString &url)
{
    QSignalSpy spy(&slot, &FetchSlot::finished);
    if (!slot.start(limited(url)))
        return std::nullopt;
    if (!QTest::qWaitFor([&] { return !spy.isEmpty(); }, WaitMs))
        return std::nullopt;
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.front().at(0).toInt(), slot.index());
    return spy.front().at(1).value<FetchSlot::Result>();
}

// Takes the completed body.
QByteArray readBody(FetchSlot &slot)
{
    QByteArray page;
    slot.takeBody(page);
    return page;
}

// Whether the body is still there to take; takes it.
bool bodyLeft(FetchSlot &slot)
{
    QByteArray piece;
    return slot.takeBody(piece);
}

QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

class FetchSlotTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A client that goes away mid-response must not kill the server side.
        std::signal(SIGPIPE, SIG_IGN);
        // Loopback servers are reached directly, whatever the machine's proxy settings.
        for (const char *name : ProxyVariables)
            qunsetenv(name);
    }

    void SetUp() override
    {
        httplib::Server &routes = m_server.routes();
        addPageRoutes(routes);
        routes.Get("/slow", [this](const httplib::Request &, httplib::Response &response) {
            ++m_slowArrived;
            m_slowGate.wait();
            response.set_content("slow", "text/plain");
        });
        routes.Get(R"(/hold/(\d+))",
                   [this](const httplib::Request &request, httplib::Response &response) {
                       ++m_holdArrived;
                       m_holdGate.wait();
                       response.set_content("held " + request.matches[1].str(), "text/plain");
                   });
        routes.Get(R"(/chain/(\d+))",
                   [](const httplib::Request &request, httplib::Response &response) {
                       const int left = std::stoi(request.matches[1]);
                       if (left > 0)
                           response.set_redirect("/chain/" + std::to_string(left - 1), 302);
                       else
                           response.set_content("end of chain", "text/plain");
                   });
        routes.Get("/loop", [](const httplib::Request &, httplib::Response &response) {
            response.set_redirect("/loop", 302);
        });
        routes.Get("/agent", [this](const httplib::Request &request, httplib::Response &response) {
            m_log.add(request.get_header_value("User-Agent"));
            response.set_content("ok", "text/plain");
        });
        routes.Get(
            R"(/chunked/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
                const auto body =
                    std::make_shared<std::string>(makeBody(std::stoul(request.matches[1])));
                response.set_chunked_content_provider(
                    "application/octet-stream", [body](size_t offset, httplib::DataSink &sink) {
                        // Pieces of odd sizes, so chunks and reads never line up.
                        const size_t piece = std::min<size_t>(body->size() - offset, 777);
                        if (piece > 0)
                            sink.write(body->data() + offset, piece);
                        if (offset + piece == body->size())
                            sink.done();
                        return true;
                    });
            });
        // Tells which connection a request came on.
        routes.Get("/port", [](const httplib::Request &request, httplib::Response &response) {
            response.set_content(std::to_string(request.remote_port), "text/plain");
        });
        routes.Get("/close", [](const httplib::Request &, httplib::Response &response) {
            response.set_header("Connection", "close");
            response.set_content("closing", "text/plain");
        });
        routes.Get("/endless", [this](const httplib::Request &, httplib::Response &response) {
            // Not text, so the server sends it uncompressed and counts real transfer.
            response.set_chunked_content_provider(
                "application/octet-stream", [this](size_t, httplib::DataSink &sink) {
                    const std::string piece = makeBody(EndlessPiece);
                    bool clientGone = false;
                    for (int i = 0; i < EndlessPieces && !clientGone; ++i) {
                        clientGone = !sink.write(piece.data(), piece.size());
                        if (!clientGone)
                            m_endlessWritten += piece.size();
                        std::this_thread::sleep_for(1ms);
                    }
                    m_endlessClientGone = clientGone;
                    if (!clientGone)
                        sink.done();
                    m_endlessEnded = true;
                    return !clientGone;
                });
        });
        ASSERT_TRUE(m_server.start());

        m_network = std::make_unique<fetch::Session>();
        m_slot = makeSlot(0);
    }

    void TearDown() override
    {
        m_slowGate.open();
        m_holdGate.open();
        m_slot.reset();
        m_network.reset();
        m_server.stop();
    }

    std::unique_ptr<FetchSlot> makeSlot(int index)
    {
        return std::make_unique<FetchSlot>(index, *m_network, m_clock);
    }

    // The clock runs to a millisecond short of the timeout without a word from the slot;
    // at the timeout the slot reports an error.
    void expectTimeoutAfter(const QSignalSpy &spy, int seconds)
    {
        m_clock.advance(seconds * 1000 - 1);
        EXPECT_TRUE(spy.isEmpty());
        m_clock.advance(1);
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy.front().at(1).value<FetchSlot::Result>(), FetchSlot::Result::Failed);
    }

    static constexpr size_t EndlessPiece = 16 * 1024;
    static constexpr int EndlessPieces = 2048; // 32 MiB at most

    Gate m_slowGate;
    Gate m_holdGate;
    std::atomic<int> m_slowArrived{0};
    std::atomic<int> m_holdArrived{0};
    std::atomic<size_t> m_endlessWritten{0};
    std::atomic<bool> m_endlessClientGone{false};
    std::atomic<bool> m_endlessEnded{false};
    ServerLog m_log;
    TestServer m_server;
    ManualClock m_clock;
    std::unique_ptr<fetch::Session> m_network;
    std::unique_ptr<FetchSlot> m_slot;
};

class BodySizeTest : public FetchSlotTest, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(BodySizeTest, BodyArrivesIntactUpToTheLimitAndACutIsTold)
{
    const size_t size = GetParam();
    const std::string expected = makeBody(std::min<size_t>(size, Limit));
    // With a length, and in chunks.
    for (const char *path : {"/page/%1", "/chunked/%1"}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(fetch(*m_slot, m_server.url(QString::fromLatin1(path).arg(size))),
                  FetchSlot::Result::Completed);
        EXPECT_EQ(m_slot->truncated(), size > size_t(Limit));
        EXPECT_EQ(readBody(*m_slot), bytes(expected));
        EXPECT_FALSE(bodyLeft(*m_slot));
        EXPECT_EQ(m_slot->contentType(), path[1] == 'p' ? QByteArray("text/html")
                                                        : QByteArray("application/octet-stream"));
        m_slot->cancel();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BodySizeTest,
                         ::testing::Values(0, 1, 1024, 1025, 131072, 131073, 200000));

TEST_F(FetchSlotTest, BodyIsHandedOverOnce)
{
    ASSERT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/page/3500"))),
              FetchSlot::Result::Completed);
    QByteArray first;
    EXPECT_TRUE(m_slot->takeBody(first));
    EXPECT_EQ(first.size(), 3500);
    QByteArray second("left over");
    EXPECT_FALSE(m_slot->takeBody(second));
    EXPECT_EQ(second, QByteArray("left over"));
}

// A request without a limit of its own reads pages far beyond the old 128 KiB.
TEST_F(FetchSlotTest, RequestWithoutALimitReadsTheDefaultPageLimit)
{
    QSignalSpy spy(m_slot.get(), &FetchSlot::finished);
    ASSERT_TRUE(m_slot->start(m_server.url(QStringLiteral("/page/700000"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, WaitMs));
    EXPECT_FALSE(m_slot->truncated());
    EXPECT_EQ(readBody(*m_slot), bytes(makeBody(700000)));
}

TEST_F(FetchSlotTest, BufferKeptFromPageToPageHoldsEachPageAlone)
{
    // A crawl reads every page into one buffer it keeps, and may still hold the last page
    // while the next arrives: each page comes whole, with nothing of the one before, and a
    // page held stays as it was.
    QByteArray kept;
    QByteArray held;
    std::string heldExpected;
    for (const size_t size : {size_t(20000), size_t(10), size_t(200000), size_t(0), size_t(3000),
                              size_t(131072), size_t(50)}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/page/%1").arg(size))),
                  FetchSlot::Result::Completed);
        m_slot->takeBody(kept);
        const std::string expected = makeBody(std::min<size_t>(size, Limit));
        EXPECT_EQ(kept, bytes(expected));
        EXPECT_FALSE(bodyLeft(*m_slot));
        EXPECT_EQ(held, bytes(heldExpected));
        held = kept;
        heldExpected = expected;
        m_slot->cancel();
    }
}

TEST_F(FetchSlotTest, NothingToReadBeforeCompletionOrAfterCancel)
{
    EXPECT_FALSE(bodyLeft(*m_slot));
    ASSERT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/page/10"))),
              FetchSlot::Result::Completed);
    m_slot->cancel();
    EXPECT_FALSE(bodyLeft(*m_slot));
}

TEST_F(FetchSlotTest, OverlongBodyIsCutAndTheRestIsNeverDownloaded)
{
    ASSERT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/endless"))),
              FetchSlot::Result::Completed);
    std::string expected;
    while (expected.size() < size_t(Limit))
        expected += makeBody(EndlessPiece);
    expected.resize(Limit);
    EXPECT_TRUE(m_slot->truncated());
    EXPECT_EQ(readBody(*m_slot), bytes(expected));

    ASSERT_TRUE(QTest::qWaitFor([&] { return m_endlessEnded.load(); }, WaitMs));
    EXPECT_TRUE(m_endlessClientGone);
    EXPECT_LT(m_endlessWritten, EndlessPiece * EndlessPieces);
}

TEST_F(FetchSlotTest, ErrorStatusPagesCompleteWithTheirBody)
{
    for (int status : {400, 401, 403, 404, 410, 500, 503}) {
        SCOPED_TRACE(status);
        ASSERT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/status/%1").arg(status))),
                  FetchSlot::Result::Completed);
        EXPECT_EQ(readBody(*m_slot), "page for status " + QByteArray::number(status));
        m_slot->cancel();
    }
}

TEST_F(FetchSlotTest, RedirectsAreFollowedToTheFinalUrl)
{
    TestServer other;
    other.routes().Get("/there", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("over there", "text/plain");
    });
    ASSERT_TRUE(other.start());

    struct Case
    {
        QString url;
        FetchSlot::Result state;
        QString finalUrl;
        QByteArray body;
    };
    const Case cases[] = {
        {m_server.url(QStringLiteral("/redirect?to=/status/404")), FetchSlot::Result::Completed,
         m_server.url(QStringLiteral("/status/404")), "page for status 404"},
        {m_server.url(QStringLiteral("/redirect?to=") + other.url(QStringLiteral("/there"))),
         FetchSlot::Result::Completed, other.url(QStringLiteral("/there")), "over there"},
        {m_server.url(QStringLiteral("/chain/5")), FetchSlot::Result::Completed,
         m_server.url(QStringLiteral("/chain/0")), "end of chain"},
        {m_server.url(QStringLiteral("/chain/10")), FetchSlot::Result::Completed,
         m_server.url(QStringLiteral("/chain/0")), "end of chain"},
        {m_server.url(QStringLiteral("/chain/11")), FetchSlot::Result::Failed, {}, {}},
        {m_server.url(QStringLiteral("/loop")), FetchSlot::Result::Failed, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        ASSERT_EQ(fetch(*m_slot, c.url), c.state);
        if (c.state == FetchSlot::Result::Completed) {
            EXPECT_EQ(m_slot->finalUrl(), QUrl(c.finalUrl));
            EXPECT_EQ(readBody(*m_slot), c.body);
        }
        m_slot->cancel();
    }
    m_slot.reset();
    m_network.reset();
    other.stop();
}

TEST_F(FetchSlotTest, SequentialFetchesShareOneConnectionUntilTheServerClosesIt)
{
    std::vector<QByteArray> ports;
    for (const char *path : {"/port", "/page/100", "/port", "/close", "/port", "/port"}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(fetch(*m_slot, m_server.url(QString::fromLatin1(path))),
                  FetchSlot::Result::Completed);
        if (path == std::string_view("/port"))
            ports.push_back(readBody(*m_slot));
        m_slot->cancel();
    }
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0], ports[1]);
    // "Connection: close" ends that one; the next opens another and keeps it.
    EXPECT_NE(ports[2], ports[1]);
    EXPECT_EQ(ports[3], ports[2]);
}

TEST_F(FetchSlotTest, ConnectionsAreSharedBetweenSlots)
{
    ASSERT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/port"))), FetchSlot::Result::Completed);
    const QByteArray first = readBody(*m_slot);
    const auto other = makeSlot(1);
    ASSERT_EQ(fetch(*other, m_server.url(QStringLiteral("/port"))), FetchSlot::Result::Completed);
    EXPECT_EQ(readBody(*other), first);
}

// A server on the test's own thread that answers every request with the same bytes, and
// closes the connection afterwards when told to.
class CannedServer
{
public:
    bool start()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    m_pending.remove(socket);
                    socket->write(m_answer);
                    if (m_close)
                        socket->disconnectFromHost();
                });
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    void answer(const QByteArray &bytes, bool close)
    {
        m_answer = bytes;
        m_close = close;
    }
    int connections() const { return m_connections; }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/x").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QByteArray m_answer;
    bool m_close = false;
    int m_connections = 0;
};

TEST_F(FetchSlotTest, ResponsesAreFramedAsHttpSays)
{
    CannedServer server;
    ASSERT_TRUE(server.start());
    struct Case
    {
        const char *what;
        QByteArray answer;
        bool close;
        FetchSlot::Result state;
        QByteArray body;
    };
    const Case cases[] = {
        {"no body", "HTTP/1.1 204 No Content\r\n\r\n", false, FetchSlot::Result::Completed, ""},
        {"not modified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 50\r\n\r\n", false,
         FetchSlot::Result::Completed, ""},
        {"interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\ncontent-LENGTH: 5\r\n\r\nhello", false,
         FetchSlot::Result::Completed, "hello"},
        {"chunks with extension and trailer",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n3;x=y\r\nabc\r\n"
         "A\r\n0123456789\r\n0\r\nX-After: 1\r\n\r\n",
         false, FetchSlot::Result::Completed, "abc0123456789"},
        {"body until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end", true,
         FetchSlot::Result::Completed, "until the end"},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\n\r\nold style", true, FetchSlot::Result::Completed,
         "old style"},
        // What arrived is kept, as browsers, curl and wget keep it.
        {"length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", true,
         FetchSlot::Result::Completed, "only this"},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         true, FetchSlot::Result::Completed, "hello"},
        {"bad chunk size after good chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nworld\r\n", true,
         FetchSlot::Result::Completed, "hello"},
        {"last chunk without its final CRLF",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n", true,
         FetchSlot::Result::Completed, "hello"},
        // Transfer-Encoding frames the body whatever the length says.
        {"both length and chunks",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nhello\r\n0\r\n\r\n",
         true, FetchSlot::Result::Completed, "hello"},
        {"one length repeated", "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\nhello", false,
         FetchSlot::Result::Completed, "hello"},
        {"one length in two fields",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\nhello", false,
         FetchSlot::Result::Completed, "hello"},
        {"two lengths in one field", "HTTP/1.1 200 OK\r\nContent-Length: 5, 7\r\n\r\nhello12", true,
         FetchSlot::Result::Failed, ""},
        {"two lengths in two fields",
         "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 5\r\n\r\nhello12", true,
         FetchSlot::Result::Failed, ""},
        {"closed before answering", "", true, FetchSlot::Result::Failed, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.answer(c.answer, c.close);
        // Twice: a connection left clean serves the second request too.
        int before = 0;
        for (int round = 0; round < 2; ++round) {
            before = server.connections();
            ASSERT_EQ(fetch(*m_slot, server.url()), c.state);
            EXPECT_EQ(readBody(*m_slot), c.body);
            m_slot->cancel();
        }
        if (c.state == FetchSlot::Result::Completed) {
            EXPECT_EQ(server.connections() - before, c.close ? 1 : 0);
        }
    }
}

using test::gzip;

QByteArray withLength(const QByteArray &head, const QByteArray &body)
{
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

TEST_F(FetchSlotTest, CompressedPagesAreDecodedBeforeTheyAreRead)
{
    const QByteArray page = "<p>mail me: someone@example.org</p>" + QByteArray(3000, 'x');
    CannedServer server;
    ASSERT_TRUE(server.start());
    struct Case
    {
        const char *what;
        QByteArray answer;
    };
    const Case cases[] = {
        // The server compresses whatever the request offered.
        {"gzip", withLength("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", gzip(page))},
        {"gzip in chunks", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n" +
                               QByteArray::number(gzip(page).size(), 16) + "\r\n" + gzip(page) +
                               "\r\n0\r\n\r\n"},
        {"plain", withLength("HTTP/1.1 200 OK\r\n", page)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.answer(c.answer, false);
        ASSERT_EQ(fetch(*m_slot, server.url()), FetchSlot::Result::Completed);
        EXPECT_EQ(readBody(*m_slot), page);
        m_slot->cancel();
    }
}

TEST_F(FetchSlotTest, RequestsOfferTheCodingsTheyCanDecode)
{
    QByteArray offered;
    m_server.routes().Get("/coding", [&](const httplib::Request &request, httplib::Response &) {
        m_log.add(request.get_header_value("Accept-Encoding"));
    });
    ASSERT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/coding"))),
              FetchSlot::Result::Completed);
    ASSERT_EQ(m_log.entries().size(), 1u);
    EXPECT_NE(m_log.entries().front().find("gzip"), std::string::npos);
}

TEST_F(FetchSlotTest, CompressedBodyThatExpandsWithoutEndIsCutAtTheLimit)
{
    // Each piece is 64 KiB of zeros compressed to a few hundred bytes; the stream never ends
    // by itself before 1 GiB.
    std::atomic<qint64> expanded{0};
    std::atomic<bool> clientGone{false};
    test::RawServer server([&](test::RawServer &self, int fd) {
        if (self.readRequest(fd).empty())
            return;
        if (!test::RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
                                       "Transfer-Encoding: chunked\r\n\r\n"))
            return;
        z_stream stream{};
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        std::vector<Bytef> zeros(64 * 1024, 0);
        std::vector<Bytef> out(64 * 1024);
        for (int i = 0; i < 16384 && !self.stopping(); ++i) {
            stream.next_in = zeros.data();
            stream.avail_in = uInt(zeros.size());
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, Z_SYNC_FLUSH);
            const size_t size = out.size() - stream.avail_out;
            std::string chunk = QByteArray::number(qulonglong(size), 16).toStdString() + "\r\n";
            chunk.append(reinterpret_cast<const char *>(out.data()), size);
            chunk += "\r\n";
            if (!test::RawServer::send(fd, chunk)) {
                clientGone = true;
                break;
            }
            expanded += qint64(zeros.size());
        }
        deflateEnd(&stream);
    });
    ASSERT_TRUE(server.isUp());
    ASSERT_EQ(fetch(*m_slot, server.url(QStringLiteral("/bomb"))), FetchSlot::Result::Completed);
    EXPECT_EQ(readBody(*m_slot), QByteArray(Limit, '\0'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clientGone.load(); }, WaitMs));
    EXPECT_LT(expanded.load(), qint64(1) << 30);
}

TEST_F(FetchSlotTest, HeaderFieldsAreReadAsHttpSays)
{
    CannedServer server;
    ASSERT_TRUE(server.start());
    struct Case
    {
        const char *what;
        QByteArray head;
        QByteArray contentType;
    };
    const Case cases[] = {
        {"plain", "Content-Type: text/html; charset=gbk\r\n", "text/html; charset=gbk"},
        {"folded", "Content-Type: text/html;\r\n charset=gbk\r\n", "text/html; charset=gbk"},
        {"folded twice with a tab", "Content-Type: text/html;\r\n\t charset=gbk\r\n  ;q=1\r\n",
         "text/html; charset=gbk ;q=1"},
        {"name in another case", "content-TYPE: text/plain\r\n", "text/plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.answer(withLength("HTTP/1.1 200 OK\r\n" + c.head, "hi"), false);
        ASSERT_EQ(fetch(*m_slot, server.url()), FetchSlot::Result::Completed);
        EXPECT_EQ(readBody(*m_slot), "hi");
        EXPECT_EQ(m_slot->contentType(), c.contentType);
        m_slot->cancel();
    }
}

TEST_F(FetchSlotTest, EndlessHeaderIsCutAtALimitBeforeTheTimeout)
{
    struct Case
    {
        const char *what;
        std::string piece; // sent over and over after the status line
    };
    const Case cases[] = {
        {"endless lines", "X-Filler: " + std::string(100, 'a') + "\r\n"},
        {"one endless line", std::string(1000, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<qint64> sent{0};
        test::RawServer server([&](test::RawServer &self, int fd) {
            if (self.readRequest(fd).empty() ||
                !test::RawServer::send(fd, "HTTP/1.1 200 OK\r\nX-Start: " + c.piece))
                return;
            // 64 MiB at most, far past any limit.
            for (int i = 0; i < (64 << 20) / int(c.piece.size()) && !self.stopping(); ++i) {
                if (!test::RawServer::send(fd, c.piece))
                    return;
                sent += qint64(c.piece.size());
            }
        });
        ASSERT_TRUE(server.isUp());
        m_slot->setRequestTimeout(10);
        // The clock never moves: only the limit can end it.
        ASSERT_EQ(fetch(*m_slot, server.url(QStringLiteral("/headers"))),
                  FetchSlot::Result::Failed);
        EXPECT_EQ(m_slot->outcome().failure, FetchFailure::Other);
        // Told as the answer's fault, never as memory of ours running out.
        EXPECT_TRUE(m_slot->outcome().detail.contains(QLatin1String("header")))
            << m_slot->outcome().detail.toStdString();
        EXPECT_LT(sent.load(), qint64(8) << 20);
        m_slot->cancel();
    }
}

TEST_F(FetchSlotTest, StalledBodyIsDeliveredForWhatArrivedAtTheTimeout)
{
    const std::string half(500, 'h');
    std::atomic<bool> halfSent{false};
    Gate release;
    test::RawServer server([&](test::RawServer &self, int fd) {
        if (self.readRequest(fd).empty())
            return;
        halfSent = test::RawServer::send(
            fd,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\n" + half);
        release.wait();
    });
    ASSERT_TRUE(server.isUp());
    QSignalSpy spy(m_slot.get(), &FetchSlot::finished);
    m_slot->setRequestTimeout(10);
    ASSERT_TRUE(m_slot->start(server.url(QStringLiteral("/stall"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return halfSent.load(); }, WaitMs));
    // What was sent reaches the slot before the clock moves.
    QTest::qWait(200);
    m_clock.advance(10000);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.front().at(1).value<FetchSlot::Result>(), FetchSlot::Result::Completed);
    EXPECT_EQ(readBody(*m_slot), bytes(half));
    EXPECT_EQ(m_slot->contentType(), "text/html");
    EXPECT_EQ(m_slot->outcome().httpStatus, 200);
    release.open();
}

TEST_F(FetchSlotTest, RedirectTargetsKeepTheirEscapesAndEncodeOtherBytes)
{
    struct Case
    {
        const char *what;
        QByteArray location;
        std::string requested; // the request line's target after the redirect
    };
    const Case cases[] = {
        {"stray percent", "/q?name=A%26B&off=50%", "/q?name=A%26B&off=50%25"},
        {"percent before a non-digit", "/q?a=%zz&b=%2", "/q?a=%25zz&b=%252"},
        {"valid escapes only", "/caf%C3%A9?x=%2F", "/caf%C3%A9?x=%2F"},
        {"bytes that are not UTF-8", "/caf\xe9?q=\xff\xfe", "/caf%E9?q=%FF%FE"},
        {"UTF-8 bytes", "/caf\xc3\xa9", "/caf%C3%A9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::RawServer server([&](test::RawServer &self, int fd) {
            for (int i = 0; i < 2; ++i) {
                const std::string request = self.readRequest(fd);
                if (request.empty())
                    return;
                const QByteArray answer = i == 0 ? "HTTP/1.1 302 Found\r\nLocation: " + c.location +
                                                       "\r\nContent-Length: 0\r\n\r\n"
                                                 : withLength("HTTP/1.1 200 OK\r\n", "there");
                if (!test::RawServer::send(fd, answer.toStdString()))
                    return;
            }
        });
        ASSERT_TRUE(server.isUp());
        ASSERT_EQ(fetch(*m_slot, server.url(QStringLiteral("/from"))),
                  FetchSlot::Result::Completed);
        EXPECT_EQ(readBody(*m_slot), "there");
        const std::vector<std::string> lines = server.requestLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "GET " + c.requested + " HTTP/1.1");
        EXPECT_EQ(
            m_slot->finalUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString(),
            c.requested);
        m_slot->cancel();
    }
}

// What goes on the request line for the URL a slot is given: URL characters as written, the
// others encoded, the fragment left off, a stray "%" escaped without touching the escapes.
TEST_F(FetchSlotTest, RequestLineCarriesTheUrlAsHttpWantsIt)
{
    test::RawServer server([](test::RawServer &self, int fd) {
        if (!self.readRequest(fd).empty())
            test::RawServer::send(fd, withLength("HTTP/1.1 200 OK\r\n", "ok").toStdString());
    });
    ASSERT_TRUE(server.isUp());
    const std::pair<QString, std::string> cases[] = {
        {QStringLiteral("/q?name=A%26B&off=50%"), "/q?name=A%26B&off=50%25"},
        {QStringLiteral("/plain/path;v=1?x=1&y=(2)*3"), "/plain/path;v=1?x=1&y=(2)*3"},
        {QStringLiteral("/%7e/%41%2F"), "/%7e/%41%2F"},
        {QStringLiteral("/page#section"), "/page"},
        {QStringLiteral("/My File.html"), "/My%20File.html"},
        {QStringLiteral("/caf\u00e9?q=\u4e2d"), "/caf%C3%A9?q=%E4%B8%AD"},
        {QStringLiteral("/say\"hi\"<b>"), "/say%22hi%22%3Cb%3E"},
    };
    size_t asked = 0;
    for (const auto &[path, target] : cases) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(fetch(*m_slot, server.url(path)), FetchSlot::Result::Completed);
        const std::vector<std::string> lines = server.requestLines();
        ASSERT_EQ(lines.size(), ++asked);
        EXPECT_EQ(lines.back(), "GET " + target + " HTTP/1.1");
    }
}

TEST(EscapeStrayPercents, EscapesOnlyPercentsThatStartNoEscape)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"%", "%25"},
        {"50%", "50%25"},
        {"%2", "%252"},
        {"%zz", "%25zz"},
        {"%%41", "%25%41"},
        {"%41%", "%41%25"},
        {"A%26B&off=50%", "A%26B&off=50%25"},
        {"%e4%B8%ad", "%e4%B8%ad"},
        {"%25", "%25"},
        {"%%", "%25%25"},
        {"%4g%41", "%254g%41"},
        {"a%2fb%2F", "a%2fb%2F"},
        {"%E4%B8%AD%", "%E4%B8%AD%25"},
        {"\xe4\xb8\xad%zz", "\xe4\xb8\xad%25zz"},
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(fetch::escapeStrayPercents(in), QByteArray(out));
    }
}

TEST_F(FetchSlotTest, UnreachableServerIsAnError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    EXPECT_EQ(fetch(*m_slot, QStringLiteral("http://127.0.0.1:%1/").arg(port)),
              FetchSlot::Result::Failed);
    EXPECT_FALSE(bodyLeft(*m_slot));
    // And the slot works after the error.
    EXPECT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/page/3"))),
              FetchSlot::Result::Completed);
}

TEST_F(FetchSlotTest, StartRefusesUrlsItCannotFetch)
{
    QSignalSpy spy(m_slot.get(), &FetchSlot::finished);
    for (const char *url : {"ftp://x/", "http://", "not a url", "", "https://", "file:///etc/hosts",
                            "mailto:someone@example.org", "javascript:void(0)", "http://a b/"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(m_slot->start(QString::fromLatin1(url)));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(spy.isEmpty());
}

TEST_F(FetchSlotTest, EveryRequestCarriesTheProductUserAgent)
{
    const QByteArray expected = QByteArray(trawl::build::product) + '/' + trawl::build::version +
                                " (+" + trawl::build::homepage + ')';
    EXPECT_EQ(userAgent(), expected);

    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/agent"))),
                  FetchSlot::Result::Completed);
        m_slot->cancel();
    }
    const std::vector<std::string> agents = m_log.entries();
    ASSERT_EQ(agents.size(), 2u);
    for (const std::string &agent : agents)
        EXPECT_EQ(bytes(agent), expected);
}

TEST_F(FetchSlotTest, CancelIsQuietAndSafeWhenIdleOrRepeated)
{
    QSignalSpy spy(m_slot.get(), &FetchSlot::finished);
    m_slot->cancel();
    m_slot->cancel();

    ASSERT_TRUE(m_slot->start(m_server.url(QStringLiteral("/slow"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_slowArrived == 1; }, WaitMs));
    m_slot->cancel();
    m_slot->cancel();
    m_slowGate.open();
    // The aborted request's answer and its "operation cancelled" never surface.
    EXPECT_FALSE(spy.wait(300));
    EXPECT_TRUE(spy.isEmpty());
}

TEST_F(FetchSlotTest, StartRightAfterCancelGetsOnlyTheNewAnswer)
{
    QSignalSpy spy(m_slot.get(), &FetchSlot::finished);
    ASSERT_TRUE(m_slot->start(m_server.url(QStringLiteral("/slow"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_slowArrived == 1; }, WaitMs));
    m_slot->cancel();
    ASSERT_TRUE(m_slot->start(m_server.url(QStringLiteral("/page/7"))));
    m_slowGate.open();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, WaitMs));
    EXPECT_EQ(spy.front().at(1).value<FetchSlot::Result>(), FetchSlot::Result::Completed);
    EXPECT_EQ(readBody(*m_slot), bytes(makeBody(7)));
    EXPECT_FALSE(spy.wait(300));
    EXPECT_EQ(spy.size(), 1);
}

TEST_F(FetchSlotTest, HandlerMayReadCancelAndStartNextInsideFinished)
{
    // The dispatcher's pattern: read, cancel, start the next row, all inside the handler. The
    // long page completes from inside the reply's own readyRead.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();

    const QStringList urls = {m_server.url(QStringLiteral("/page/10")),
                              m_server.url(QStringLiteral("/page/200000")), refused,
                              m_server.url(QStringLiteral("/status/404")),
                              m_server.url(QStringLiteral("/page/1"))};
    struct Outcome
    {
        FetchSlot::Result state;
        qsizetype size;
    };
    std::vector<Outcome> outcomes;
    qsizetype next = 1;
    QObject::connect(m_slot.get(), &FetchSlot::finished, m_slot.get(),
                     [&](int, FetchSlot::Result state) {
                         outcomes.push_back({state, readBody(*m_slot).size()});
                         m_slot->cancel();
                         m_slot->cancel();
                         if (next < urls.size()) {
                             EXPECT_TRUE(m_slot->start(limited(urls[next++])));
                         }
                     });
    ASSERT_TRUE(m_slot->start(limited(urls.front())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() >= size_t(urls.size()); }, WaitMs));
    QTest::qWait(200);

    const std::vector<std::pair<FetchSlot::Result, qsizetype>> expected = {
        {FetchSlot::Result::Completed, 10},
        {FetchSlot::Result::Completed, Limit},
        {FetchSlot::Result::Failed, 0},
        {FetchSlot::Result::Completed, 19},
        {FetchSlot::Result::Completed, 1}};
    ASSERT_EQ(outcomes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i].state, expected[i].first);
        EXPECT_EQ(outcomes[i].size, expected[i].second);
    }
}

TEST_F(FetchSlotTest, TimeoutCountsFromSendingAndLeavesTheSlotReusable)
{
    QSignalSpy spy(m_slot.get(), &FetchSlot::finished);
    m_slot->setRequestTimeout(10);
    ASSERT_TRUE(m_slot->start(m_server.url(QStringLiteral("/slow"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_slowArrived == 1; }, WaitMs));
    // The reply's "sent" notice was queued before the server could see the request.
    QCoreApplication::processEvents();

    ASSERT_NO_FATAL_FAILURE(expectTimeoutAfter(spy, 10));
    EXPECT_FALSE(bodyLeft(*m_slot));

    m_slot->cancel();
    m_slowGate.open();
    EXPECT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/page/5"))),
              FetchSlot::Result::Completed);
    EXPECT_EQ(readBody(*m_slot), bytes(makeBody(5)));
    EXPECT_EQ(spy.size(), 2);
}

TEST_F(FetchSlotTest, TimeoutDoesNotCountTimeQueuedBehindOtherRequests)
{
    // Qt opens six connections to one server; a seventh request waits for one of them.
    std::vector<std::unique_ptr<FetchSlot>> busy;
    for (int i = 1; i <= 6; ++i) {
        busy.push_back(makeSlot(i));
        busy.back()->setRequestTimeout(50);
        ASSERT_TRUE(busy.back()->start(m_server.url(QStringLiteral("/hold/%1").arg(i))));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_holdArrived == 6; }, WaitMs));

    QSignalSpy spy(m_slot.get(), &FetchSlot::finished);
    m_slot->setRequestTimeout(10);
    ASSERT_TRUE(m_slot->start(m_server.url(QStringLiteral("/slow"))));
    QTest::qWait(100);
    m_clock.advance(20000);
    EXPECT_TRUE(spy.isEmpty()) << "timed out while still queued";
    EXPECT_EQ(m_slowArrived, 0);

    // Freed connections take the queued request; it now goes out on a reused one.
    int completed = 0;
    for (auto &slot : busy)
        QObject::connect(slot.get(), &FetchSlot::finished, slot.get(),
                         [&](int, FetchSlot::Result state) {
                             completed += state == FetchSlot::Result::Completed;
                         });
    m_holdGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed == 6 && m_slowArrived == 1; }, WaitMs));
    QCoreApplication::processEvents();

    ASSERT_NO_FATAL_FAILURE(expectTimeoutAfter(spy, 10));

    m_slowGate.open();
    busy.clear();
}

class FetchSlotTlsTest : public FetchSlotTest
{
protected:
    void SetUp() override
    {
        FetchSlotTest::SetUp();
        ASSERT_TRUE(m_certificate.isValid());
        m_tlsServer.emplace(std::make_unique<httplib::SSLServer>(
            m_certificate.certificatePath().toLocal8Bit().constData(),
            m_certificate.keyPath().toLocal8Bit().constData()));
        ASSERT_TRUE(m_tlsServer->routes().is_valid());
        addPageRoutes(m_tlsServer->routes());
        ASSERT_TRUE(m_tlsServer->start());
    }
    void TearDown() override
    {
        m_slot.reset();
        m_network.reset();
        m_tlsServer.reset();
        FetchSlotTest::TearDown();
    }

    QString tlsUrl(const QString &path) const { return m_tlsServer->url(path, "https"); }

    test::SelfSignedCertificate m_certificate;
    std::optional<TestServer> m_tlsServer;
};

TEST_F(FetchSlotTlsTest, TrustedCertificateGivesThePage)
{
    const test::ScopedTrust trust(m_certificate.certificate());
    ASSERT_EQ(fetch(*m_slot, tlsUrl(QStringLiteral("/page/3000"))), FetchSlot::Result::Completed);
    EXPECT_EQ(readBody(*m_slot), bytes(makeBody(3000)));
    EXPECT_EQ(m_slot->finalUrl(), QUrl(tlsUrl(QStringLiteral("/page/3000"))));
}

TEST_F(FetchSlotTlsTest, RedirectFromHttpUpToHttpsIsFollowed)
{
    const test::ScopedTrust trust(m_certificate.certificate());
    const QString target = tlsUrl(QStringLiteral("/page/30"));
    ASSERT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/redirect?to=") + target)),
              FetchSlot::Result::Completed);
    EXPECT_EQ(m_slot->finalUrl(), QUrl(target));
    EXPECT_EQ(readBody(*m_slot), bytes(makeBody(30)));
}

TEST_F(FetchSlotTlsTest, UntrustedCertificateIsAnError)
{
    EXPECT_EQ(fetch(*m_slot, tlsUrl(QStringLiteral("/page/10"))), FetchSlot::Result::Failed);
}

TEST_F(FetchSlotTlsTest, RedirectFromHttpsDownToHttpIsNotFollowed)
{
    const test::ScopedTrust trust(m_certificate.certificate());
    EXPECT_EQ(fetch(*m_slot, tlsUrl(QStringLiteral("/redirect?to=") +
                                    m_server.url(QStringLiteral("/page/10")))),
              FetchSlot::Result::Failed);
    EXPECT_EQ(fetch(*m_slot, tlsUrl(QStringLiteral("/redirect?to=/page/10"))),
              FetchSlot::Result::Completed);
}

// An HTTP/2 server over TLS (nghttpd) on 127.0.0.1 with the test certificate; skipped where
// nghttpd is not installed.
class FetchSlotHttp2Test : public FetchSlotTest
{
protected:
    void SetUp() override
    {
        FetchSlotTest::SetUp();
        const QString program = QStandardPaths::findExecutable(
            QStringLiteral("nghttpd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (program.isEmpty())
            GTEST_SKIP() << "nghttpd not installed (package nghttp2-server)";
        ASSERT_TRUE(m_certificate.isValid());
        ASSERT_TRUE(m_htdocs.isValid());
        for (int i = 0; i < 4; ++i) {
            QFile file(m_htdocs.filePath(QStringLiteral("p%1.html").arg(i)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("page " + QByteArray::number(i) + " h2@example.org");
        }
        // A port the system hands out, taken by nghttpd right after; tried again if lost.
        for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            m_server.setProgram(program);
            m_server.setArguments({QStringLiteral("--address=127.0.0.1"),
                                   QStringLiteral("--htdocs=") + m_htdocs.path(),
                                   QString::number(port), m_certificate.keyPath(),
                                   m_certificate.certificatePath()});
            m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_server.start();
            ASSERT_TRUE(m_server.waitForStarted(WaitMs));
            const bool up = QTest::qWaitFor(
                [&] {
                    QTcpSocket socket;
                    socket.connectToHost(QHostAddress::LocalHost, port);
                    return m_server.state() != QProcess::Running || socket.waitForConnected(200);
                },
                WaitMs);
            if (up && m_server.state() == QProcess::Running)
                m_port = port;
            else
                stopServer();
        }
        ASSERT_NE(m_port, 0) << "nghttpd did not start";
    }
    void TearDown() override
    {
        m_slot.reset();
        m_network.reset();
        stopServer();
        FetchSlotTest::TearDown();
    }
    void stopServer()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(WaitMs)) {
            m_server.kill();
            m_server.waitForFinished(WaitMs);
        }
    }

    QString url(int page) const
    {
        return QStringLiteral("https://127.0.0.1:%1/p%2.html").arg(m_port).arg(page);
    }

    test::SelfSignedCertificate m_certificate;
    QTemporaryDir m_htdocs;
    QProcess m_server;
    quint16 m_port = 0;
};

TEST_F(FetchSlotHttp2Test, SlotsShareOneHttp2Connection)
{
    const test::ScopedTrust trust(m_certificate.certificate());
    std::vector<std::unique_ptr<FetchSlot>> fetchers;
    std::vector<std::optional<FetchSlot::Result>> states(4);
    for (int i = 0; i < 4; ++i) {
        fetchers.push_back(makeSlot(i));
        QObject::connect(
            fetchers.back().get(), &FetchSlot::finished, fetchers.back().get(),
            [&states](int index, FetchSlot::Result result) { states[size_t(index)] = result; });
    }
    // All at once: the later ones wait for the first connection and share it.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(fetchers[size_t(i)]->start(url(i)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(states.begin(), states.end(),
                               [](const auto &s) { return s.has_value(); });
        },
        WaitMs));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        FetchSlot &slot = *fetchers[size_t(i)];
        EXPECT_EQ(states[size_t(i)], FetchSlot::Result::Completed)
            << slot.outcome().detail.toStdString();
        EXPECT_EQ(readBody(slot), "page " + QByteArray::number(i) + " h2@example.org");
        EXPECT_EQ(slot.httpVersion(), 2);
        EXPECT_EQ(slot.finalUrl(), QUrl(url(i)));
    }
    // And the next round goes over the same connection.
    ASSERT_EQ(fetch(*fetchers[0], url(3)), FetchSlot::Result::Completed);
    EXPECT_EQ(m_network->connectionsOpened(), 1);
}

TEST_F(FetchSlotHttp2Test, MissingPageIsAnHttp2ErrorPage)
{
    const test::ScopedTrust trust(m_certificate.certificate());
    ASSERT_EQ(fetch(*m_slot, QStringLiteral("https://127.0.0.1:%1/none.html").arg(m_port)),
              FetchSlot::Result::Completed);
    EXPECT_EQ(m_slot->outcome().failure, FetchFailure::Http4xx);
    EXPECT_EQ(m_slot->outcome().httpStatus, 404);
    EXPECT_EQ(m_slot->httpVersion(), 2);
}

class FetchSlotProxyTest : public FetchSlotTest
{
protected:
    void SetUp() override
    {
        FetchSlotTest::SetUp();
        // Answers plain requests itself and refuses tunnels; records every request line.
        m_proxy.routes().set_pre_routing_handler(
            [this](const httplib::Request &request, httplib::Response &response) {
                m_proxyLog.add(request.method + ' ' + request.target);
                if (request.method == "CONNECT")
                    response.status = 403;
                else
                    response.set_content("from proxy", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            });
        ASSERT_TRUE(m_proxy.start());
    }
    void TearDown() override
    {
        m_slot.reset();
        m_network.reset();
        m_proxy.stop();
        FetchSlotTest::TearDown();
    }

    // A slot on a network set up under the given proxy variables.
    void useEnvironment(const std::vector<std::pair<const char *, QByteArray>> &values)
    {
        const ProxyEnvironmentGuard guard(values);
        m_slot.reset();
        m_network = std::make_unique<fetch::Session>();
        m_slot = makeSlot(0);
    }

    QByteArray proxyAddress() const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_proxy.port());
    }

    ServerLog m_proxyLog;
    TestServer m_proxy;
};

TEST_F(FetchSlotProxyTest, RequestsGoThroughTheProxyFromTheEnvironment)
{
    // Names behind the proxy are never looked up here: the proxy resolves them.
    useEnvironment({{"http_proxy", proxyAddress()}, {"https_proxy", proxyAddress()}});

    ASSERT_EQ(fetch(*m_slot, QStringLiteral("http://example.invalid/via")),
              FetchSlot::Result::Completed);
    EXPECT_EQ(readBody(*m_slot), "from proxy");
    const QString direct = m_server.url(QStringLiteral("/page/4"));
    ASSERT_EQ(fetch(*m_slot, direct), FetchSlot::Result::Completed);
    EXPECT_EQ(readBody(*m_slot), "from proxy");
    // A tunnel the proxy refuses is an error.
    EXPECT_EQ(fetch(*m_slot, QStringLiteral("https://example.invalid/secret")),
              FetchSlot::Result::Failed);

    const std::vector<std::string> expected = {"GET http://example.invalid/via",
                                               "GET " + direct.toStdString(),
                                               "CONNECT example.invalid:443"};
    EXPECT_EQ(m_proxyLog.entries(), expected);
}

TEST_F(FetchSlotProxyTest, NoProxyHostsAreReachedDirectly)
{
    useEnvironment({{"http_proxy", proxyAddress()}, {"no_proxy", "localhost, 127.0.0.1"}});

    ASSERT_EQ(fetch(*m_slot, m_server.url(QStringLiteral("/page/4"))),
              FetchSlot::Result::Completed);
    EXPECT_EQ(readBody(*m_slot), bytes(makeBody(4)));
    EXPECT_TRUE(m_proxyLog.entries().empty());

    // A redirect from a direct host to one behind the proxy goes through the proxy.
    ASSERT_EQ(
        fetch(*m_slot, m_server.url(QStringLiteral("/redirect?to=http://example.invalid/via"))),
        FetchSlot::Result::Completed);
    EXPECT_EQ(readBody(*m_slot), "from proxy");
    EXPECT_EQ(m_slot->finalUrl(), QUrl(QStringLiteral("http://example.invalid/via")));
    const std::vector<std::string> expected = {"GET http://example.invalid/via"};
    EXPECT_EQ(m_proxyLog.entries(), expected);
}

struct ProxyCase
{
    const char *httpProxy;
    const char *httpsProxy;
    const char *noProxy;
    const char *url;
    Proxy::Type type;
    const char *host;
    int port;
};

TEST(ProxyForUrl, FollowsTheEnvironmentVariables)
{
    const auto none = Proxy::Type::None;
    const auto http = Proxy::Type::Http;
    const auto socks = Proxy::Type::Socks5;
    const ProxyCase cases[] = {
        // Which variable, and how it is written.
        {"", "", "", "http://example.org/", none, "", 0},
        {"127.0.0.1:3128", "", "", "http://example.org/", http, "127.0.0.1", 3128},
        {"http://proxy.test:3128/", "", "", "http://example.org/", http, "proxy.test", 3128},
        {"http://proxy.test", "", "", "http://example.org/", http, "proxy.test", 80},
        {"socks5://proxy.test", "", "", "http://example.org/", socks, "proxy.test", 1080},
        {"socks5h://proxy.test:9050", "", "", "http://example.org/", socks, "proxy.test", 9050},
        {"https://proxy.test:443", "", "", "http://example.org/", none, "", 0},
        {"http://exa mple:1/", "", "", "http://example.org/", none, "", 0},
        {"proxy.test:3128", "", "", "https://example.org/", none, "", 0},
        {"", "http://secure.test:8443", "", "https://example.org/", http, "secure.test", 8443},
        {"", "http://secure.test:8443", "", "http://example.org/", none, "", 0},
        // no_proxy: domains with their subdomains, never a mere suffix.
        {"p.test:1", "", "example.org", "http://example.org/", none, "", 0},
        {"p.test:1", "", "example.org", "http://www.example.org/", none, "", 0},
        {"p.test:1", "", "example.org", "http://notexample.org/", http, "p.test", 1},
        {"p.test:1", "", "example.org", "http://example.org.evil.test/", http, "p.test", 1},
        {"p.test:1", "", ".example.org", "http://example.org/", none, "", 0},
        {"p.test:1", "", "*.example.org", "http://a.b.example.org/", none, "", 0},
        {"p.test:1", "", "EXAMPLE.ORG.", "http://Example.org./", none, "", 0},
        {"p.test:1", "", "a.test, b.test  c.test", "http://c.test/", none, "", 0},
        {"p.test:1", "", "a.test,,", "http://b.test/", http, "p.test", 1},
        {"p.test:1", "", "*", "http://anything.test/", none, "", 0},
        // Addresses, blocks and ports.
        {"p.test:1", "", "127.0.0.1", "http://127.0.0.1:8080/", none, "", 0},
        {"p.test:1", "", "127.0.0.1", "http://127.0.0.2/", http, "p.test", 1},
        {"p.test:1", "", "10.0.0.0/8", "http://10.1.2.3/", none, "", 0},
        {"p.test:1", "", "10.0.0.0/8", "http://11.1.2.3/", http, "p.test", 1},
        {"p.test:1", "", "10.0.0.0/8", "http://ten.test/", http, "p.test", 1},
        {"p.test:1", "", "10.0.0.0/33", "http://10.1.2.3/", http, "p.test", 1},
        {"p.test:1", "", "10.0.0.0/x", "http://10.1.2.3/", http, "p.test", 1},
        {"p.test:1", "", "::ffff:127.0.0.1", "http://127.0.0.1/", none, "", 0},
        {"p.test:1", "", "127.0.0.0/8", "http://[::ffff:127.0.0.9]/", none, "", 0},
        {"p.test:1", "", "fd00::/8", "http://[fd12::1]/", none, "", 0},
        {"p.test:1", "", "fd00::/8", "http://[fe12::1]/", http, "p.test", 1},
        {"p.test:1", "", "fd00::/8", "http://10.1.2.3/", http, "p.test", 1},
        {"p.test:1", "", "::1", "http://[::1]:8080/", none, "", 0},
        {"p.test:1", "", "[::1]:8080", "http://[::1]:8080/", none, "", 0},
        {"p.test:1", "", "example.org:8080", "http://example.org:8080/", none, "", 0},
        {"p.test:1", "", "example.org:8080", "http://example.org/", http, "p.test", 1},
        {"", "p.test:2", "example.org:443", "https://example.org/", none, "", 0},
    };
    for (const ProxyCase &c : cases) {
        SCOPED_TRACE(std::string(c.url) + " http_proxy=" + c.httpProxy +
                     " https_proxy=" + c.httpsProxy + " no_proxy=" + c.noProxy);
        const ProxyEnvironment env{c.httpProxy, c.httpsProxy, c.noProxy};
        const Proxy proxy = proxyForUrl(env, QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(proxy.type, c.type);
        if (c.type != none) {
            EXPECT_EQ(proxy.hostName, QString::fromLatin1(c.host));
            EXPECT_EQ(proxy.port, c.port);
        }
    }
}

TEST(ProxyForUrl, CarriesCredentials)
{
    const ProxyEnvironment env{"http://user:p%40ss@proxy.test:3128", "", ""};
    const Proxy proxy = proxyForUrl(env, QUrl(QStringLiteral("http://example.org/")));
    EXPECT_EQ(proxy.user, QStringLiteral("user"));
    EXPECT_EQ(proxy.password, QStringLiteral("p@ss"));
}

TEST(ProxyForUrl, ReadsLowerCaseHttpProxyOnly)
{
    const ProxyEnvironmentGuard guard({{"HTTP_PROXY", "upper.test:1"},
                                       {"HTTPS_PROXY", "secure.test:2"},
                                       {"NO_PROXY", "skip.test"}});
    const ProxyEnvironment env = ProxyEnvironment::read();
    EXPECT_TRUE(env.httpProxy.isEmpty());
    EXPECT_EQ(env.httpsProxy, "secure.test:2");
    EXPECT_EQ(env.noProxy, "skip.test");
}

} // namespace
