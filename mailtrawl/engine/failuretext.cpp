#include "mailtrawl/engine/failuretext.h"

#include "mailtrawl/engine/documents.h"

#include "mailtrawl/engine/failedpage.h"
#include "mailtrawl/engine/messages.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace trawl {

namespace {

// The words are the detail's, in English whatever the language shown, as the network layer's.
const QString &siteNotAnsweringDetail()
{
    static const QString detail = QStringLiteral("site not answering");
    return detail;
}

} // namespace

FetchOutcome siteNotAnsweringOutcome()
{
    return {FetchFailure::Timeout, 0, siteNotAnsweringDetail()};
}

bool isSiteNotAnswering(const FetchOutcome &outcome)
{
    return outcome.failure == FetchFailure::Timeout && outcome.httpStatus == 0 &&
           outcome.detail == siteNotAnsweringDetail();
}

QString siteNotAnsweringText(const QString &site)
{
    return Messages::tr("%1 两次都没有在规定时间内回应：本次搜索不再访问这个网站").arg(site);
}

static QString failureReasonOf(const FetchOutcome &outcome);

QString escapeControls(const QString &text, QStringView keep)
{
    const auto isControl = [&keep](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 || (u >= 0x7f && u < 0xa0)) && !keep.contains(c);
    };
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (isControl(c))
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString failureReason(const FetchOutcome &outcome)
{
    // The server's and the network layer's words reach terminals and the window.
    FetchOutcome shown = outcome;
    shown.detail = escapeControls(outcome.detail);
    return failureReasonOf(shown);
}

QString failureReasonOf(const FetchOutcome &outcome)
{
    if (isSiteNotAnswering(outcome))
        return Messages::tr("网站没有回应");
    QString reason;
    bool withDetail = true;
    switch (outcome.failure) {
    case FetchFailure::None:
        return {};
    case FetchFailure::Timeout:
        reason = Messages::tr("在规定时间内没有回应");
        break;
    case FetchFailure::Refused:
        reason = Messages::tr("连接被拒绝");
        withDetail = false;
        break;
    case FetchFailure::HostNotFound:
        reason = Messages::tr("找不到这个主机名");
        withDetail = false;
        break;
    case FetchFailure::Unreachable:
        reason = Messages::tr("网络无法到达");
        break;
    case FetchFailure::Tls:
        reason = Messages::tr("安全连接（TLS）失败");
        break;
    case FetchFailure::Http4xx:
    case FetchFailure::Http5xx:
        // The reason phrase is the server's; "HTTP 404 Not Found" reads the same everywhere.
        reason = QStringLiteral("HTTP %1").arg(outcome.httpStatus);
        if (!outcome.detail.isEmpty())
            reason += u' ' + outcome.detail;
        return Messages::tr("服务器回答 %1").arg(reason);
    case FetchFailure::Other:
        reason = Messages::tr("获取失败");
        break;
    }
    if (!withDetail || outcome.detail.isEmpty())
        return reason;
    return Messages::tr("%1（%2）").arg(reason, outcome.detail);
}

QString failureClassName(FetchFailure failure)
{
    switch (failure) {
    case FetchFailure::None:
        return {};
    case FetchFailure::Timeout:
        return Messages::tr("超时");
    case FetchFailure::Refused:
        return Messages::tr("连接被拒绝");
    case FetchFailure::HostNotFound:
        return Messages::tr("找不到主机");
    case FetchFailure::Unreachable:
        return Messages::tr("无法到达");
    case FetchFailure::Tls:
        return QStringLiteral("TLS");
    case FetchFailure::Http4xx:
        return QStringLiteral("HTTP 4xx");
    case FetchFailure::Http5xx:
        return QStringLiteral("HTTP 5xx");
    case FetchFailure::Other:
        return Messages::tr("其他");
    }
    return {};
}

QString failedPagesSummary(const std::array<int, FetchFailureCount> &byFailure)
{
    const int total = std::accumulate(byFailure.begin(), byFailure.end(), 0);
    if (total == 0)
        return {};
    std::array<int, FetchFailureCount> order{};
    std::iota(order.begin(), order.end(), 0);
    // The most frequent cause first; equal counts in the classes' own order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return byFailure[size_t(a)] > byFailure[size_t(b)]; });
    QStringList causes;
    for (const int i : order) {
        if (byFailure[size_t(i)] > 0)
            causes << Messages::tr("%1 %2")
                          .arg(failureClassName(FetchFailure(i)))
                          .arg(byFailure[size_t(i)]);
    }
    return Messages::tr("%n 个网页失败（%1）", nullptr, total).arg(causes.join(Messages::tr("，")));
}

