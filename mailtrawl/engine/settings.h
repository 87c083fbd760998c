#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

namespace trawl {

/// The user's settings: the inputs of the search form, the selectors and the folder the file
/// dialogs open in. The window binds its controls to it, the crawl reads a value when a step
/// needs it, and the state file keeps it between runs.
class Settings final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Settings)

public:
    enum class Key {
        Language,     // Combo1[0], entry index
        Country,      // Combo1[1], entry index
        FilterPage,   // Picture3 shown
        UrlPage,      // Picture4 shown: the start-URL page, a directed crawl
        Keyword,      // Text1
        ExtraKeyword, // Text2
        StartUrl,     // Text4
        StaySite,     // Check1
        Timeout,      // Label2[0]
        Depth,        // Label2[1]
        Parallel,     // Label2[2]
        Filter,       // Text3[0..3]
        LastDir,
    };

    // The five marks of the three selectors.
    static const QStringList &timeoutValues();
    static const QStringList &depthValues();
    static const QStringList &parallelValues();

    explicit Settings(QObject *parent = nullptr);

    int languageIndex() const { return m_language; } // -1: none selected
    int countryIndex() const { return m_country; }
    bool filterPageShown() const { return m_filterPage; }
    bool urlPageShown() const { return m_urlPage; }
    const QString &keyword() const { return m_keyword; }
    const QString &extraKeyword() const { return m_extraKeyword; }
    const QString &startUrl() const { return m_startUrl; }
    int staySite() const { return m_staySite; } // 1 checked, 0 not
    const QString &timeoutCaption() const { return m_timeout; }
    const QString &depthCaption() const { return m_depth; }
    const QString &parallelCaption() const { return m_parallel; }
    const QString &filterText(int box) const { return m_filters.at(size_t(box)); }
    const QString &lastDir() const { return m_lastDir; }

    void setLanguageIndex(int index);
    void setCountryIndex(int index);
    void setFilterPageShown(bool shown);
    void setUrlPageShown(bool shown);
    void setKeyword(const QString &text);
    void setExtraKeyword(const QString &text);
    void setStartUrl(const QString &text);
    void setStaySite(int value);
    void setTimeoutCaption(const QString &caption);
    void setDepthCaption(const QString &caption);
    void setParallelCaption(const QString &caption);
    void setFilterText(int box, const QString &text);
    void setLastDir(const QString &dir);

    // The depth setting as a number (0 when the caption is none). Read for every link of a
    // page, so kept as a number beside its caption.
    int depth() const { return m_depthNumber; }

signals:
    void changed(trawl::Settings::Key key);

private:
    template<typename T> void assign(T &field, const T &value, Key key);

    int m_language = 0;
    int m_country = 0;
    bool m_filterPage = false;
    bool m_urlPage = false;
    QString m_keyword;
    QString m_extraKeyword;
    QString m_startUrl = QStringLiteral("http://");
    int m_staySite = 0;
    QString m_timeout = QStringLiteral("20");
    QString m_depth = QStringLiteral("5");
    int m_depthNumber = 5;
    QString m_parallel = QStringLiteral("30");
    std::array<QString, 4> m_filters;
    QString m_lastDir;
};

} // namespace trawl
