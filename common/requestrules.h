#pragma once

// How every page request of ours goes out, from mailtrawl's fetch slots and from pagepull
// alike: one User-Agent, the same redirect rules, proxies from the environment, no cookies.
// Header-only; common/pagetransfer.cpp applies it.

#include "common/buildinfo.h"

#include <QByteArray>

namespace trawl::requestrules {

// A crawl follows redirects a little further than sites normally chain them, not forever.
inline constexpr int MaxRedirects = 10;

// The one User-Agent every request carries: product, version and home page.
inline QByteArray userAgent()
{
    static const QByteArray agent =
        QByteArray(build::product) + '/' + build::version + " (+" + build::homepage + ')';
    return agent;
}

} // namespace trawl::requestrules
