#include "mailtrawl/engine/network.h"

#include <QNetworkAccessManager>

namespace trawl {

void configureNetwork(QNetworkAccessManager &network)
{
    requestrules::configureManager(network);
    // Replies belong to the fetch slots, which delete them themselves.
    network.setAutoDeleteReplies(false);
}

} // namespace trawl
