#include "mailtrawl/search/refusal.h"

#include "mailtrawl/engine/messages.h"

namespace trawl {

namespace {

bool contains(QByteArrayView page, QByteArrayView marker)
{
    return page.indexOf(marker) >= 0;
}

} // namespace

Refusal resultPageRefusal(int status, const QUrl &finalUrl, QByteArrayView page)
{
    if (status == 429)
        return Refusal::TooManyRequests;
    if (status == 503)
        return Refusal::Unavailable;
    // An unknown final address is an empty URL, whose path and host match nothing, so the page's
    // bytes decide.
    const QString path = finalUrl.path();
    if (path.startsWith(QLatin1String("/sorry/")))
        return Refusal::Captcha;
    if (finalUrl.host().startsWith(QLatin1String("wappass."), Qt::CaseInsensitive) ||
        path.contains(QLatin1String("/captcha/")))
        return Refusal::SecurityCheck;
    // The check page's title, as UTF-8 and as GBK, the two code pages the service writes in.
    if (contains(page,
                 "\xe7\x99\xbe\xe5\xba\xa6\xe5\xae\x89\xe5\x85\xa8\xe9\xaa\x8c\xe8\xaf\x81") ||
        contains(page, "\xb0\xd9\xb6\xc8\xb0\xb2\xc8\xab\xd1\xe9\xd6\xa4"))
        return Refusal::SecurityCheck;
    if (contains(page, "/httpservice/retry/enablejs"))
        return Refusal::JavaScriptOnly;
    return Refusal::None;
}

QString refusalReason(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return {};
    case Refusal::TooManyRequests:
        return Messages::tr("请求太多（HTTP 429）");
    case Refusal::Unavailable:
        return Messages::tr("服务不可用（HTTP 503），这是它对程序的回答");
    case Refusal::Captcha:
        return Messages::tr("它发现了异常流量，要求输入验证码");
    case Refusal::SecurityCheck:
        return Messages::tr("它要求通过安全验证");
    case Refusal::JavaScriptOnly:
        return Messages::tr("它只要求启用 JavaScript");
    case Refusal::JsonDisabled:
        return Messages::tr("它没有开启 JSON 输出（HTTP 403）");
    case Refusal::NotJson:
        return Messages::tr("它的回答不是 JSON");
    case Refusal::KeyRefused:
        return Messages::tr("它拒绝了密钥（HTTP 401 或 403）");
    case Refusal::RateLimited:
        return Messages::tr("请求次数或额度已用完（HTTP 429）");
    case Refusal::WrongShape:
        return Messages::tr("它的回答不是预期格式的 JSON");
    case Refusal::CutShort:
        return Messages::tr("它的回答不完整（JSON 被截断）");
    }
    return {};
}

} // namespace trawl
