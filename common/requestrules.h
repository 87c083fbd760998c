#pragma once

// How every page request of ours goes out, from mailtrawl's fetch slots and from pagepull
// alike: one User-Agent, the same redirect rules, proxies from the environment, no cookies.
// Header-only, as pagepull links nothing of mailtrawl's.

#include "common/buildinfo.h"
#include "common/proxyrules.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace trawl::requestrules {

// A crawl follows redirects a little further than sites normally chain them, not forever.
inline constexpr int MaxRedirects = 10;

// The one User-Agent every request carries: product, version and home page.
inline QByteArray userAgent()
{
    static const QByteArray agent =
        QByteArray(build::product) + '/' + build::version + " (+" + build::homepage + ')';
    return agent;
}

// Proxies from the environment as read now, redirects followed but never from https down to
// http.
inline void configureManager(QNetworkAccessManager &network)
{
    network.setProxyFactory(
        new proxyrules::EnvironmentProxyFactory(proxyrules::ProxyEnvironment::read()));
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// Headers and attributes of a page request.
inline void prepareRequest(QNetworkRequest &request)
{
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // Redirects are followed, but never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    // HTTP/1.1 only: Qt's HTTP/2 streams on a shared connection do not report when their
    // request goes out, and the request timeout starts from that moment.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The crawl is stateless; a cookie jar kept over a whole crawl only grows, and Qt's
    // scans all of it for every request.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
}

} // namespace trawl::requestrules