std::array<int, FetchFailureCount> countByFailure(const QList<FailedPage> &pages)
{
    std::array<int, FetchFailureCount> counts{};
    for (const FailedPage &page : pages)
        ++counts[size_t(page.outcome.failure)];
    return counts;
}

QString startPageFailedText(const QString &url, const FetchOutcome &outcome)
{
    return Messages::tr("无法打开起始网址 %1：%2").arg(escapeControls(url), failureReason(outcome));
}

QString sourceFailedText(const QString &service, const FetchOutcome &outcome)
{
    return Messages::tr("搜索服务 %1 无法访问：%2").arg(service, failureReason(outcome));
}

QString fetchHelperRestartedText()
{
    return Messages::tr("获取助手意外停止；已重新启动");
}

QString sitePauseText(const QString &site, qint64 seconds)
{
    return Messages::tr("%1：站点要求暂停 %2 秒").arg(escapeControls(site)).arg(seconds);
}

QString robotsUnreachableText(const QString &site, const QString &why)
{
    return Messages::tr("%1 的 robots.txt 无法读取（%2）：本次搜索不访问这个网站")
        .arg(escapeControls(site), escapeControls(why));
}

QString startPageRobotsUnreachableText(const QString &url, const FetchOutcome &outcome)
{
    const QString why = outcome.httpStatus >= 500
                            ? QStringLiteral("HTTP %1").arg(outcome.httpStatus)
                            : failureReason(outcome);
    return Messages::tr("没有打开起始网址 %1：这个网站的 robots.txt 无法读取（%2）")
        .arg(escapeControls(url), why);
}

QString startPageDisallowedText(const QString &url)
{
    return Messages::tr("这个网站的 robots.txt 不允许访问起始网页 %1").arg(escapeControls(url));
}

QString robotsDisallowedText(qint64 rows)
{
    return Messages::tr("robots.txt 不允许的网址：%1").arg(rows);
}

QString pagesReadInPartText(qint64 pages, int limitMiB)
{
    return Messages::tr("%n 个网页超过 %1 MiB，只读取了前 %1 MiB", nullptr, int(pages))
        .arg(limitMiB);
}

QString searchStoppedText()
{
    return Messages::tr("搜索已停止。");
}

QString documentsText(const DocumentTally &tally)
{
    if (tally.read() == 0 && tally.unreadable == 0)
        return {};
    QString text = Messages::tr("%1 个文档已读取（PDF %2，办公文档 %3）")
                       .arg(tally.read())
                       .arg(tally.pdf)
                       .arg(tally.office);
    if (tally.unreadable > 0)
        text += Messages::tr("，%1 个无法读取").arg(tally.unreadable);
    const DocumentLimits bounds;
    QStringList limits;
    if (tally.pdfPageLimit > 0)
        limits << Messages::tr("%1 个 PDF 超过 %2 页").arg(tally.pdfPageLimit).arg(bounds.pdfPages);
    if (tally.pdfTimeLimit > 0)
        limits << Messages::tr("%1 个 PDF 超过 %2 秒")
                      .arg(tally.pdfTimeLimit)
                      .arg(bounds.pdfMilliseconds / 1000);
    if (tally.memberSizeLimit > 0)
        limits << Messages::tr("%1 个文档的部件超过 %2 MiB")
                      .arg(tally.memberSizeLimit)
                      .arg(bounds.memberBytes / (1024 * 1024));
    if (tally.memberCountLimit > 0)
        limits << Messages::tr("%1 个文档超过 %2 个部件")
                      .arg(tally.memberCountLimit)
                      .arg(bounds.members);
    if (!limits.isEmpty())
        text += Messages::tr("；只读取了一部分：%1").arg(limits.join(Messages::tr("，")));
    return text;
}

QString sitemapsText(qint64 read, qint64 pages, qint64 unreadable)
{
    if (read == 0 && unreadable == 0)
        return {};
    QString text = Messages::tr("%1 个网站地图给出了 %2 个网页").arg(read).arg(pages);
    if (unreadable > 0)
        text += Messages::tr("，%1 个网站地图无法读取").arg(unreadable);
    return text;
}

QString fetchHelperKeepsStoppingText()
{
    return Messages::tr("获取助手一再意外停止，搜索已结束；已找到的结果都保留了");
}

QString allSourcesFailedText(const QStringList &reasons)
{
    // An empty list leaves just the opening sentence.
    return Messages::tr("没有一个搜索服务能够访问，所以没有找到结果。%1")
        .arg(reasons.join(Messages::tr("；")));
}

} // namespace trawl
