/*
 * Translates shell-style URL patterns into anchored regular expressions and tests URLs against
 * them. set() puts each text through compile() and replaces the stored lists only after the last
 * one proves valid, so a failed call leaves the earlier patterns in force. allows() then reads
 * those lists.
 */
#include "mailtrawl/engine/urlpatterns.h"

#include "mailtrawl/engine/messages.h"

namespace trawl {

QRegularExpression UrlPatterns::compile(QStringView pattern)
{
    // Qt's own wildcards keep "*" from crossing "/", as for file paths; a URL pattern means
    // any text.
    QString regex;
    // Each character becomes at most two; the 8 covers the five of "\A(?:" and the three of ")\z".
    regex.reserve(pattern.size() * 2 + 8);
    regex += QStringLiteral("\\A(?:");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'*') {
            regex += QStringLiteral(".*");
        } else if (c == u'?') {
            regex += u'.';
        } else if (c == u'[') {
            // The search starts two on, so a "]" right after "[" is a member: "[]]" matches "]",
            // while "[]" alone is unclosed.
            const qsizetype close = pattern.indexOf(u']', i + 2);
            // A lone "(" cannot compile, which is how set() learns of the error through isValid().
            if (close < 0)
                return QRegularExpression(QStringLiteral("("));
            QStringView set = pattern.sliced(i + 1, close - i - 1);
            regex += u'[';
            if (set.startsWith(u'!')) {
                regex += u'^';
                set = set.sliced(1);
            }
            for (const QChar s : set) {
                // "-" stays bare, so "[a-c]" remains a range; "^" is escaped because "!" does the
                // negating.
                if (s == u'\\' || s == u'[' || s == u'^')
                    regex += u'\\';
                regex += s;
            }
            regex += u']';
            i = close;
        } else {
            regex += QRegularExpression::escape(QString(c));
        }
    }
    regex += QStringLiteral(")\\z");
    return QRegularExpression(regex, QRegularExpression::DotMatchesEverythingOption);
}

bool UrlPatterns::set(const QStringList &include, const QStringList &exclude, QString *why)
{
    QList<QRegularExpression> in, out;
    for (const auto &[texts, into] : {std::pair{&include, &in}, std::pair{&exclude, &out}}) {
        for (const QString &text : *texts) {
            QRegularExpression compiled = compile(text);
            if (!compiled.isValid()) {
                if (why)
                    *why = Messages::tr("网址模式“%1”中的“[”没有配对的“]”").arg(text);
                return false;
            }
            into->append(std::move(compiled));
        }
    }
    m_include = std::move(in);
    m_exclude = std::move(out);
    m_includeTexts = include;
    m_excludeTexts = exclude;
    return true;
}

bool UrlPatterns::allows(QStringView url) const
{
    // Excludes come first: a URL matching both lists is refused before the includes are tried.
    for (const QRegularExpression &pattern : m_exclude) {
        if (pattern.match(url).hasMatch())
            return false;
    }
    if (m_include.isEmpty())
        return true;
    for (const QRegularExpression &pattern : m_include) {
        if (pattern.match(url).hasMatch())
            return true;
    }
    return false;
}

} // namespace trawl
