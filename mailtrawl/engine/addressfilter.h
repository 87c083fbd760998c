#pragma once

#include <QString>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace trawl {

/// The four filter boxes and the test an address must pass to join the address list.
///
/// Box 0: only addresses ending in one of its tokens; box 1: none ending in one of them;
/// box 2: only addresses whose name text contains one of them; box 3: none whose name text
/// contains one. A token is a run of characters between spaces; the name text is the address
/// up to and including its first "@", in lower case. Endings compare the domain (what follows
/// the last "@") without regard to letter case. Empty boxes let everything pass.
class AddressFilter
{
public:
    enum Box { OnlyDomains = 0, ExcludeDomains = 1, OnlyNames = 2, ExcludeNames = 3 };

    void setText(int box, const QString &text);
    const QString &text(int box) const { return m_text.at(size_t(box)); }

    // For an ASCII address, as the scanner finds them.
    bool accepts(std::string_view address) const;
    bool accepts(const QString &address) const;

private:
    bool acceptsParts(std::string_view address, std::string_view loweredName) const;

    std::array<QString, 4> m_text;
    std::array<std::vector<std::string>, 4> m_tokens; // UTF-8
};

} // namespace trawl
