#pragma once
// placeholder until the parser lands
#include <QByteArray>
#include <QByteArrayView>
#include <optional>
namespace trawl::robots {
struct Rules
{
    bool allows(QByteArrayView) const { return !m_none; }
    std::optional<double> crawlDelaySeconds;
    static Rules allowAll() { return {}; }
    static Rules disallowAll()
    {
        Rules r;
        r.m_none = true;
        return r;
    }
    bool m_none = false;
};
inline Rules parse(QByteArrayView, QByteArrayView = "Trawlmark") { return {}; }
} // namespace trawl::robots
