#pragma once

// Which proxy a fetch goes through, the same for mailtrawl's own fetches and pagepull's. Both
// programs take it from the common library.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <arpa/inet.h>

#include <array>
#include <cstring>

namespace trawl::proxyrules {

// Where a request goes first. Qt Network's proxy type would do, but neither program needs
// Qt Network otherwise, and loading it is a good part of a one-page crawl's start.
struct Proxy
{
    enum class Type { None, Http, Socks5 };
    Type type = Type::None;
    QString hostName;
    quint16 port = 0;
    QString user;
    QString password;
};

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

inline Proxy noProxy()
{
    return {};
}

inline Proxy parseProxy(const QByteArray &setting)
{
    QString text = QString::fromLocal8Bit(setting);
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return noProxy();

    const QString scheme = url.scheme();
    Proxy::Type type;
    int defaultPort;
    if (scheme == QLatin1String("http")) {
        type = Proxy::Type::Http;
        defaultPort = 80;
    } else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")) {
        type = Proxy::Type::Socks5;
        defaultPort = 1080;
    } else {
        // No TLS to a proxy, nor SOCKS4.
        return noProxy();
    }
    return {type, url.host(), quint16(url.port(defaultPort)), url.userName(QUrl::FullyDecoded),
            url.password(QUrl::FullyDecoded)};
}

// An IP address in its 16 bytes; an IPv4 address, also one mapped into IPv6, as ::ffff:a.b.c.d.
struct IpAddress
{
    bool valid = false;
    std::array<unsigned char, 16> bytes{};
};

inline IpAddress parseIp(const QString &text)
{
    IpAddress address;
    const QByteArray latin = text.toLatin1();
    unsigned char v4[4];
    if (inet_pton(AF_INET, latin.constData(), v4) == 1) {
        address.valid = true;
        address.bytes[10] = address.bytes[11] = 0xff;
        std::memcpy(address.bytes.data() + 12, v4, 4);
    } else if (inet_pton(AF_INET6, latin.constData(), address.bytes.data()) == 1) {
        address.valid = true;
    }
    return address;
}

inline bool isMappedV4(const IpAddress &address)
{
    static constexpr unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(address.bytes.data(), prefix, sizeof prefix) == 0;
}

// "10.0.0.0/8" or "fe80::/10": whether address lies in the block.
inline bool inSubnet(const QString &entry, const IpAddress &address)
{
    const qsizetype slash = entry.indexOf(u'/');
    const IpAddress network = parseIp(entry.first(slash));
    bool ok = false;
    int bits = entry.sliced(slash + 1).toInt(&ok);
    if (!network.valid || !address.valid || !ok || bits < 0)
        return false;
    if (isMappedV4(network)) {
        if (bits > 32 || !isMappedV4(address))
            return false;
        bits += 96;
    } else if (bits > 128) {
        return false;
    }
    for (int bit = 0; bit < bits; ++bit) {
        const int byte = bit / 8;
        const unsigned char mask = 0x80 >> (bit % 8);
        if ((network.bytes[size_t(byte)] & mask) != (address.bytes[size_t(byte)] & mask))
            return false;
    }
    return true;
}

// One no_proxy entry against a host (lower case, no trailing dot) and port.
inline bool matchesNoProxyEntry(QString entry, const QString &host, const IpAddress &hostAddress,
                                int port)
{
    if (entry == QLatin1String("*"))
        return true;

    if (entry.contains(u'/'))
        return inSubnet(entry, hostAddress);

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

    const IpAddress entryAddress = parseIp(entry);
    if (entryAddress.valid)
        return hostAddress.valid && entryAddress.bytes == hostAddress.bytes;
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
    const IpAddress hostAddress = parseIp(host);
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
inline Proxy proxyForUrl(const ProxyEnvironment &env, const QUrl &url)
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

} // namespace trawl::proxyrules
