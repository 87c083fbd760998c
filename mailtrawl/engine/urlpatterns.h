#pragma once

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>

namespace trawl {

/// Which URLs a crawl may queue: shell-style patterns ("*" any text, "?" one character,
/// "[abc]" one of a set) matched against the whole URL. With include patterns a URL must
/// match one of them; a URL that matches an exclude pattern is left out either way. No
/// patterns: every URL.
class UrlPatterns
{
public:
    // False, with why filled in, for a pattern that is no pattern (an unclosed "[").
    bool set(const QStringList &include, const QStringList &exclude, QString *why = nullptr);
    bool allows(QStringView url) const;
    bool isEmpty() const { return m_include.isEmpty() && m_exclude.isEmpty(); }
    const QStringList &includeTexts() const { return m_includeTexts; }
    const QStringList &excludeTexts() const { return m_excludeTexts; }

    // The pattern as an anchored regular expression; invalid for an unclosed "[".
    static QRegularExpression compile(QStringView pattern);

private:
    QList<QRegularExpression> m_include;
    QList<QRegularExpression> m_exclude;
    QStringList m_includeTexts;
    QStringList m_excludeTexts;
};

} // namespace trawl
