#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace trawl::robots {

struct Rules;

// Only this much of a robots.txt is read; the rest is ignored.
inline constexpr qsizetype MaxBodySize = 500 * 1024;
// Sitemap lines kept of one robots.txt.
inline constexpr size_t MaxSitemaps = 100;

// Parses a robots.txt body and keeps the group(s) whose user-agent line names productToken
// (without regard to case), else those for "*", else none (everything allowed). Groups for
// the same agent are merged. Unknown lines, lines without ":" and comments are ignored; a
// byte order mark and CR, LF or CRLF line ends are accepted.
Rules parse(QByteArrayView body, QByteArrayView productToken = "Trawlmark");

// The rules of one site's robots.txt that apply to us: the Allow and Disallow patterns of the
// group chosen for our product token, ordered so that the first pattern that matches a path
// is the one that decides, and that group's Crawl-delay.
struct Rules
{
    // True when the rules allow fetching this path: the URL's encoded path, plus "?" and the
    // query when there is one. An empty path counts as "/". The longest matching pattern
    // decides, Allow on a tie; "/robots.txt" is always allowed.
    bool allows(QByteArrayView pathAndQuery) const;

    // From the chosen group, when given there as a valid non-negative number.
    std::optional<double> crawlDelaySeconds;
    // The URLs of the Sitemap lines, whatever group they stand in, as written.
    std::vector<QByteArray> sitemaps;

    static Rules allowAll();
    static Rules disallowAll();

private:
    struct Rule
    {
        QByteArray pattern;     // normalised, without the "$" that anchors it at the end
        qsizetype priority = 0; // the length of the normalised pattern, "$" included
        bool allow = false;
        bool anchored = false;
        bool wildcard = false; // the pattern holds a "*"
    };

    void addRule(bool allow, QByteArrayView value);
    void order();
    static bool matches(const Rule &rule, QByteArrayView path);

    std::vector<Rule> m_rules;

    friend Rules parse(QByteArrayView body, QByteArrayView productToken);
};

} // namespace trawl::robots
