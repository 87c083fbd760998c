#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

namespace pagepull {

/// Proxies as the environment sets them, the same on every desktop: http_proxy for http,
/// https_proxy (or HTTPS_PROXY) for https, none for hosts that no_proxy (or NO_PROXY) names.
/// Qt's system configuration would go through libproxy, which prefers a desktop's own
/// settings over these variables and may run WPAD.
struct ProxyEnvironment
{
    QByteArray httpProxy;
    QByteArray httpsProxy;
    QByteArray noProxy;

    static ProxyEnvironment read();
};

QNetworkProxy proxyForUrl(const ProxyEnvironment &environment, const QUrl &url);

class EnvironmentProxyFactory final : public QNetworkProxyFactory
{
public:
    explicit EnvironmentProxyFactory(ProxyEnvironment environment)
        : m_environment(std::move(environment))
    {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

private:
    ProxyEnvironment m_environment;
};

} // namespace pagepull
