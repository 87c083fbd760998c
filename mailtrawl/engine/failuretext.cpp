#include "mailtrawl/engine/failuretext.h"

#include "mailtrawl/engine/failedpage.h"
#include "mailtrawl/engine/messages.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace trawl {

QString failureReason(const FetchOutcome &outcome)
{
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
    return Messages::tr("无法打开起始网址 %1：%2").arg(url, failureReason(outcome));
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
    return Messages::tr("%1：站点要求暂停 %2 秒").arg(site).arg(seconds);
}

QString robotsUnreachableText(const QString &site, const QString &why)
{
    return Messages::tr("%1 的 robots.txt 无法读取（%2）：本次搜索不访问这个网站").arg(site, why);
}

QString startPageDisallowedText(const QString &url)
{
    return Messages::tr("这个网站的 robots.txt 不允许访问起始网页 %1").arg(url);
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

QString fetchHelperKeepsStoppingText()
{
    return Messages::tr("获取助手一再意外停止，搜索已结束；已找到的结果都保留了");
}

QString allSourcesFailedText(const QStringList &reasons)
{
    return Messages::tr("没有一个搜索服务能够访问，所以没有找到结果。%1")
        .arg(reasons.join(Messages::tr("；")));
}

} // namespace trawl
