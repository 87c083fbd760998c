#pragma once

class QCommandLineParser;

namespace trawl::cli {

// mailtrawl --scan FILE...: the address scan over local pages.
int runScan(const QCommandLineParser &parser);

} // namespace trawl::cli
