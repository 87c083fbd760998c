#include "mailtrawl/engine/pagepulljob.h"
#include "mailtrawl/engine/pagepulllink.h"
#include "mailtrawl/search/bravesearch.h"
#include "mailtrawl/search/bravesource.h"
#include "mailtrawl/search/sourcechoice.h"

#include "crawl/testsite.h"
#include "support/manualclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace trawl;

namespace {

const QString Endpoint = QStringLiteral("http://127.0.0.1:1/res/v1/web/search");

QUrlQuery queryOf(const QString &url)
{
    return QUrlQuery(QUrl(url));
}

int modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

TEST(BraveRequest, AsksTwentyResultsAtAnOffsetWithTheSelectorsThatMap)
{
    const struct
    {
        const char *language;
        const char *country;
        const char *searchLang; // "" when left out
        const char *apiCountry;
    } cases[] = {
        {"任何语言", "任何国家", "", ""},
        {"简体中文", "China", "zh-hans", "CN"},
        {"繁体中文", "Taiwan", "zh-hant", "TW"},
        {"日文", "Japan", "jp", "JP"},
        {"希伯来文", "Great Britain", "he", "GB"},
        {"挪威文", "United Kingdom", "nb", "GB"},
        {"葡萄牙语", "Portugal", "pt-pt", "PT"},
        // Languages and countries the API does not know are left out.
        {"希腊文", "Colombia", "", ""},
        {"印尼文", "Vietnam", "", ""},
        {"Klingon", "Atlantis", "", ""},
    };
    for (const auto &c : cases) {
        const QString url =
            braveSearchUrl(Endpoint, QStringLiteral("邮件+mail list"), 3,
                           QString::fromUtf8(c.language), QString::fromUtf8(c.country));
        SCOPED_TRACE(url.toStdString());
        ASSERT_TRUE(url.startsWith(Endpoint + u'?'));
        const QUrlQuery query = queryOf(url);
        EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("邮件 mail list"));
        EXPECT_EQ(query.queryItemValue("count"), QStringLiteral("20"));
        EXPECT_EQ(query.queryItemValue("offset"), QStringLiteral("3"));
        EXPECT_EQ(query.hasQueryItem("search_lang"), *c.searchLang != 0);
        EXPECT_EQ(query.queryItemValue("search_lang"), QString::fromUtf8(c.searchLang));
        EXPECT_EQ(query.hasQueryItem("country"), *c.apiCountry != 0);
        EXPECT_EQ(query.queryItemValue("country"), QString::fromUtf8(c.apiCountry));
    }
}

TEST(BraveRequest, KeepsTheQueryOfAGatewayEndpoint)
{
    const QString url = braveSearchUrl(QStringLiteral("https://gw.example.org/brave?tenant=7"),
                                       QStringLiteral("mail"), 0, {}, {});
    EXPECT_EQ(url,
              QStringLiteral("https://gw.example.org/brave?tenant=7&q=mail&count=20&offset=0"));
}

