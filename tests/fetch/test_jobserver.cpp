// The fetch server's job server in this process, on a manual clock: the 100 ms start, the 10 s
// polls and the fetch time-outs without waiting for them, against HTTP servers on 127.0.0.1.

#include "common/jobprotocol.h"
#include "fetch/localsite.h"
#include "pagepull/jobserver.h"
#include "support/manualclock.h"

#include <QByteArray>
#include <QMetaObject>
#include <QTcpServer>
#include <QUrl>

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using trawl::test::LocalSite;
using trawl::test::waitFor;
namespace protocol = trawl::jobprotocol;
using protocol::Kind;

constexpr qint64 StartDelayMs = 100;
// Long after a page: a held job has nothing more to say.
constexpr qint64 LaterMs = 10 * 1000;
constexpr qint64 FetchIdleTimeoutMs = 60 * 1000;

// mailtrawl's side of the link, played in this process: frames go to the server, and what it
// sends back is logged as events ("1:run", "1:idle", "1:end" for job 1). After a
// page, the handler's return is told from the event loop, as the pipe would.
class ServerFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { trawl::test::clearProxyEnvironment(); }

    void SetUp() override
    {
        site = std::make_unique<LocalSite>(std::make_unique<httplib::Server>());
        ASSERT_TRUE(site->isUp());
    }

    void send(Kind kind, quint32 job, const QByteArray &payload = {})
    {
        // Through the encoder and the server's reader, as over the pipe.
        protocol::FrameReader reader(protocol::Direction::ToServer);
        reader.append(protocol::encode(kind, job, payload));
        protocol::Frame frame;
        ASSERT_EQ(reader.next(frame), protocol::ReadStatus::Ready);
        (immediate ? *immediate : server).handleFrame(frame);
    }
    void start(quint32 job, const QString &path, int timeoutSeconds = 0, qsizetype maxBytes = 0)
    {
        send(Kind::FetchUrl, job,
             protocol::fetchPayload(
                 protocol::FetchRequest(site->url(path), timeoutSeconds, maxBytes)));
    }
    QByteArray url(const QString &path) const { return site->url(path).toUtf8(); }

    // Starts job on path and moves the clock to its tick; true once its page has come.
    [[nodiscard]] bool fetch(quint32 job, const QString &path)
    {
        const qsizetype before = pages[job].size();
        start(job, path);
        clock.advance(StartDelayMs);
        return waitFor([&] { return pages[job].size() > before; });
    }
    // Moves the clock; a tick's fetch starts from the event loop, so the loop runs too.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        QCoreApplication::processEvents();
    }
    qsizetype count(const QString &event) const { return events.count(event); }

    std::unique_ptr<LocalSite> site;
    trawl::ManualClock clock;
    QStringList events;
    std::map<quint32, QList<QByteArray>> pages;
    std::map<quint32, QList<protocol::PageInfo>> infos;
    // Runs where mailtrawl's handler of a page would, before its return is told.
    std::function<void(quint32 job)> onPage;
    QObject context;
    pagepull::JobServer server{clock, [this](const QByteArray &frame) {
                                   received(frame);
                               }};
    // Takes the frames in server's place once made: a server without the start delay.
    std::unique_ptr<pagepull::JobServer> immediate;
    void useServerWithoutDelay()
    {
        immediate = std::make_unique<pagepull::JobServer>(
            clock, [this](const QByteArray &frame) { received(frame); }, 0);
    }

