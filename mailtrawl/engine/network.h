#pragma once

// The network rules live beside pagepull, which follows them too and links nothing of ours.
#include "pagepull/proxyrules.h"
#include "pagepull/requestrules.h"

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
