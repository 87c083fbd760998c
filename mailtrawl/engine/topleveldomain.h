#pragma once

#include <string_view>

namespace trawl {

// Whether label, compared without regard to ASCII letter case, is a top-level domain of the
// public suffix list (punycode "xn--" form for the internationalised ones).
bool isTopLevelDomain(std::string_view label);

} // namespace trawl