private:
    void received(const QByteArray &bytes)
    {
        protocol::FrameReader reader(protocol::Direction::ToClient);
        reader.append(bytes);
        protocol::Frame frame;
        ASSERT_EQ(reader.next(frame), protocol::ReadStatus::Ready);
        ASSERT_EQ(reader.buffered(), 0);
        const QString job = QString::number(frame.job) + QLatin1Char(':');
        switch (frame.kind) {
        case Kind::Running:
            events << job + (protocol::readBool(frame) ? QStringLiteral("run")
                                                       : QStringLiteral("idle"));
            break;
        case Kind::PageInfo:
            infos[frame.job] << protocol::readPageInfo(frame);
            break;
        case Kind::Page:
            events << job + QStringLiteral("end");
            pages[frame.job] << frame.payload;
            QMetaObject::invokeMethod(
                &context,
                [this, id = frame.job] {
                    if (onPage)
                        onPage(id);
                    send(Kind::HandlerReturned, id);
                },
                Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
};

const QStringList FetchEvents{QStringLiteral("1:run"), QStringLiteral("1:idle"),
                              QStringLiteral("1:end")};

// mailtrawl's own pagepull fetches at once, and requests that arrive together still count as
// one: the latest is fetched, once.
TEST_F(ServerFixture, WithoutStartDelayTheLatestRequestIsFetchedAtOnce)
{
    useServerWithoutDelay();
    start(1, QStringLiteral("/first"));
    start(1, QStringLiteral("/second"));
    advance(0);
    ASSERT_TRUE(waitFor([&] { return events.size() == 3; }));
    EXPECT_EQ(events, FetchEvents);
    EXPECT_EQ(pages[1].value(0), QByteArray("page /second"));
    EXPECT_EQ(site->hits("/first"), 0);
    EXPECT_EQ(site->hits("/second"), 1);
}

TEST_F(ServerFixture, TicksAfter100MsAndTheLatestRequestIsFetched)
{
    start(1, QStringLiteral("/first"));
    start(1, QStringLiteral("/second"));
    advance(StartDelayMs - 1);
    EXPECT_TRUE(events.isEmpty()) << "ticked before 100 ms";

    advance(1);
    ASSERT_TRUE(waitFor([&] { return events.size() == 3; }));
    EXPECT_EQ(events, FetchEvents);
    EXPECT_EQ(pages[1].value(0), QByteArray("page /second"));
    EXPECT_EQ(site->hits("/first"), 0);
    EXPECT_EQ(site->hits("/second"), 1);

    // One request, one page: nothing more comes of it.
    QCoreApplication::processEvents();
    advance(3 * LaterMs);
    EXPECT_EQ(events, FetchEvents);
    EXPECT_EQ(site->hits("/second"), 1);
}

// Whatever became of the page, a held job raises nothing after it.
TEST_F(ServerFixture, HeldJobIsQuietAfterItsPage)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    const struct
    {
        const char *name;
        QByteArray url;
        QByteArray page;
        QByteArray finalUrl;
    } cases[] = {
        {"page", url(QStringLiteral("/moved")), "page /page", url(QStringLiteral("/page"))},
        {"unreachable", closed.toUtf8(), "", closed.toUtf8()},
        {"not a web page", "file:///etc/hostname", "", ""},
    };
    quint32 job = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++job;
        events.clear();
        send(Kind::FetchUrl, job, protocol::fetchPayload(QString::fromUtf8(c.url)));
        advance(StartDelayMs);
        ASSERT_TRUE(waitFor([&] { return !pages[job].isEmpty(); }));
        EXPECT_EQ(pages[job].value(0), c.page);
        EXPECT_EQ(QUrl::fromEncoded(infos[job].value(0).finalUrl), QUrl::fromEncoded(c.finalUrl));
        // The handler's return is told from the event loop.
        QCoreApplication::processEvents();

        events.clear();
        advance(3 * LaterMs);
        EXPECT_TRUE(events.isEmpty());
        send(Kind::ReleaseJob, job);
    }
}

TEST_F(ServerFixture, RequestFromInsideThePageHandlerIsLost)
{
    onPage = [this](quint32 job) {
        if (job != 1)
            return;
        // Lost: the job's request ends with the handler's return.
        start(1, QStringLiteral("/again"));
        // Another job asked for here is served.
        start(2, QStringLiteral("/next"));
    };
    ASSERT_TRUE(fetch(1, QStringLiteral("/page")));
    QCoreApplication::processEvents();
    advance(StartDelayMs);
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("2:end")) == 1; }));
    EXPECT_EQ(pages[2].value(0), QByteArray("page /next"));

    // Job 1's handler returned at 100 ms: it fetches nothing more.
    advance(LaterMs);
    EXPECT_EQ(count(QStringLiteral("1:run")), 1);
    EXPECT_EQ(site->hits("/again"), 0);
}

