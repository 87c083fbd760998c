/*
 * Tells mailboxes of a function from personal ones by comparing the local part with a fixed list
 * of names. The list is turned once into a hash set, and isRoleAccount() tries the whole local
 * part, then its first piece, then the part with its separators left out.
 */
#include "mailtrawl/engine/roleaccount.h"

#include <QSet>

#include <algorithm>

namespace trawl {

namespace {

constexpr bool isSeparator(QChar c)
{
    return c == u'.' || c == u'-' || c == u'_' || c == u'+';
}

const QSet<QString> &roleSet()
{
    // Built on first use and kept. Names in the list must be lower case and free of separators, or
    // the lowered and joined forms below cannot meet them.
    static const QSet<QString> set(roleNames().cbegin(), roleNames().cend());
    return set;
}

} // namespace

const QStringList &roleNames()
{
    // Kept short: names that stand for a function nearly everywhere. The README and the
    // manual list them.
    static const QStringList names = {
        QStringLiteral("abuse"),     QStringLiteral("admin"),      QStringLiteral("billing"),
        QStringLiteral("careers"),   QStringLiteral("contact"),    QStringLiteral("donotreply"),
        QStringLiteral("enquiries"), QStringLiteral("feedback"),   QStringLiteral("hello"),
        QStringLiteral("help"),      QStringLiteral("hostmaster"), QStringLiteral("hr"),
        QStringLiteral("info"),      QStringLiteral("inquiries"),  QStringLiteral("jobs"),
        QStringLiteral("marketing"), QStringLiteral("media"),      QStringLiteral("noreply"),
        QStringLiteral("office"),    QStringLiteral("postmaster"), QStringLiteral("press"),
        QStringLiteral("privacy"),   QStringLiteral("sales"),      QStringLiteral("security"),
        QStringLiteral("service"),   QStringLiteral("support"),    QStringLiteral("team"),
        QStringLiteral("webmaster"),
    };
    return names;
}

bool isRoleAccount(QStringView address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    const QString local = (at >= 0 ? address.left(at) : address).toString().toLower();
    if (local.isEmpty())
        return false;
    const QSet<QString> &roles = roleSet();
    if (roles.contains(local))
        return true;
    // "sales.eu" matches here by "sales", but "eu.sales" does not: only the first piece counts.
    const auto first = std::find_if(local.cbegin(), local.cend(), isSeparator);
    if (first != local.cend() && roles.contains(QStringView(local.cbegin(), first).toString()))
        return true;
    QString joined = local;
    // "do_not_reply" becomes "donotreply" and matches; "salesteam" has no separator to drop and
    // stays unmatched.
    joined.removeIf(isSeparator);
    return joined != local && roles.contains(joined);
}

} // namespace trawl
