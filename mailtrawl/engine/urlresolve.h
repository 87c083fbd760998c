#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace trawl {

// A web URL in the form links are queued in (scheme and host in lower case, no fragment, no
// default port, at least "/" for a path), or empty when it is none or names a user before its
// host ("http://user@host/"). An "@" in the path or the query stays as it is.
QString normalisedWebUrl(const QUrl &url);
// The same for a URL whose encoded text without its fragment (url.toEncoded(QUrl::RemoveFragment))
// the caller has at hand: the common shapes are read from that text, without QUrl's work.
// Without the text (empty), the long way.
QString normalisedWebUrl(const QUrl &url, QByteArrayView encoded);

// The link an attribute value stands for, as a browser reads it from the value's characters:
// references decoded, tabs and line breaks dropped, blanks around it dropped, backslashes in
// the path taken for slashes.
QString browserLinkText(const QString &value);

/// Resolves the links of one page against the page's base and puts them in the form they are
/// queued in.
///
/// resolved() takes a link's text through QUrl, which knows every odd case. Most links are
/// plain ASCII in a few shapes, though (absolute http(s) addresses, "//host" ones, root-
/// relative and relative paths, dot segments, "&amp;" in the query), and for those fast()
/// gives the same text straight from the attribute's bytes, at a fraction of the cost.
class LinkResolver
{
public:
    // encodedBase: base.toEncoded(QUrl::RemoveFragment) when the caller has it at hand, else
    // empty.
    explicit LinkResolver(const QUrl &base, QByteArrayView encodedBase = {});

    // The link for an attribute value of ASCII bytes, exactly as resolved(browserLinkText(
    // value)) gives it: empty when the link is left out. Empty optional when the value is not
    // of a shape this knows; resolved() has to decide then.
    std::optional<QString> fast(QByteArrayView value);
    // The same for a value read in the page's character set: its non-ASCII characters may
    // stand in the path (where the parser escapes them in UTF-8), not in the query, which
    // goes in the page's set.
    std::optional<QString> fast(QStringView value);

    // The link for its text (see browserLinkText, the query already in the page's set):
    // empty for other schemes than http and https, for one that names a user before the host
    // and for one that gives no usable web address.
    QString resolved(const QString &link) const;

private:
    template<typename Char> bool decodeValue(const Char *data, qsizetype n);
    std::optional<QString> fastResolve();
    std::optional<QString> fastAbsolute(std::string_view scheme, std::string_view rest,
                                        size_t restStart);
    std::optional<QString> fastRelative(std::string_view link);
    // m_out as text, in a buffer kept from link to link.
    QString outText();

    QUrl m_base;
    // The base taken apart, when it is a web address in the form the fast path joins to:
    bool m_clean = false;
    std::string m_scheme; // "http" or "https"
    std::string m_origin; // scheme and authority
    std::string m_folder; // the base path up to its last "/", that "/" left off
    std::string m_path;   // the base path, "/" when it has none
    std::string m_query;  // "?" and the base's query, when it has one
    // The decoded value, its non-ASCII characters escaped, and what decoding saw in it:
    std::string m_text;
    size_t m_question = 0; // the first "?", or the text's size
    size_t m_lastOdd = 0;  // one past the last character that is not plain, 0 for none
    std::string m_out;
    QString m_link; // m_out as handed out
};

} // namespace trawl
