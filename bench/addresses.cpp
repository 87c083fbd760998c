/*
 * Builds a repeatable synthetic address list by shuffling the indices below n and formatting one
 * address from each.
 */
#include "bench/addresses.h"

#include <QLatin1String>
#include <QString>

#include <algorithm>
#include <random>
#include <vector>

namespace trawl::bench {

QStringList makeAddresses(qsizetype n)
{
    std::vector<qsizetype> order(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // The fixed seed repeats the order between runs, though std::shuffle may order differently
    // under another standard library.
    std::mt19937_64 random(20260101);
    std::shuffle(order.begin(), order.end(), random);
    static const char *const names[] = {"info", "sales",    "kefu",   "li.na",   "wang_fang",
                                        "hr",   "zhangwei", "office", "support", "Chen.Ming"};
    QStringList rows;
    rows.reserve(n);
    for (qsizetype i : order) {
        rows.append(QStringLiteral("%1%2@host%3.example%4.com")
                        .arg(QLatin1String(names[i % 10]))
                        .arg(i)
                        .arg((i * 7919) % 977)
                        .arg(i % 13));
    }
    return rows;
}

} // namespace trawl::bench
