#include "mailtrawl/engine/topleveldomain.h"

#include <QFile>
#include <QString>
#include <QUrl>

#include <libpsl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>

namespace trawl {

namespace {

// A label is at most 63 bytes long.
constexpr std::size_t MaxLabel = 63;

struct LabelHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Only the last labels of the list's rules, not whole suffixes: what tells a file name
// ("logo@2x.png") or a typo ("x@y.z") from an address is its ending alone, and a domain that
// is itself a public suffix ("gov.cn", "github.io") still receives mail.
class TopLevelDomains
{
public:
    TopLevelDomains()
    {
        // The text list libpsl's built-in data was made from (Debian's publicsuffix package):
        // libpsl answers whether a name is a suffix but cannot list its rules.
        QFile file(QString::fromLocal8Bit(psl_builtin_filename()));
        if (file.open(QIODevice::ReadOnly))
            read(file);
        if (m_labels.empty())
            m_psl = psl_builtin() ? psl_builtin() : psl_latest(nullptr);
    }

    bool contains(std::string_view lowered) const
    {
        if (!m_labels.empty())
            return m_labels.find(lowered) != m_labels.end();
        // Without the text list, ask libpsl label by label: slower, same answers. With no list
        // at all, keep every address rather than lose them all.
        if (!m_psl)
            return true;
        const std::string label(lowered);
        const int listedOnly = PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE;
        return psl_is_public_suffix2(m_psl, label.c_str(), listedOnly) != 0;
    }

private:
    void read(QFile &file)
    {
        const QByteArray text = file.readAll();
        for (QByteArrayView rest = text; !rest.isEmpty();) {
            const qsizetype end = rest.indexOf('\n');
            QByteArrayView line = rest.first(end < 0 ? rest.size() : end).trimmed();
            rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
            if (line.isEmpty() || line.startsWith("//"))
                continue;
            // A rule is the line's first word; "*." and "!" forms share their last label.
            const auto wordEnd = std::find_if(line.begin(), line.end(),
                                              [](char c) { return c == ' ' || c == '\t'; });
            const QByteArrayView rule(line.begin(), wordEnd);
            add(rule.sliced(rule.lastIndexOf('.') + 1));
        }
    }

    void add(QByteArrayView last)
    {
        // Most labels are ASCII and only want lower case; the others go to their ACE form.
        const bool ascii = std::all_of(last.begin(), last.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const QByteArray ace =
            ascii ? last.toByteArray().toLower() : QUrl::toAce(QString::fromUtf8(last)).toLower();
        if (!ace.isEmpty() && std::size_t(ace.size()) <= MaxLabel)
            m_labels.emplace(ace.constData(), std::size_t(ace.size()));
    }

    std::unordered_set<std::string, LabelHash, std::equal_to<>> m_labels;
    const psl_ctx_t *m_psl = nullptr;
};

} // namespace

bool isTopLevelDomain(std::string_view label)
{
    static const TopLevelDomains domains;
    if (label.empty() || label.size() > MaxLabel)
        return false;
    std::array<char, MaxLabel> lowered;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        lowered[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return domains.contains(std::string_view(lowered.data(), label.size()));
}

} // namespace trawl
