#pragma once

#include <QByteArray>
#include <QNetworkProxy>

class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;

namespace trawl {

// The one User-Agent every request carries: product, version and home page.
QByteArray userAgent();

// Proxy settings as the environment gives them: http_proxy, https_proxy (or HTTPS_PROXY) and
// no_proxy (or NO_PROXY). HTTP_PROXY in capitals is not read, as curl does not: CGI-style
// hosts fill it from a request's Proxy header.
struct ProxyEnvironment
{
    QByteArray httpProxy;
    QByteArray httpsProxy;
    QByteArray noProxy;

    static ProxyEnvironment read();
};

// The proxy a request for url goes through under env: the variable for the URL's scheme
// ("host:port", "http://[user:pass@]host[:port]" or "socks5://..."), or none when it is unset,
// unusable or no_proxy lists the host. A no_proxy entry matches its host and every subdomain
// (a leading "." or "*." is ignored), an IP address or CIDR block matches addresses, an entry
// with ":port" only that port, and "*" every host.
QNetworkProxy proxyForUrl(const ProxyEnvironment &env, const QUrl &url);

// Sets up a network access manager as every fetch of ours uses it: proxies from the
// environment as read now, redirects followed, the system's certificate store.
void configureNetwork(QNetworkAccessManager &network);

// Headers and attributes of a page request.
void prepareRequest(QNetworkRequest &request);

} // namespace trawl