TEST(BraveAnswer, ReadsTheWebResultsAndTellsBadShapesFromCutOnes)
{
    const struct
    {
        const char *name;
        const char *body;
        JsonResults::Shape shape;
        int results;
        QStringList urls;
    } cases[] = {
        {"Results",
         R"({"type":"search","web":{"results":[{"url":"https://a.example/x"},)"
         R"({"url":"ftp://b.example/"},{"title":"no url"},{"url":"http://c.example/"}]}})",
         JsonResults::Shape::Fits,
         4,
         {"https://a.example/x", "http://c.example/"}},
        {"NoWebIsNoResults",
         R"({"type":"search","query":{"original":"mail"}})",
         JsonResults::Shape::Fits,
         0,
         {}},
        {"EmptyResults", R"({"web":{"results":[]}})", JsonResults::Shape::Fits, 0, {}},
        {"ResultsNotAList",
         R"({"web":{"results":{"url":"http://a.example/"}}})",
         JsonResults::Shape::Wrong,
         0,
         {}},
        {"WebNotAnObject", R"({"web":[1,2]})", JsonResults::Shape::Wrong, 0, {}},
        {"TopNotAnObject", R"([{"url":"http://a.example/"}])", JsonResults::Shape::Wrong, 0, {}},
        {"CutInAString",
         R"({"web":{"results":[{"url":"http://a.exa)",
         JsonResults::Shape::CutShort,
         0,
         {}},
        {"CutAfterAValue",
         R"({"web":{"results":[{"url":"http://a.example/"},)",
         JsonResults::Shape::CutShort,
         0,
         {}},
        {"Html", "<html><body>Bad gateway</body></html>", JsonResults::Shape::NotJson, 0, {}},
        {"Empty", "", JsonResults::Shape::NotJson, 0, {}},
    };
    for (const auto &c : cases) {
        const JsonResults answer = readBraveAnswer(QByteArray(c.body));
        EXPECT_EQ(answer.shape, c.shape) << c.name;
        EXPECT_EQ(answer.results, c.results) << c.name;
        EXPECT_EQ(answer.urls, c.urls) << c.name;
    }
}

TEST(BraveAnswer, A429WaitsAsItsHeadersSay)
{
    const QDateTime now(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    const struct
    {
        const char *name;
        QByteArray retryAfter, reset, remaining;
        std::optional<qint64> wait;
    } cases[] = {
        {"Nothing", "", "", "", std::nullopt},
        {"RetryAfterSeconds", "5", "", "", 5},
        {"RetryAfterDate", "Thu, 01 Jan 2026 08:00:30 GMT", "", "", 30},
        {"RetryAfterPast", "Thu, 01 Jan 2026 07:00:00 GMT", "", "", 0},
        {"RetryAfterNonsense", "soon", "", "", std::nullopt},
        // The second's window is used up: its reset counts, the month's does not.
        {"SecondUsedUp", "", "1, 1419704", "0, 1500", 1},
        {"MonthUsedUp", "", "1, 1419704", "1, 0", 1419704},
        // Without Remaining, every window's reset counts.
        {"ResetAlone", "", "2, 90", "", 90},
        {"LongestOfBoth", "7", "1, 1419704", "0, 10", 7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rateLimitWaitSeconds(c.retryAfter, c.reset, c.remaining, now), c.wait) << c.name;
}

TEST(BraveSourceChoice, NamesParseInAnyCaseAndUnknownOnesAreNamed)
{
    QString unknown;
    EXPECT_EQ(
        parseServiceKeys(QStringLiteral("google, BAIDU,searx,brave,brave"), &unknown),
        (QList<Service>{Service::Google, Service::Baidu, Service::MetaSearch, Service::Brave}));
    EXPECT_EQ(parseServiceKeys(QStringLiteral("brave,bing"), &unknown), std::nullopt);
    EXPECT_EQ(unknown, QStringLiteral("bing"));
    EXPECT_EQ(parseServiceKeys(QStringLiteral(" , "), &unknown), std::nullopt);
    EXPECT_TRUE(unknown.isEmpty());
    for (const Service service :
         {Service::Google, Service::Baidu, Service::MetaSearch, Service::Brave})
        EXPECT_EQ(parseServiceKeys(serviceKey(service), nullptr), QList<Service>{service});
}

// The key lives in the settings file, which only its owner can read, before and after the
// other settings are written beside it; the environment wins without being written back.
TEST(BraveKeyStorage, TheSettingsFileIsOwnerOnlyAndKeepsTheKey)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString file = userSettings().fileName();
    ASSERT_TRUE(file.startsWith(config.path())) << file.toStdString();
    // A settings file that was there before, readable by all.
    storeIgnoreRobots(true);
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));

    BraveConfig brave;
    brave.key = QStringLiteral(" BSA-secret-1234 ");
    ASSERT_TRUE(brave.save());
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(BraveConfig::load().key, QStringLiteral("BSA-secret-1234"));
    MetaSearchConfig{QStringLiteral("https://searx.example.org/"), false}.save();
    storeIgnoreRobots(false);
    storeSources(QList<Service>{Service::Brave});
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(BraveConfig::load().key, QStringLiteral("BSA-secret-1234"));
    EXPECT_EQ(storedSources(), QList<Service>{Service::Brave});

    qputenv("TRAWLMARK_BRAVE_KEY", "from-the-environment");
    qputenv("TRAWLMARK_BRAVE_URL", "http://127.0.0.1:9/fake");
    const BraveConfig fromEnvironment = BraveConfig::load();
    EXPECT_EQ(fromEnvironment.key, QStringLiteral("from-the-environment"));
    EXPECT_EQ(fromEnvironment.endpoint, QStringLiteral("http://127.0.0.1:9/fake"));
    qunsetenv("TRAWLMARK_BRAVE_KEY");
    qunsetenv("TRAWLMARK_BRAVE_URL");
    EXPECT_EQ(BraveConfig::load().key, QStringLiteral("BSA-secret-1234"));
    EXPECT_EQ(BraveConfig::load().endpoint, QString::fromLatin1(BraveConfig::DefaultEndpoint));

    // An empty key removes it.
    ASSERT_TRUE(BraveConfig{}.save());
    EXPECT_FALSE(BraveConfig::load().configured());
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_FALSE(read.readAll().contains("BSA-secret"));
    storeSources(std::nullopt);
    EXPECT_EQ(storedSources(), std::nullopt);
    qputenv("XDG_CONFIG_HOME", before);
}