TEST_F(ServerFixture, JobsNotStartedOrReleasedRaiseNothing)
{
    // A return or a release for a job the server never saw.
    send(Kind::HandlerReturned, 7);
    send(Kind::ReleaseJob, 8);
    // Released before its tick.
    start(1, QStringLiteral("/released"));
    send(Kind::ReleaseJob, 1);
    advance(StartDelayMs + 5 * LaterMs);
    // Released during its fetch: no page, and the queue moves on.
    start(2, QStringLiteral("/hang"));
    advance(StartDelayMs);
    ASSERT_TRUE(waitFor([&] { return site->holding(); }));
    send(Kind::ReleaseJob, 2);
    site->releaseHeld();
    ASSERT_TRUE(fetch(3, QStringLiteral("/after")));

    EXPECT_EQ(events, (QStringList{QStringLiteral("2:run"), QStringLiteral("3:run"),
                                   QStringLiteral("3:idle"), QStringLiteral("3:end")}));
    EXPECT_EQ(site->hits("/released"), 0);
}

TEST_F(ServerFixture, HangingServerIsGivenUpAfterAMinuteWithoutBytes)
{
    start(1, QStringLiteral("/hang"));
    advance(StartDelayMs);
    ASSERT_TRUE(waitFor([&] { return site->holding() && !events.isEmpty(); }));

    advance(FetchIdleTimeoutMs - 1);
    EXPECT_EQ(events, QStringList{QStringLiteral("1:run")});
    advance(1);
    ASSERT_TRUE(waitFor([&] { return events.size() == 3; }));
    EXPECT_EQ(events, FetchEvents);
    EXPECT_EQ(pages[1].value(0), QByteArray());

    // The queue moves on.
    site->releaseHeld();
    ASSERT_TRUE(fetch(2, QStringLiteral("/page")));
    EXPECT_EQ(pages[2].value(0), QByteArray("page /page"));
}

// A request's own timeout runs from the request going out, as a fetch slot's does, and cuts
// a server that never ends its answer; its body limit cuts the page as the slot's cuts it.
TEST_F(ServerFixture, RequestKeepsToItsOwnTimeoutAndBodyLimit)
{
    constexpr int TimeoutSeconds = 10;
    start(1, QStringLiteral("/hang"), TimeoutSeconds);
    advance(StartDelayMs);
    ASSERT_TRUE(waitFor([&] { return site->holding() && !events.isEmpty(); }));
    advance(TimeoutSeconds * 1000 - 1);
    EXPECT_EQ(events, QStringList{QStringLiteral("1:run")});
    advance(1);
    ASSERT_TRUE(waitFor([&] { return events.size() == 3; }));
    EXPECT_EQ(events, FetchEvents);
    EXPECT_EQ(pages[1].value(0), QByteArray());
    site->releaseHeld();

    const struct
    {
        const char *name;
        qsizetype maxBytes;
        qsizetype kept;
    } cases[] = {
        {"under the limit", 1000, 1000},
        {"none: the page limit", 0, 5000},
        {"over the largest page limit", protocol::MaxPageBytes + 1, 5000},
    };
    quint32 job = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++job;
        start(job, QStringLiteral("/bytes/5000"), TimeoutSeconds, c.maxBytes);
        advance(StartDelayMs);
        ASSERT_TRUE(waitFor([&] { return !pages[job].isEmpty(); }));
        EXPECT_EQ(pages[job].value(0), trawl::test::patternBytes(size_t(c.kept)));
        QCoreApplication::processEvents();
    }
}

TEST_F(ServerFixture, PingIsAnsweredWithItsToken)
{
    QByteArray answer;
    pagepull::JobServer own(clock, [&answer](const QByteArray &frame) { answer = frame; });
    own.handleFrame({Kind::Ping, 4711, {}});
    EXPECT_EQ(answer, protocol::encode(Kind::Pong, 4711));
}

} // namespace
