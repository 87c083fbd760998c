// The mail check against dnsmasq on 127.0.0.1: 10,000 addresses over 2,000 domains (MX, A only,
// null MX, missing), each domain asked once, at several bounds of questions in flight; and the
// marks of those addresses read back once answered, as the results table and the export read
// them.

#include "bench/benchmain.h"
#include "mailtrawl/results/mailcheck.h"
#include "support/dnsserver.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using trawl::MailCheck;
using trawl::MailCheckConfig;
using trawl::MailDomainCheck;

constexpr int Domains = 2000;
// Must not exceed the number of local parts in addresses(), whose array is indexed up to it.
constexpr int PerDomain = 5;

QString domain(int i)
{
    // Padded to four digits, so 7 gives d0007.bench.example.net.
    return QStringLiteral("d%1.bench.example.net").arg(i, 4, 10, QLatin1Char('0'));
}

// Of ten domains: six with an MX, two with an A record only, one null MX, one missing.
struct Server
{
    Server()
    {
        QFile conf(dir.filePath(QStringLiteral("records.conf")));
        // Leaves dns null, which the benchmarks test before they use it.
        if (!conf.open(QIODevice::WriteOnly))
            return;
        for (int i = 0; i < Domains; ++i) {
            const QByteArray name = domain(i).toLatin1();
            // Over 2,000 domains this makes 1,200 with an MX, 400 with an A record only, 200 with
            // a null MX and 200 that get no line at all.
            switch (i % 10) {
            case 6:
            case 7:
                conf.write("host-record=" + name + ",127.0.0.3\n");
                break;
            case 8:
                conf.write("dns-rr=" + name + ",15,00:00:00\n");
                break;
            case 9:
                break;
            default:
                conf.write("mx-host=" + name + ",mail." + name + ",10\n");
                break;
            }
        }
        // The buffered lines have to be written out before dnsmasq starts and reads the file.
        conf.close();
        dns = std::make_unique<trawl::test::LocalDnsServer>(
            QStringList{QStringLiteral("--conf-file=%1").arg(conf.fileName())}, false);
    }
    // Declared before dns and so destroyed after it: the server goes first, then the folder with
    // its configuration.
    QTemporaryDir dir;
    std::unique_ptr<trawl::test::LocalDnsServer> dns;
};

Server &server()
{
    static Server s;
    return s;
}

const QStringList &addresses()
{
    static const QStringList list = [] {
        QStringList result;
        const char *const locals[] = {"info", "joe.smith", "sales-eu", "anna", "webmaster"};
        // The domain changes fastest: the first 2,000 addresses name every domain once, and d0000
        // comes back only at index 2000, as joe.smith0 after info0.
        for (int n = 0; n < PerDomain; ++n) {
            for (int i = 0; i < Domains; ++i)
                result << QString::fromLatin1(locals[n]) + QString::number(i) + u'@' + domain(i);
        }
        return result;
    }();
    return list;
}

bool waitIdle(MailCheck &check)
{
    // A check that is already idle may not send its signal again, and the loop would then sit out
    // the full 60 s.
    if (!check.busy())
        return true;
    QEventLoop loop;
    QObject::connect(&check, &MailCheck::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    // Either the signal or the timer ends the loop; asking again tells the two apart.
    return !check.busy();
}

void BM_VerifyAddresses(benchmark::State &state)
{
    Server &s = server();
    if (!s.dns || !s.dns->running()) {
        if (s.dns)
            std::fputs(s.dns->output().constData(), stderr);
        state.SkipWithError("dnsmasq did not start");
        return;
    }
    MailCheckConfig config;
    config.verify = true;
    config.dnsServer = s.dns->address();
    MailDomainCheck::Options options;
    options.maxInFlight = int(state.range(0));
    qint64 questions = 0;
    for (auto _ : state) {
        // A new check for each pass, so that no answers are left over from the pass before.
        MailCheck check(config, nullptr, nullptr, options);
        for (const QString &address : addresses())
            check.checkAddress(address);
        if (!waitIdle(check)) {
            state.SkipWithError("answers missing after 60 s");
            return;
        }
        questions = check.dns().questionsAsked();
    }
    // The count is that of one pass; this kind of counter multiplies it by the number of passes
    // before dividing by the time.
    state.counters["addresses/s"] = benchmark::Counter(
        double(addresses().size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["domains/s"] =
        benchmark::Counter(Domains, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["questions"] = double(questions);
}
// Measured in wall-clock time, as waiting for dnsmasq's answers hardly shows in this process's CPU
// time.
BENCHMARK(BM_VerifyAddresses)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MarksOfAnsweredAddresses(benchmark::State &state)
{
    Server &s = server();
    if (!s.dns || !s.dns->running()) {
        state.SkipWithError("dnsmasq did not start");
        return;
    }
    MailCheckConfig config;
    config.verify = true;
    config.dnsServer = s.dns->address();
    MailCheck check(config, nullptr);
    for (const QString &address : addresses())
        check.checkAddress(address);
    // Waits ahead of the timed loop, so that asking dnsmasq is not part of what is measured.
    waitIdle(check);
    qint64 yes = 0;
    for (auto _ : state) {
        for (const QString &address : addresses())
            yes += check.marks(address).mailDomain == trawl::MailDomain::Yes;
    }
    // Uses the sum, so that the compiler can't drop the loop's work as having no effect.
    benchmark::DoNotOptimize(yes);
    state.counters["addresses/s"] = benchmark::Counter(
        double(addresses().size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MarksOfAnsweredAddresses)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    return trawl::bench::runWithQt(argc, argv);
}
