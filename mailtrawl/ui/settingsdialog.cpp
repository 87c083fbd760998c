/*
 * Lays out and runs the frameless window of the advanced settings, and reads and writes the part
 * of them that lives in the user's configuration. Values enter through the constructor and the set
 * methods and leave through the getters; the language is the exception, which the dialog stores
 * itself once accepted. Save checks the DNS server and the URL patterns first, so a refused entry
 * keeps the window open. The test button runs one page job, held in m_testJob, and its answer goes
 * through verdict() into the result line. Widgets sit at fixed coordinates built from a chain of
 * constants that the painting shares, so the two must change together.
 */
#include "mailtrawl/ui/settingsdialog.h"

#include "mailtrawl/commands/sessiontypes.h"
#include "mailtrawl/engine/settings.h"
#include "mailtrawl/engine/urlpatterns.h"
#include "mailtrawl/ui/bravesettings.h"
#include "mailtrawl/ui/command.h"
#include "mailtrawl/ui/language.h"
#include "mailtrawl/ui/skinwidgets.h"
#include "mailtrawl/ui/uitexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace trawl::ui {

namespace {

// The side margin is 16, so a control over the full width is Width - 32 = 428 wide and ends at x
// 444.
constexpr int Width = 460;
// The title's height, the painted gradient and the strip that drags the window share this value.
constexpr int BandHeight = 30;
// The rule between the meta-search settings and the crawl's.
constexpr int RuleY = 184;
// The row of the history's box and its forget button, below the robots.txt switch.
constexpr int HistoryY = 246;
// The mail check's row: its box and the DNS server, behind a rule of its own.
constexpr int MailRuleY = HistoryY + 34;
// The crawl's limits and URL patterns: three rows below the mail check's.
constexpr int CrawlY = MailRuleY + 44;
// Rows lie at y 324, 352 and 380: the two number boxes, the include patterns, the exclude
// patterns.
constexpr int CrawlRow = 28;
// The Brave group sits below them, behind a rule of its own.
constexpr int BraveRuleY = CrawlY + 3 * CrawlRow + 16;
// The language group, below its own rule; the buttons sit at the foot.
constexpr int LanguageRuleY = BraveRuleY + 10 + BraveSettingsGroup::Height + 8;
// From CrawlY = 324 the sums run to BraveRuleY = 424 and LanguageRuleY = 442 +
// BraveSettingsGroup::Height, so a taller Brave group pushes the language row and the buttons down
// without further edits.
constexpr int LanguageY = LanguageRuleY + 12;
// After the 24 pixel language row come 60 pixels: a gap of 18, the 26 pixel buttons and a margin
// of 16.
constexpr int Height = LanguageY + 24 + 60;

// These names are the format of the stored configuration. Renaming one makes the user's earlier
// choice unreachable, and the reader then falls back to its default without a word.
const QString KeepHistoryKey = QStringLiteral("history/keep");
const QString ReadDocumentsKey = QStringLiteral("crawl/readDocuments");
const QString ReadSitemapsKey = QStringLiteral("crawl/readSitemaps");
const QString PerSiteKey = QStringLiteral("crawl/perSite");
const QString PagesPerSiteKey = QStringLiteral("crawl/pagesPerSite");
const QString IncludeUrlsKey = QStringLiteral("crawl/includeUrls");
const QString ExcludeUrlsKey = QStringLiteral("crawl/excludeUrls");

// The window's own palette: navy band, light body, one accent.
const char StyleSheet[] = R"(
QLabel { color: #2a3a52; background: transparent; }
QLabel#settingsTitle { color: #ffffff; font-weight: bold; }
QLabel#testResult[good="true"] { color: #1e7a46; }
QLabel#testResult[good="false"] { color: #c0392b; }
QLineEdit { background: #fafafa; color: #0f0f0f; border: 1px solid #b5c3d5; border-radius: 3px;
            padding: 2px 4px; selection-background-color: #3d6fb6; }
QLineEdit:focus { border-color: #2f6fed; }
QSpinBox { background: #fafafa; color: #0f0f0f; border: 1px solid #b5c3d5; border-radius: 3px;
           padding: 1px 2px; }
QLabel#patternProblem { color: #c0392b; }
QCheckBox { color: #2a3a52; spacing: 6px; background: transparent; }
QPushButton { color: #1b2e4a; background: #edf1f6; border: 1px solid #cbd5e2; border-radius: 3px;
              padding: 3px 14px; }
QPushButton:hover { background: #e3ecfd; border-color: #a9c2ee; }
QPushButton:pressed { background: #c8d4e5; }
QPushButton:disabled { color: #8a98ad; }
QPushButton#saveSettings { color: #ffffff; background: #2f6fed; border-color: #1e54c2; }
QPushButton#saveSettings:hover { background: #5e9dff; }
QPushButton#saveSettings:pressed { background: #1e54c2; }
QPushButton#forgetHistoryButton { color: #a8322a; }
QPushButton#forgetHistoryButton:disabled { color: #8a98ad; }
)";

// The language's drop-down, flat like the text box, with a chevron of its own.
class ChevronCombo final : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // The base class paints the box first and the chevron goes over it, since the combo's style
    // sheet switches the arrow image off. The chevron is 7 wide and centred 12.5 from the right
    // edge, so it spans the pixels from 16 to 9 before that edge, inside the 20 pixel drop-down
    // area set in addLanguageGroup().
    void paintEvent(QPaintEvent *event) override
    {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(0x4a5f80), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF centre(width() - 12.5, height() / 2.0);
        painter.drawPolyline(QPolygonF{centre + QPointF(-3.5, -1.75), centre + QPointF(0, 1.75),
                                       centre + QPointF(3.5, -1.75)});
    }
};

} // namespace

// A key that was not written yet reads as true, so a first start keeps the history.
bool storedKeepHistory()
{
    return userSettings().value(KeepHistoryKey, true).toBool();
}

void storeKeepHistory(bool keep)
{
    userSettings().setValue(KeepHistoryKey, keep);
}

bool storedReadDocuments()
{
    return userSettings().value(ReadDocumentsKey, true).toBool();
}

void storeReadDocuments(bool read)
{
    userSettings().setValue(ReadDocumentsKey, read);
}

bool storedReadSitemaps()
{
    return userSettings().value(ReadSitemapsKey, true).toBool();
}

void storeReadSitemaps(bool read)
{
    userSettings().setValue(ReadSitemapsKey, read);
}

// A fresh CrawlLimits supplies the fallbacks, 6 at once and 0 for no page limit, so the defaults
// stand in one place, the struct. A value that is not a number becomes 0 through toInt(). Ranges
// are not looked at here: the spin boxes and applyCrawlLimits() deal with them.
CrawlLimits storedCrawlLimits()
{
    QSettings settings = userSettings();
    CrawlLimits limits;
    limits.perSite = settings.value(PerSiteKey, limits.perSite).toInt();
    limits.pagesPerSite = settings.value(PagesPerSiteKey, limits.pagesPerSite).toInt();
    limits.include = settings.value(IncludeUrlsKey).toString();
    limits.exclude = settings.value(ExcludeUrlsKey).toString();
    return limits;
}

// The patterns are stored as one blank-separated text, the same form that applyCrawlLimits()
// splits; nothing is checked on the way in.
void storeCrawlLimits(const CrawlLimits &limits)
{
    QSettings settings = userSettings();
    settings.setValue(PerSiteKey, limits.perSite);
    settings.setValue(PagesPerSiteKey, limits.pagesPerSite);
    settings.setValue(IncludeUrlsKey, limits.include);
    settings.setValue(ExcludeUrlsKey, limits.exclude);
}

// The patterns are parsed into a local object before the settings are touched, so a false return
// leaves the settings as they were. SkipEmptyParts makes doubled blanks harmless: "*.pdf  *.doc"
// gives two patterns, and an empty text gives an empty list. Only the blank separates, which is
// why crawlLimits() turns tabs into blanks first.
bool applyCrawlLimits(const CrawlLimits &limits, Settings &settings, QString *why)
{
    UrlPatterns patterns;
    if (!patterns.set(limits.include.split(u' ', Qt::SkipEmptyParts),
                      limits.exclude.split(u' ', Qt::SkipEmptyParts), why))
        return false;
    settings.setUrlPatterns(std::move(patterns));
    // A value the file holds out of range leaves the setting as it was.
    settings.setPerSiteLimit(limits.perSite);
    // Zero is a value of its own here and means no limit.
    settings.setMaxPagesPerSite(limits.pagesPerSite);
    return true;
}

// Takes the service, the robots.txt switch and the history switch; the crawl limits, the two
// reading boxes and the mail check come afterwards through their set methods. The widgets are
// children of the dialog and are deleted by it, so the member pointers own nothing. There is no
// layout object: the geometry is computed once, from the font and the texts in force now.
SettingsDialog::SettingsDialog(const MetaSearchConfig &config, bool ignoreRobots, bool keepHistory,
                               PageJobFactory newJob, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_newJob(std::move(newJob))
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(texts().buttonCaption[indexOf(Command::Settings)]);
    setFixedSize(Width, Height);
    // The sheet reaches the children by object name, so settingsTitle, testResult, patternProblem,
    // saveSettings and forgetHistoryButton must keep the names given below or they lose their
    // colours.
    setStyleSheet(QString::fromLatin1(StyleSheet));
    // A window does not inherit its parent's font in Qt, so it is copied. This must come before
    // the sizeHint() and adjustSize() calls below, which measure texts with it.
    setFont(parent ? parent->font() : font());

    auto *title = new QLabel(texts().buttonCaption[indexOf(Command::Settings)], this);
    title->setObjectName(QStringLiteral("settingsTitle"));
    // The label covers the band, yet a plain QLabel ignores mouse presses, so they travel on to
    // the dialog and the band can still be dragged.
    title->setGeometry(14, 0, Width - 28, BandHeight);

    auto *caption = new QLabel(texts().serviceCaption, this);
    caption->setGeometry(16, 44, Width - 32, 18);
    m_url = new QLineEdit(config.serviceUrl, this);
    m_url->setObjectName(QStringLiteral("searxUrl"));
    m_url->setPlaceholderText(QStringLiteral("https://searx.example.org/"));
    m_url->setAccessibleName(texts().serviceName);
    // The box runs from x 16 to 360 and the test button from 368 to 444, which leaves 8 between
    // them.
    m_url->setGeometry(16, 66, Width - 32 - 84, 24);
    m_test = new QPushButton(texts().serviceTest, this);
    m_test->setObjectName(QStringLiteral("testService"));
    m_test->setGeometry(Width - 16 - 76, 66, 76, 24);
    m_test->setCursor(Qt::PointingHandCursor);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("testResult"));
    m_result->setGeometry(16, 94, Width - 32, 18);

    auto *note = new QLabel(texts().serviceNote, this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("QLabel { color: #566a88; }"));
    note->setGeometry(16, 114, Width - 32, 36);

    m_only = new QCheckBox(texts().serviceOnly, this);
    m_only->setObjectName(QStringLiteral("searxOnly"));
    m_only->setChecked(config.only);
    m_only->setGeometry(16, 152, Width - 32, 20);
    useSkinCheckBox(m_only);

    m_ignoreRobots = new QCheckBox(texts().ignoreRobots, this);
    m_ignoreRobots->setObjectName(QStringLiteral("ignoreRobotsBox"));
    m_ignoreRobots->setChecked(ignoreRobots);
    m_ignoreRobots->setGeometry(16, RuleY + 10, Width - 32, 20);
    useSkinCheckBox(m_ignoreRobots);
    // Documents and sitemaps side by side, below robots.txt.
    const int half = (Width - 32) / 2;
    m_readDocuments = new QCheckBox(texts().readDocuments, this);
    m_readDocuments->setObjectName(QStringLiteral("readDocumentsBox"));
    // Ticked until setReading() says otherwise, in line with the defaults of the stored values.
    m_readDocuments->setChecked(true);
    // With half = 214 the left box covers x 16 to 222 and the right one 230 to 444.
    m_readDocuments->setGeometry(16, RuleY + 34, half - 8, 20);
    useSkinCheckBox(m_readDocuments);
    m_readSitemaps = new QCheckBox(texts().readSitemaps, this);
    m_readSitemaps->setObjectName(QStringLiteral("readSitemapsBox"));
    m_readSitemaps->setChecked(true);
    m_readSitemaps->setGeometry(16 + half, RuleY + 34, half, 20);
    useSkinCheckBox(m_readSitemaps);

    // The forget button sits at the row's right end, level with the box.
    m_forgetHistory = new QPushButton(texts().forgetHistory, this);
    m_forgetHistory->setObjectName(QStringLiteral("forgetHistoryButton"));
    m_forgetHistory->setCursor(Qt::PointingHandCursor);
    // A longer caption in another language widens the button beyond 112, and it grows to the left
    // because its right edge is fixed. At 112 the history box keeps 460 - 32 - 112 - 12 = 304.
    const int forgetWidth = std::max(m_forgetHistory->sizeHint().width(), 112);
    m_forgetHistory->setGeometry(Width - 16 - forgetWidth, HistoryY - 2, forgetWidth, 24);
    m_keepHistory = new QCheckBox(texts().keepHistory, this);
    m_keepHistory->setObjectName(QStringLiteral("keepHistoryBox"));
    m_keepHistory->setChecked(keepHistory);
    m_keepHistory->setGeometry(16, HistoryY, Width - 32 - forgetWidth - 12, 20);
    useSkinCheckBox(m_keepHistory);

    m_verify = new QCheckBox(texts().verifyDomains, this);
    m_verify->setObjectName(QStringLiteral("verifyBox"));
    // The skin goes on before sizeHint() is read, so that whatever it changes in the box's size is
    // already in the width.
    useSkinCheckBox(m_verify);
    m_verify->setGeometry(16, MailRuleY + 12, m_verify->sizeHint().width(), 20);
    auto *dnsCaption = new QLabel(texts().dnsServerCaption, this);
    dnsCaption->adjustSize();
    // This row is chained: the box takes its natural width, the caption follows it, and the text
    // box gets the rest up to x 444. QRect::right() is left + width - 1, so a box 100 wide at 16
    // has right() = 115 and the caption starts at 131.
    dnsCaption->setGeometry(m_verify->geometry().right() + 16, MailRuleY + 10, dnsCaption->width(),
                            24);
    m_dnsServer = new QLineEdit(this);
    m_dnsServer->setObjectName(QStringLiteral("dnsServer"));
    m_dnsServer->setAccessibleName(texts().dnsServerCaption);
    m_dnsServer->setPlaceholderText(texts().dnsServerPlaceholder);
    const int dnsLeft = dnsCaption->geometry().right() + 8;
    m_dnsServer->setGeometry(dnsLeft, MailRuleY + 10, Width - 16 - dnsLeft, 24);
    auto *perSiteCaption = new QLabel(texts().crawl.perSite, this);
    perSiteCaption->setGeometry(16, CrawlY, 150, 22);
    m_perSite = new QSpinBox(this);
    m_perSite->setObjectName(QStringLiteral("perSiteBox"));
    // QSpinBox clamps setValue() to its range, so the range has to be in place before
    // setCrawlLimits() brings the stored number.
    m_perSite->setRange(Settings::MinPerSite, Settings::MaxPerSite);
    m_perSite->setAccessibleName(texts().crawl.perSite);
    m_perSite->setGeometry(166, CrawlY, 56, 22);
    // Typed, or stepped with the wheel and the arrow keys: the style sheet leaves the
    // spin buttons half drawn.
    m_perSite->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto *pagesCaption = new QLabel(texts().crawl.pagesPerSite, this);
    pagesCaption->setGeometry(236, CrawlY, 124, 22);
    m_pagesPerSite = new QSpinBox(this);
    m_pagesPerSite->setObjectName(QStringLiteral("pagesPerSiteBox"));
    m_pagesPerSite->setRange(0, Settings::MaxPagesPerSite);
    // Qt shows the special text in place of the minimum, so it belongs to the 0 of the range
    // above; another minimum would detach the words from their meaning.
    m_pagesPerSite->setSpecialValueText(texts().crawl.noLimit);
    m_pagesPerSite->setAccessibleName(texts().crawl.pagesPerSite);
    m_pagesPerSite->setGeometry(Width - 16 - 78, CrawlY, 78, 22);
    m_pagesPerSite->setButtonSymbols(QAbstractSpinBox::NoButtons);
    const struct
    {
        // A reference to the member pointer itself, so that the loop below fills m_includeUrls and
        // m_excludeUrls through the table.
        QLineEdit *&edit;
        const char *name;
        const QString &caption;
        int y;
    } patternRows[] = {
        {m_includeUrls, "includeUrlsEdit", texts().crawl.includeUrls, CrawlY + CrawlRow},
        {m_excludeUrls, "excludeUrlsEdit", texts().crawl.excludeUrls, CrawlY + 2 * CrawlRow},
    };
    for (const auto &row : patternRows) {
        auto *caption = new QLabel(row.caption, this);
        caption->setGeometry(16, row.y, 150, 22);
        row.edit = new QLineEdit(this);
        row.edit->setObjectName(QString::fromLatin1(row.name));
        row.edit->setAccessibleName(row.caption);
        row.edit->setPlaceholderText(texts().crawl.patternExample);
        row.edit->setGeometry(166, row.y, Width - 16 - 166, 22);
        // The message goes as soon as the user types. textEdited is not sent for setText(), and
        // that also keeps this handler from running before m_patternProblem is created after the
        // loop.
        connect(row.edit, &QLineEdit::textEdited, this, [this] { m_patternProblem->clear(); });
    }
    m_patternProblem = new QLabel(this);
    m_patternProblem->setObjectName(QStringLiteral("patternProblem"));
    m_patternProblem->setGeometry(16, CrawlY + 3 * CrawlRow - 4, Width - 32, 16);

    m_brave = new BraveSettingsGroup(this);
    m_brave->move(16, BraveRuleY + 10);
    // Ticking the box makes the meta-search service the sole source, so the group is told the
    // opposite value: whether the others are asked.
    connect(m_only, &QCheckBox::toggled, m_brave,
            [this](bool only) { m_brave->setOthersAsked(!only); });

    addLanguageGroup();

    auto *save = new QPushButton(texts().dialogOk, this);
    save->setObjectName(QStringLiteral("saveSettings"));
    save->setGeometry(Width - 16 - 76 - 8 - 76, Height - 16 - 26, 76, 26);
    // Enter in a text box presses Save, and so runs the checks below.
    save->setDefault(true);
    auto *cancel = new QPushButton(texts().dialogCancel, this);
    cancel->setObjectName(QStringLiteral("cancelSettings"));
    cancel->setGeometry(Width - 16 - 76, Height - 16 - 26, 76, 26);
    for (QPushButton *button : {save, cancel})
        button->setCursor(Qt::PointingHandCursor);

    connect(m_test, &QPushButton::clicked, this, &SettingsDialog::testService);
    // Signal to signal: the dialog deletes nothing. The owner calls historyForgotten() when the
    // history is gone.
    connect(m_forgetHistory, &QPushButton::clicked, this, &SettingsDialog::forgetHistoryClicked);
    // The two checks run in order and the first failure returns before accept(). Since the
    // accepted signal is what stores the language, a refused entry stores nothing either.
    connect(save, &QPushButton::clicked, this, [this] {
        const QString server = m_dnsServer->text().trimmed();
        // An empty server is allowed; a text is refused when dnsServerSpec() makes nothing of it.
        // The message borrows the result line of the service test.
        if (!server.isEmpty() && !dnsServerSpec(server)) {
            showTestResult(texts().dnsServerBad, false);
            m_dnsServer->setFocus();
            return;
        }
        // A pattern that is none is told here, and the dialog stays.
        QString why;
        // The patterns are tried on a throwaway object with the same split as applyCrawlLimits(),
        // so a text that passes here is read the same way when it is applied.
        if (!UrlPatterns().set(crawlLimits().include.split(u' ', Qt::SkipEmptyParts),
                               crawlLimits().exclude.split(u' ', Qt::SkipEmptyParts), &why)) {
            m_patternProblem->setText(asSentence(why));
            return;
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A test still under way ends with the dialog, because the unique_ptr deletes its job.
SettingsDialog::~SettingsDialog() = default;

// Numbers outside a spin box's range are clamped to the nearest end, so crawlLimits() may return
// another number than was set.
void SettingsDialog::setCrawlLimits(const CrawlLimits &limits)
{
    m_perSite->setValue(limits.perSite);
    m_pagesPerSite->setValue(limits.pagesPerSite);
    m_includeUrls->setText(limits.include);
    m_excludeUrls->setText(limits.exclude);
}

// simplified() trims the ends and turns each run of white space, tabs included, into one blank, so
// " *.pdf \t *.doc " comes back as "*.pdf *.doc".
CrawlLimits SettingsDialog::crawlLimits() const
{
    return {m_perSite->value(), m_pagesPerSite->value(), m_includeUrls->text().simplified(),
            m_excludeUrls->text().simplified()};
}

MetaSearchConfig SettingsDialog::config() const
{
    return {m_url->text().trimmed(), m_only->isChecked()};
}

bool SettingsDialog::ignoreRobots() const
{
    return m_ignoreRobots->isChecked();
}

void SettingsDialog::setReading(bool documents, bool sitemaps)
{
    m_readDocuments->setChecked(documents);
    m_readSitemaps->setChecked(sitemaps);
}

bool SettingsDialog::readDocuments() const
{
    return m_readDocuments->isChecked();
}

bool SettingsDialog::readSitemaps() const
{
    return m_readSitemaps->isChecked();
}

bool SettingsDialog::keepHistory() const
{
    return m_keepHistory->isChecked();
}

// The whole configuration is kept, not just the two shown fields, so that mailCheck() can give the
// others back unchanged.
void SettingsDialog::setMailCheck(const MailCheckConfig &config)
{
    m_mailCheck = config;
    m_verify->setChecked(config.verify);
    m_dnsServer->setText(config.dnsServer);
}

MailCheckConfig SettingsDialog::mailCheck() const
{
    // Starts from the copy that setMailCheck() left, then overwrites what has a widget here.
    MailCheckConfig config = m_mailCheck;
    config.verify = m_verify->isChecked();
    config.dnsServer = m_dnsServer->text().trimmed();
    return config;
}

LanguageChoice SettingsDialog::languageChoice() const
{
    // The choice is read from the item's data and not from its position, so the items can be
    // reordered freely.
    return LanguageChoice(m_language->currentData().toInt());
}

// Called from the constructor once the font is set, since the widths here are measured from the
// texts.
void SettingsDialog::addLanguageGroup()
{
    auto *caption = new QLabel(texts().languageCaption, this);
    caption->adjustSize();
    caption->setGeometry(16, LanguageY, caption->width(), 24);
    m_language = new ChevronCombo(this);
    m_language->setObjectName(QStringLiteral("languageChoice"));
    m_language->setAccessibleName(texts().languageCaption);
    m_language->setCursor(Qt::PointingHandCursor);
    // The arrow image is none because ChevronCombo draws its own, and the 20 pixel drop-down
    // leaves the room for it.
    m_language->setStyleSheet(
        QStringLiteral("QComboBox { background: #fafafa; color: #0f0f0f; border: 1px solid #b5c3d5;"
                       " border-radius: 3px; padding: 2px 8px; }"
                       "QComboBox:focus { border-color: #2f6fed; }"
                       "QComboBox::drop-down { border: none; width: 20px; }"
                       "QComboBox::down-arrow { image: none; }"
                       "QComboBox QAbstractItemView { background: #ffffff; color: #0f0f0f;"
                       " selection-background-color: #3d6fb6; selection-color: #ffffff; }"));
    // Each language named in itself; following the system in the window's own.
    m_language->addItem(texts().languageSystem, int(LanguageChoice::System));
    m_language->addItem(QStringLiteral("中文"), int(LanguageChoice::Chinese));
    m_language->addItem(QStringLiteral("English"), int(LanguageChoice::English));
    // findData() compares the stored number with the data of the items; without a match it gives
    // -1 and the box shows no choice.
    m_language->setCurrentIndex(m_language->findData(int(storedLanguageChoice())));
    // With a caption 60 wide, right() is 75, the box starts at 84 and at its least width of 132
    // ends at 216; the note then gets x 226 to 444.
    const int left = caption->geometry().right() + 9;
    const int width = std::max(m_language->sizeHint().width(), 132);
    m_language->setGeometry(left, LanguageY, width, 24);
    auto *note = new QLabel(texts().languageNote, this);
    note->setObjectName(QStringLiteral("languageNote"));
    note->setStyleSheet(QStringLiteral("QLabel { color: #566a88; }"));
    note->setGeometry(left + width + 10, LanguageY, Width - 16 - (left + width + 10), 24);
    // Cancel sends rejected instead, so an abandoned choice is not stored.
    connect(this, &QDialog::accepted, this, [this] { storeLanguageChoice(languageChoice()); });
}

void SettingsDialog::historyForgotten()
{
    // Nothing here enables it again, so the button stays grey for the life of this dialog.
    m_forgetHistory->setEnabled(false);
}

// Returns an empty text for a usable service, otherwise the reason. The order matters: 403 and 429
// are looked at before failed(), so they get their own explanation whatever failed() says of them.
// After that come an answer that is not JSON and, last, a JSON answer without results.
QString SettingsDialog::verdict(const FetchOutcome &outcome, const QByteArray &page)
{
    if (outcome.httpStatus == 403)
        return refusalReason(Refusal::JsonDisabled);
    if (outcome.httpStatus == 429)
        return refusalReason(Refusal::TooManyRequests);
    if (outcome.failed())
        return failureReason(outcome);
    const MetaSearchAnswer answer = readMetaSearchAnswer(page);
    if (!answer.json)
        return refusalReason(Refusal::NotJson);
    if (answer.urls.isEmpty())
        return texts().serviceNoResults;
    return {};
}

// Checks the address, obtains a job, then waits for its finished signal; the window stays usable
// meanwhile. Each early return leaves its reason in the result line and the button enabled.
void SettingsDialog::testService()
{
    const QString service = m_url->text().trimmed();
    if (!isUsableServiceUrl(service)) {
        showTestResult(texts().serviceNeedsScheme, false);
        return;
    }
    // The factory may be empty or may return no job; both end in the same message.
    m_testJob = m_newJob ? m_newJob() : nullptr;
    if (!m_testJob) {
        showTestResult(texts().serviceNoFetcher, false);
        return;
    }
    // While a job runs the button is off, because another click would assign m_testJob anew and
    // delete the running job.
    m_test->setEnabled(false);
    showTestResult(texts().serviceTesting, true);
    PageJob *job = m_testJob.get();
    // Connected before start(), so that a job which finishes at once is still heard. The raw
    // pointer is captured for the outcome, which must be read before the job is let go at the end.
    connect(job, &PageJob::finished, this, [this, job](const QByteArray &page) {
        const QString bad = verdict(job->outcome(), page);
        const int results = readMetaSearchAnswer(page).urls.size();
        m_test->setEnabled(true);
        if (bad.isEmpty())
            showTestResult(texts().serviceGood.arg(results), true);
        else
            showTestResult(texts().serviceUnusable.arg(bad), false);
        // Let go after the handler: the job is the sender.
        m_testJob.release()->deleteLater();
    });
    fetch::Request request;
    // One ordinary search for the word email, built by the same kind of request that the verdict
    // expects an answer to.
    request.url = metaSearchUrl(service, QStringLiteral("email"), 1, {});
    job->start(request);
}

void SettingsDialog::showTestResult(const QString &text, bool good)
{
    // Style sheet rules that select on a property are not evaluated again when the property
    // changes. Taking the style off and putting it back forces that; without it the text would
    // keep the colour of the previous result.
    m_result->setProperty("good", good);
    m_result->setText(text);
    m_result->style()->unpolish(m_result);
    m_result->style()->polish(m_result);
}

void SettingsDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 pixel pen is centred on its path, so the half pixel inset puts the frame on whole
    // pixels: from 0.5 to 459.5 across a width of 460.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Painted from the ground up: body, band, rules, and the frame last so that neither body nor
    // band covers it.
    p.fillRect(rect(), QColor(0xE6EBF2));
    QLinearGradient band(0, 0, 0, BandHeight);
    band.setColorAt(0, QColor(0x0B1B34));
    band.setColorAt(1, QColor(0x17385F));
    p.fillRect(QRectF(0, 0, width(), BandHeight), band);
    p.fillRect(QRectF(16, RuleY, width() - 32, 1), QColor(0xC7D2E0));
    p.fillRect(QRectF(16, MailRuleY, width() - 32, 1), QColor(0xC7D2E0));
    p.fillRect(QRectF(16, BraveRuleY, width() - 32, 1), QColor(0xC7D2E0));
    p.fillRect(QRectF(16, LanguageRuleY, width() - 32, 1), QColor(0xC7D2E0));
    p.setPen(QPen(QColor(0x10264A), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void SettingsDialog::mousePressEvent(QMouseEvent *event)
{
    // The band moves the dialog, as the main window's does.
    if (event->button() == Qt::LeftButton && event->position().y() < BandHeight && windowHandle()) {
        // The window system takes over the drag from here, so the press is not passed on. The
        // native window exists once the dialog has been shown, hence the windowHandle() test.
        windowHandle()->startSystemMove();
        return;
    }
    QDialog::mousePressEvent(event);
}

} // namespace trawl::ui
