#include "mailtrawl/engine/addressfilter.h"

#include <QList>

#include <algorithm>

namespace trawl {

namespace {

bool endsWith(std::string_view s, std::string_view token)
{
    return token.size() <= s.size() && s.substr(s.size() - token.size()) == token;
}

constexpr char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The text with what stands after its last "@" (all of it, without one) in lower case: domains
// do not depend on letter case, local parts do.
void foldDomain(std::string &text)
{
    const size_t at = text.rfind('@');
    const size_t from = at == std::string::npos ? 0 : at + 1;
    std::transform(text.begin() + qsizetype(from), text.end(), text.begin() + qsizetype(from),
                   lowerAscii);
}

} // namespace

void AddressFilter::setText(int box, const QString &text)
{
    auto &tokens = m_tokens.at(size_t(box));
    m_text.at(size_t(box)) = text;
    tokens.clear();
    // Only the space separates tokens; tabs and the rest belong to them.
    const QByteArray utf8 = text.toUtf8();
    const bool domains = box == OnlyDomains || box == ExcludeDomains;
    for (const QByteArray &token : utf8.split(' ')) {
        if (token.isEmpty())
            continue;
        tokens.push_back(token.toStdString());
        // An ending without "@" lies inside the domain.
        if (domains)
            foldDomain(tokens.back());
    }
}

bool AddressFilter::accepts(std::string_view address) const
{
    std::string name(address.substr(0, address.find('@') + 1));
    std::transform(name.begin(), name.end(), name.begin(), lowerAscii);
    return acceptsParts(address, name);
}

bool AddressFilter::accepts(const QString &address) const
{
    // Scanned addresses are ASCII; other callers may pass any text, lower-cased as text.
    // Without an "@" the name text is empty, as for the byte form.
    const qsizetype at = address.indexOf(u'@');
    const QByteArray full = address.toUtf8();
    const QByteArray name = address.left(at + 1).toLower().toUtf8();
    return acceptsParts(std::string_view(full.constData(), size_t(full.size())),
                        std::string_view(name.constData(), size_t(name.size())));
}

bool AddressFilter::acceptsParts(std::string_view address, std::string_view name) const
{
    const auto any = [](const std::vector<std::string> &tokens, auto &&match) {
        return std::any_of(tokens.begin(), tokens.end(), match);
    };
    std::string folded;
    const bool upperDomain =
        std::any_of(address.begin() + qsizetype(address.rfind('@') + 1), address.end(),
                    [](char c) { return c >= 'A' && c <= 'Z'; });
    if (upperDomain) {
        folded.assign(address);
        foldDomain(folded);
    }
    const std::string_view key = upperDomain ? std::string_view(folded) : address;
    const auto endMatch = [&](const std::string &t) {
        return endsWith(key, t);
    };
    const auto nameMatch = [&](const std::string &t) {
        return name.find(t) != std::string::npos;
    };

    // A box whose text is only spaces has no tokens: its inclusive filter passes nothing.
    if (!m_text[OnlyDomains].isEmpty() && !any(m_tokens[OnlyDomains], endMatch))
        return false;
    if (any(m_tokens[ExcludeDomains], endMatch))
        return false;
    if (!m_text[OnlyNames].isEmpty() && !any(m_tokens[OnlyNames], nameMatch))
        return false;
    return !any(m_tokens[ExcludeNames], nameMatch);
}

} // namespace trawl
