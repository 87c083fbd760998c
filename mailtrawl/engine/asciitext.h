#pragma once

#include <cstddef>

namespace trawl {

// Markup is matched in ASCII without regard to case, whatever the page's character set.
constexpr char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The n bytes at p equal the lower-case ASCII text `lower`, letters in any case.
constexpr bool equalsLowerAscii(const char *p, const char *lower, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (lowerAscii(p[i]) != lower[i])
            return false;
    }
    return true;
}

} // namespace trawl
