#include "mailtrawl/engine/network.h"

#include "mailtrawl/buildinfo.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace trawl {

namespace {

// A crawl follows redirects a little further than sites normally chain them, not forever.
constexpr int MaxRedirects = 10;

QByteArray environmentValue(const char *name, const char *upperName = nullptr)
{
    QByteArray value = qgetenv(name).trimmed();
    if (value.isEmpty() && upperName)
        value = qgetenv(upperName).trimmed();
    return value;
}

QNetworkProxy noProxy()
{
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

QNetworkProxy parseProxy(const QByteArray &setting)
{
    QString text = QString::fromLocal8Bit(setting);
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return noProxy();

    const QString scheme = url.scheme();
    QNetworkProxy::ProxyType type;
    int defaultPort;
    if (scheme == QLatin1String("http")) {
        type = QNetworkProxy::HttpProxy;
        defaultPort = 80;
    } else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")) {
        type = QNetworkProxy::Socks5Proxy;
        defaultPort = 1080;
    } else {
        // Qt cannot speak TLS to a proxy, nor SOCKS4.
        return noProxy();
    }
    return QNetworkProxy(type, url.host(), quint16(url.port(defaultPort)),
                         url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
}

// One no_proxy entry against a host (lower case, no trailing dot) and port.
bool matchesNoProxyEntry(QString entry, const QString &host, const QHostAddress &hostAddress,
                         int port)
{
    if (entry == QLatin1String("*"))
        return true;

    if (entry.contains(u'/')) {
        const auto subnet = QHostAddress::parseSubnet(entry);
        return subnet.second >= 0 && !hostAddress.isNull() && hostAddress.isInSubnet(subnet);
    }

    int entryPort = -1;
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        if (close < 0)
            return false;
        if (entry.mid(close + 1).startsWith(u':'))
            entryPort = entry.mid(close + 2).toInt();
        entry = entry.mid(1, close - 1);
    } else if (entry.count(u':') == 1) {
        const qsizetype colon = entry.indexOf(u':');
        entryPort = entry.mid(colon + 1).toInt();
        entry.truncate(colon);
    }
    if (entryPort > 0 && entryPort != port)
        return false;

    if (entry.startsWith(QLatin1String("*.")))
        entry.remove(0, 2);
    else if (entry.startsWith(u'.'))
        entry.remove(0, 1);
    if (entry.endsWith(u'.'))
        entry.chop(1);
    if (entry.isEmpty())
        return false;

    const QHostAddress entryAddress(entry);
    if (!entryAddress.isNull())
        return !hostAddress.isNull() && entryAddress.isEqual(hostAddress);
    return host == entry ||
           (host.endsWith(entry) && host.at(host.size() - entry.size() - 1) == u'.');
}

bool bypassesProxy(const QByteArray &noProxyList, const QUrl &url)
{
    if (noProxyList.isEmpty())
        return false;

    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    const QHostAddress hostAddress(host);
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);

    const QString list = QString::fromLocal8Bit(noProxyList).toLower();
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList entries = list.split(separators, Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (matchesNoProxyEntry(entry, host, hostAddress, port))
            return true;
    }
    return false;
}

// Proxies from the environment, read once, the same on every desktop. Qt's system
// configuration goes through libproxy, which prefers the desktop's own settings (and may
// run WPAD) over these variables, and blocks the calling thread on every query.
class EnvironmentProxyFactory final : public QNetworkProxyFactory
{
public:
    explicit EnvironmentProxyFactory(ProxyEnvironment env) : m_env(std::move(env)) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        QUrl url = query.url();
        if (url.isEmpty()) {
            url.setScheme(query.protocolTag());
            url.setHost(query.peerHostName());
            url.setPort(query.peerPort());
        }
        return {proxyForUrl(m_env, url)};
    }

private:
    ProxyEnvironment m_env;
};

} // namespace

QByteArray userAgent()
{
    static const QByteArray agent =
        QByteArray(build::product) + '/' + build::version + " (+" + build::homepage + ')';
    return agent;
}

ProxyEnvironment ProxyEnvironment::read()
{
    return {environmentValue("http_proxy"), environmentValue("https_proxy", "HTTPS_PROXY"),
            environmentValue("no_proxy", "NO_PROXY")};
}

QNetworkProxy proxyForUrl(const ProxyEnvironment &env, const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QByteArray *setting = nullptr;
    if (scheme == QLatin1String("http"))
        setting = &env.httpProxy;
    else if (scheme == QLatin1String("https"))
        setting = &env.httpsProxy;
    if (!setting || setting->isEmpty() || bypassesProxy(env.noProxy, url))
        return noProxy();
    return parseProxy(*setting);
}

void configureNetwork(QNetworkAccessManager &network)
{
    network.setProxyFactory(new EnvironmentProxyFactory(ProxyEnvironment::read()));
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // Replies belong to the fetch slots, which delete them themselves.
    network.setAutoDeleteReplies(false);
}

void prepareRequest(QNetworkRequest &request)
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

} // namespace trawl