TEST(BraveKeyStorage, AKeyFileGivesItsFirstLineAndNeverItsContentsInAnError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const char *name, const QByteArray &content) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    QString why;
    EXPECT_EQ(readKeyFile(write("key", "  BSA-abc  \nsecond line\n"), &why),
              QStringLiteral("BSA-abc"));
    EXPECT_EQ(readKeyFile(write("blank", "\n  \nBSA-late\n"), &why), std::nullopt);
    EXPECT_FALSE(why.contains(QStringLiteral("BSA-late")));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(readKeyFile(dir.filePath(QStringLiteral("missing")), &why), std::nullopt);
    EXPECT_FALSE(why.isEmpty());
    // Nothing can ride into the request beside the key.
    EXPECT_EQ(readKeyFile(write("control", "BSA\rHost: evil.example\n"), &why), std::nullopt);
    EXPECT_FALSE(why.contains(QStringLiteral("evil")));
    for (const char *key : {"BSA a", "BSA\tx", "BSA\r\nX-Other: 1", "\xe5\xaf\x86"})
        EXPECT_FALSE(BraveConfig{QString::fromUtf8(key)}.configured()) << key;
    EXPECT_TRUE(BraveConfig{QStringLiteral(" BSAxY9_-+/=.~ ")}.configured());
}

TEST(BraveAnswer, TheTestVerdictSaysWhatCameBack)
{
    const QByteArray results = R"({"web":{"results":[{"url":"http://a.example/"}]}})";
    EXPECT_TRUE(BraveSource::verdict({}, results).isEmpty());
    EXPECT_EQ(BraveSource::verdict({FetchFailure::Http4xx, 401, {}}, "{}"),
              QStringLiteral("Brave Search API 拒绝了密钥"));
    EXPECT_EQ(BraveSource::verdict({FetchFailure::Http4xx, 403, {}}, "{}"),
              QStringLiteral("Brave Search API 拒绝了密钥"));
    EXPECT_EQ(BraveSource::verdict({FetchFailure::Http4xx, 429, {}}, "{}"),
              QStringLiteral("请求次数或额度已用完（HTTP 429）"));
    EXPECT_EQ(BraveSource::verdict({}, R"({"web":{"results":[)"),
              QStringLiteral("它的回答不完整（JSON 被截断）"));
    EXPECT_EQ(BraveSource::verdict({}, R"({"web":7})"),
              QStringLiteral("它的回答不是预期格式的 JSON"));
    EXPECT_FALSE(BraveSource::verdict({FetchFailure::Http5xx, 502, {}}, {}).isEmpty());
}

// A request that carries a key goes through the fetch server like any other, the key over the
// link: it is sent with its request and to nobody else (a redirect is not followed, so the key
// never reaches the host it points to), and the answer fields it asks for are kept.
TEST(BraveJob, SendsItsHeadersOnlyWhereItWasSentAndKeepsTheAnswersFields)
{
    using trawl::test::TestSite;
    TestSite api;
    TestSite elsewhere;
    elsewhere.add("/steal", "{}");
    api.add("/redirect", TestSite::Page::redirect(elsewhere.origin() + "/steal"));
    TestSite::Page limited = TestSite::Page::withHeader(429, "X-RateLimit-Reset", "1, 99");
    limited.headers.emplace_back("Retry-After", "3");
    api.add("/limited", limited);

    PagePullLink::Options options;
    options.executable = QStringLiteral(TRAWL_PAGEPULL_BIN);
    PagePullLink link(options);
    BraveConfig config;
    config.key = QStringLiteral("BSA-job-1");
    const BraveSource source(config);
    const auto fetch = [&](const std::string &path) {
        PagePullJob job(link);
        bool done = false;
        QObject::connect(&job, &PageJob::finished, [&done] { done = true; });
        fetch::Request request = source.request({QStringLiteral("email"), {}, {}}, 0);
        EXPECT_TRUE(request.secretHeaders);
        request.url = QString::fromStdString(api.origin() + path);
        request.keptHeaders << "X-Absent";
        job.start(request);
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            20);
        EXPECT_TRUE(done) << path;
        return std::make_tuple(job.outcome(), job.answerHeader("X-RateLimit-Reset"),
                               job.answerHeader("Retry-After"), job.answerHeader("X-Absent"));
    };

    const auto [redirected, r1, r2, r3] = fetch("/redirect");
    EXPECT_TRUE(redirected.failed());
    // One redirect is refused as a redirect, not as too many of them.
    EXPECT_EQ(redirected.detail, QStringLiteral("a redirect, which this request does not follow"));
    EXPECT_EQ(elsewhere.totalHits(), 0);
    EXPECT_EQ(api.requestHeaders("X-Subscription-Token"), std::vector<std::string>{"BSA-job-1"});

    const auto [outcome, reset, retryAfter, absent] = fetch("/limited");
    EXPECT_EQ(outcome.httpStatus, 429);
    EXPECT_EQ(reset, QByteArray("1, 99"));
    EXPECT_EQ(retryAfter, QByteArray("3"));
    EXPECT_TRUE(absent.isEmpty());
}
