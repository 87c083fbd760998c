#pragma once

#include <QStringList>

namespace trawl::bench {

// n distinct plausible addresses (mixed case, digits, dots and underscores) in a shuffled order,
// like those a crawl of many sites turns up; the same n gives the same list on every run.
QStringList makeAddresses(qsizetype n);

} // namespace trawl::bench
