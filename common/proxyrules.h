#pragma once

// Which proxy a fetch goes through, the same for mailtrawl's own fetches and pagepull's. Both
// programs take it from the common library.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace trawl::proxyrules {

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

namespace detail {

inline QByteArray environmentValue(const char *name, const char *upperName = nullptr)
{
    QByteArray value = qgetenv(name).trimmed();
    if (value.isEmpty() && upperName)
        value = qgetenv(upperName).trimmed();
    return value;
}

inline QNetworkProxy noProxy()
{
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

inline QNetworkProxy parseProxy(const QByteArray &setting)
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
inline bool matchesNoProxyEntry(QString entry, const QString &host, const QHostAddress &hostAddress,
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

inline bool bypassesProxy(const QByteArray &noProxyList, const QUrl &url)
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

} // namespace detail

inline ProxyEnvironment ProxyEnvironment::read()
{
    return {detail::environmentValue("http_proxy"),
            detail::environmentValue("https_proxy", "HTTPS_PROXY"),
            detail::environmentValue("no_proxy", "NO_PROXY")};
}

// The proxy a request for url goes through under env: the variable for the URL's scheme
// ("host:port", "http://[user:pass@]host[:port]" or "socks5://..."), or none when it is unset,
// unusable or no_proxy lists the host. A no_proxy entry matches its host and every subdomain
// (a leading "." or "*." is ignored), an IP address or CIDR block matches addresses, an entry
// with ":port" only that port, and "*" every host.
inline QNetworkProxy proxyForUrl(const ProxyEnvironment &env, const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QByteArray *setting = nullptr;
    if (scheme == QLatin1String("http"))
        setting = &env.httpProxy;
    else if (scheme == QLatin1String("https"))
        setting = &env.httpsProxy;
    if (!setting || setting->isEmpty() || detail::bypassesProxy(env.noProxy, url))
        return detail::noProxy();
    return detail::parseProxy(*setting);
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

} // namespace trawl::proxyrules
