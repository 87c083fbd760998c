#pragma once

#include "mailtrawl/commands/sessiontypes.h"
#include "mailtrawl/ui/language.h"

#include <QDialog>
#include <QPointer>
#include <QSpinBox>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trawl {
class Settings;
}

namespace trawl::ui {

class BraveSettingsGroup;

// Whether searches keep their history, stored in the user's configuration beside the
// advanced settings; kept until the user says otherwise.
bool storedKeepHistory();
void storeKeepHistory(bool keep);
// Whether crawls read PDF and office documents, and sitemaps; both on unless turned off.
bool storedReadDocuments();
void storeReadDocuments(bool read);
bool storedReadSitemaps();
void storeReadSitemaps(bool read);

// How the window's crawls treat each site and which URLs they queue: kept with the advanced
// settings, as the command line's --per-site, --max-pages-per-site, --include-urls and
// --exclude-urls.
struct CrawlLimits
{
    int perSite = 6;      // fetches at once at one site
    int pagesPerSite = 0; // pages of one site in a search; 0: no limit
    QString include;      // shell-style URL patterns, blank-separated
    QString exclude;
};
CrawlLimits storedCrawlLimits();
void storeCrawlLimits(const CrawlLimits &limits);
// Puts the limits into the settings; false, with why filled in, for a pattern that is none.
bool applyCrawlLimits(const CrawlLimits &limits, Settings &settings, QString *why = nullptr);

/// The advanced settings (高级设置): the meta-search service, whether it is the only source,
/// whether the crawl ignores robots.txt, whether searches keep their history, (in a group of
/// its own) the Brave Search API's key and the services asked, and the window's language (from
/// the next start). They live in
/// the user's configuration folder, not in the state file. The test button asks the service
/// once, through a page job like a search does, and says what came back; the forget button
/// asks its owner to delete the history.
class SettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(const MetaSearchConfig &config, bool ignoreRobots, bool keepHistory,
                   PageJobFactory newJob, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // What the user set; meaningful once the dialog was accepted.
    MetaSearchConfig config() const;
    bool ignoreRobots() const;
    bool keepHistory() const;
    // The mail check's box and DNS server; the two filters are the results table's.
    void setMailCheck(const MailCheckConfig &config);
    MailCheckConfig mailCheck() const;
    // The documents and sitemaps boxes (both ticked until set).
    void setReading(bool documents, bool sitemaps);
    bool readDocuments() const;
    bool readSitemaps() const;
    void setCrawlLimits(const CrawlLimits &limits);
    CrawlLimits crawlLimits() const;
    // The window's language, stored by the dialog itself when accepted.
    LanguageChoice languageChoice() const;

    // The Brave Search API's key and the choice of services.
    BraveSettingsGroup *braveSettings() const { return m_brave; }

    // The history is gone: nothing more to delete from here.
    void historyForgotten();

    // The test's verdict on an answer (for the test button, and its tests).
    static QString verdict(const FetchOutcome &outcome, const QByteArray &page);

signals:
    // The forget button was clicked; the owner asks and deletes.
    void forgetHistoryClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void testService();
    void showTestResult(const QString &text, bool good);
    void addLanguageGroup();

    PageJobFactory m_newJob;
    std::unique_ptr<PageJob> m_testJob;
    QLineEdit *m_url = nullptr;
    QCheckBox *m_only = nullptr;
    QCheckBox *m_ignoreRobots = nullptr;
    QCheckBox *m_keepHistory = nullptr;
    QCheckBox *m_readDocuments = nullptr;
    QCheckBox *m_readSitemaps = nullptr;
    QPushButton *m_forgetHistory = nullptr;
    QCheckBox *m_verify = nullptr;
    QLineEdit *m_dnsServer = nullptr;
    MailCheckConfig m_mailCheck;
    QPushButton *m_test = nullptr;
    QLabel *m_result = nullptr;
    QComboBox *m_language = nullptr;
    QSpinBox *m_perSite = nullptr;
    QSpinBox *m_pagesPerSite = nullptr;
    QLineEdit *m_includeUrls = nullptr;
    QLineEdit *m_excludeUrls = nullptr;
    QLabel *m_patternProblem = nullptr;
    BraveSettingsGroup *m_brave = nullptr;
};

} // namespace trawl::ui
