#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

namespace trawl {

// Why a search service turned a result-page request away. Such a page holds no results and
// asking again soon only gets the same answer.
enum class Refusal {
    None,
    TooManyRequests, // HTTP 429
    Unavailable,     // HTTP 503, which the services answer programs with
    Captcha,         // "unusual traffic" with a CAPTCHA (a redirect to /sorry/)
    SecurityCheck,   // a security check page (百度安全验证, wappass. hosts, /captcha/ paths)
    JavaScriptOnly,  // a page that only asks to enable JavaScript
    JsonDisabled,    // a meta-search service without JSON output (HTTP 403)
    NotJson,         // a meta-search answer that is no JSON
    KeyRefused,      // an API refused the key (HTTP 401 or 403)
    RateLimited,     // an API's rate or quota is used up (HTTP 429), also after its wait
    WrongShape,      // an API's answer is JSON, but not of the shape it documents
    CutShort,        // an API's JSON answer ends before it is complete
};

// Reads a result page of Google or Baidu, after redirects: its status, where it came from
// and the markers of the pages the services show programs.
Refusal resultPageRefusal(int status, const QUrl &finalUrl, QByteArrayView page);

// What the refusal means, for the user.
QString refusalReason(Refusal refusal);

} // namespace trawl
