/*
 * Chooses between a proxy and a direct connection for each request. The variables are read once
 * into a ProxyEnvironment; the factory keeps that copy and passes every query to proxyForUrl,
 * which picks the setting by scheme, tries the exceptions and only then parses the proxy. Whatever
 * can't be used, such as a malformed setting or another scheme, ends in NoProxy rather than an
 * error.
 */
#include "pagepull/envproxy.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace pagepull {

namespace {

QByteArray environmentValue(const char *name, const char *upperName = nullptr)
{
    // A variable that is set but blank counts as unset, so the upper-case name gets its turn.
    QByteArray value = qgetenv(name).trimmed();
    if (value.isEmpty() && upperName)
        value = qgetenv(upperName).trimmed();
    return value;
}

QNetworkProxy parseProxy(const QByteArray &setting)
{
    QString text = QString::fromLocal8Bit(setting);
    // Without this, "proxy:3128" would parse as scheme "proxy" with path "3128" and no host.
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http"))
        return QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port(80)),
                             url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
    if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h"))
        return QNetworkProxy(QNetworkProxy::Socks5Proxy, url.host(), quint16(url.port(1080)),
                             url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
    // Qt speaks neither TLS to a proxy nor SOCKS4.
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// One no_proxy entry: "*", a host or domain (".example.org", "*.example.org" and
// "example.org" all take the subdomains too), an address, a subnet, each maybe with ":port".
bool entryMatches(QString entry, const QString &host, const QHostAddress &address, int port)
{
    // The caller has already lower-cased the entry and the host, so plain comparisons do here.
    if (entry == QLatin1String("*"))
        return true;
    if (entry.contains(QLatin1Char('/'))) {
        // parseSubnet reports a length of -1 for text it can't read. A host given by name has a
        // null address and matches no subnet.
        const auto subnet = QHostAddress::parseSubnet(entry);
        return subnet.second >= 0 && !address.isNull() && address.isInSubnet(subnet);
    }
    // Stays -1 when the entry names no port, which then matches every port.
    int entryPort = -1;
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        if (entry.mid(close + 1).startsWith(QLatin1Char(':')))
            entryPort = entry.mid(close + 2).toInt();
        entry = entry.mid(1, close - 1);
    } else if (entry.count(QLatin1Char(':')) == 1) {
        // A single colon sets off a port: "example.org:8080" becomes "example.org" and 8080. A
        // bare IPv6 address has at least two colons and stays whole.
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        entryPort = entry.mid(colon + 1).toInt();
        entry.truncate(colon);
    }
    if (entryPort > 0 && entryPort != port)
        return false;

    if (entry.startsWith(QLatin1String("*.")))
        entry.remove(0, 2);
    else if (entry.startsWith(QLatin1Char('.')))
        entry.remove(0, 1);
    if (entry.endsWith(QLatin1Char('.')))
        entry.chop(1);
    // An entry such as "." is empty by now and would equal an empty host.
    if (entry.isEmpty())
        return false;
    const QHostAddress entryAddress(entry);
    if (!entryAddress.isNull())
        return !address.isNull() && entryAddress.isEqual(address);
    return host == entry ||
           (host.endsWith(entry) && host.at(host.size() - entry.size() - 1) == QLatin1Char('.'));
}

bool bypassesProxy(const QByteArray &noProxy, const QUrl &url)
{
    if (noProxy.isEmpty())
        return false;
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    // Null when the host is a name; nothing is looked up in DNS.
    const QHostAddress address(host);
    // The default port lets "example.org:443" match an https URL that names no port.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList entries =
        QString::fromLocal8Bit(noProxy).toLower().split(separators, Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (entryMatches(entry, host, address, port))
            return true;
    }
    return false;
}

} // namespace

ProxyEnvironment ProxyEnvironment::read()
{
    // Upper-case HTTP_PROXY is left out on purpose: CGI sets it from a request header.
    return {environmentValue("http_proxy"), environmentValue("https_proxy", "HTTPS_PROXY"),
            environmentValue("no_proxy", "NO_PROXY")};
}

QNetworkProxy proxyForUrl(const ProxyEnvironment &environment, const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QByteArray *setting = nullptr;
    if (scheme == QLatin1String("http"))
        setting = &environment.httpProxy;
    else if (scheme == QLatin1String("https"))
        setting = &environment.httpsProxy;
    if (!setting || setting->isEmpty() || bypassesProxy(environment.noProxy, url))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return parseProxy(*setting);
}

QList<QNetworkProxy> EnvironmentProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    QUrl url = query.url();
    // A query without a URL is rebuilt from its tag, host and port, so the same rules decide it.
    if (url.isEmpty()) {
        url.setScheme(query.protocolTag());
        url.setHost(query.peerHostName());
        url.setPort(query.peerPort());
    }
    return {proxyForUrl(m_environment, url)};
}

} // namespace pagepull
