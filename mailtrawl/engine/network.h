#pragma once

// The network rules are shared with pagepull through the common library.
#include "common/proxyrules.h"
#include "common/requestrules.h"

class QNetworkAccessManager;

namespace trawl {

using proxyrules::ProxyEnvironment;
using proxyrules::proxyForUrl;
using requestrules::prepareRequest;
using requestrules::userAgent;

// Sets up a network access manager as every fetch of ours uses it: proxies from the
// environment as read now, redirects followed, the system's certificate store.
void configureNetwork(QNetworkAccessManager &network);

} // namespace trawl
