// The window's two languages: how a start resolves the user's choice, the choice in the advanced
// settings, the English of every text, and every painted caption inside its place in the
// language of the run (the locale of the run decides, as it does for users).

#include "mailtrawl/ui/language.h"
#include "mailtrawl/ui/layout.h"
#include "mailtrawl/ui/settingsdialog.h"
#include "mailtrawl/ui/skin.h"
#include "mailtrawl/ui/uitexts.h"

#include "ui/windowfixture.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

using trawl::test::WindowFixture;
using trawl::ui::LanguageChoice;
using trawl::ui::texts;
using trawl::ui::UiTexts;

// Qt Test cases that follow a language choice from the settings store and the locale to the texts
// on screen. initTestCase() must run first: it moves the data and configuration folders into a
// temporary directory, then installs the translators, with MissedTexts behind the program's own.
// The tests then read the shared texts() table and pick their expectations by m_language, so a
// single run covers one language only. Tests that store a choice put System back through a scope
// guard, since the store is shared by the whole run. The caption and hint tests measure real font
// metrics rather than fixed widths.
Q_DECLARE_METATYPE(LanguageChoice)

namespace {

// One character from any of the three ranges is enough: CJK punctuation, ideographs, or full-width
// forms. An English text that kept a full-width comma or a "。" (U+3002) therefore counts as
// Chinese even without an ideograph.
bool hasChinese(const QString &text)
{
    // Static, so the pattern is compiled once, although this runs for every text checked. The
    // \x{...} escapes are for the regular expression, hence the doubled backslashes.
    static const QRegularExpression han(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}"
                                                       "\\x{FF00}-\\x{FFEF}]"));
    return text.contains(han);
}

// The window's texts that a user reads: captions, hints, names and messages.
QStringList windowTexts()
{
    // The single members are listed by hand, so a text added to UiTexts is checked for leftover
    // Chinese only once it is added here too. The array members are copied whole below.
    const UiTexts &t = texts();
    QStringList all = {t.defaultHint,
                       t.tabKeyword,
                       t.tabCrawl,
                       t.captionKeyword,
                       t.captionExtra,
                       t.captionLanguage,
                       t.captionCountry,
                       t.captionStartUrl,
                       t.captionStaySite,
                       t.tabBasic,
                       t.tabFilter,
                       t.captionTimeout,
                       t.captionDepth,
                       t.captionParallel,
                       t.listPending,
                       t.listVisited,
                       t.listAddresses,
                       t.hintKeyword,
                       t.hintExtra,
                       t.hintCrawlTab,
                       t.hintStartUrl,
                       t.hintStaySiteCaption,
                       t.hintStaySiteBox,
                       t.hintBasicTab,
                       t.hintFilterTab,
                       t.hintTimeoutCaption,
                       t.hintTimeoutMarks,
                       t.hintDepth,
                       t.hintParallelCaption,
                       t.hintParallelMarks,
                       t.nameDragBand,
                       t.nameBusy,
                       t.nameStatus,
                       t.saveFailed,
                       t.exitQuestion,
                       t.alreadyRunning,
                       t.splashTagline,
                       t.splashFeatures,
                       t.serviceCaption,
                       t.serviceNote,
                       t.serviceOnly,
                       t.ignoreRobots,
                       t.readDocuments,
                       t.readSitemaps,
                       t.keepHistory,
                       t.forgetHistory,
                       t.dialogOk,
                       t.dialogCancel,
                       t.languageCaption,
                       t.languageSystem,
                       t.languageNote};
    // Loops over pointers to the members, so the arrays themselves are not copied into the
    // initializer list.
    for (const auto *row : {&t.captionFilter, &t.hintFilter})
        all << QStringList(row->begin(), row->end());
    all << QStringList(t.counterCaption.begin(), t.counterCaption.end());
    for (const auto *row : {&t.buttonCaption, &t.buttonHint}) {
        // A command without a caption or a hint has an empty entry here; it is left out, as there
        // is nothing to read.
        for (const QString &text : *row) {
            if (!text.isEmpty())
                all << text;
        }
    }
    return all;
}

// The captions the artwork paints, as the table of texts has them.
QStringList paintedTexts()
{
    using trawl::ui::Command;
    using trawl::ui::indexOf;
    const UiTexts &t = texts();
    QStringList all = {t.tabKeyword,      t.tabCrawl,       t.captionKeyword,  t.captionExtra,
                       t.captionLanguage, t.captionCountry, t.captionStartUrl, t.captionStaySite,
                       t.tabBasic,        t.tabFilter,      t.captionTimeout,  t.captionDepth,
                       t.captionParallel, t.listPending,    t.listVisited,     t.listAddresses};
    all << QStringList(t.captionFilter.begin(), t.captionFilter.end());
    all << QStringList(t.counterCaption.begin(), t.counterCaption.end());
    // Only these commands are expected to have a painted caption. paintedCaptionsFitTheirPlaces()
    // demands that each text returned here is found among the painted ones, so a command whose
    // caption is not painted would fail there.
    for (const Command command : {Command::MailSearch, Command::Website, Command::MailUs,
                                  Command::Help, Command::Settings, Command::Exit, Command::Start,
                                  Command::Continue, Command::Clear, Command::Save, Command::Stop})
        all << t.buttonCaption[indexOf(command)];
    return all;
}

// Queried only when no translation installed after it had an answer: writes down the window's
// texts that English lacks.
class MissedTexts final : public QTranslator
{
public:
    // Qt asks the translator installed last first and goes on to the next while the answer is a
    // null string. Returning a null string here leaves the source text on screen, so recording a
    // miss does not change what the window shows.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // Lookups in other contexts, such as Qt's own "QPlatformTheme", pass through unrecorded.
        if (qstrcmp(context, "UiTexts") == 0)
            missed << QString::fromUtf8(source);
        return {};
    }
    // A QTranslator with no file loaded calls itself empty. This one has no file but answers in
    // translate(), so it must say otherwise to be installed as a working translator.
    bool isEmpty() const override { return false; }

    // Mutable because translate() is const. It grows over the whole run and is not cleared between
    // tests.
    mutable QStringList missed;
};

} // namespace

// Qt Test runs the slots in the order they are declared, each _data slot feeding the test of the
// same name. The test of the run's locale comes before the ones that store a choice, because it
// needs an empty store.
class TestUiLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theLocaleOfTheRunChoosesTheLanguage();
    void aChoiceResolvesUnderALocale_data();
    void aChoiceResolvesUnderALocale();
    void theChoiceIsKeptBesideTheAdvancedSettings();
    void everyTranslationIsThere();
    void everyWindowTextHasItsEnglish();
    void windowTextsSpeakTheLanguageOfTheRun();
    void engineMessagesBeginASentence_data();
    void engineMessagesBeginASentence();
    void aLongerCaptionGivesWay();
    void paintedCaptionsFitTheirPlaces();
    void hintsFitTheHintLine();
    void settingsOfferTheLanguageForTheNextStart();

private:
    // Holds the data folder and, below it, the configuration folder; both are deleted with the
    // test object.
    QTemporaryDir m_data;
    // "zh" or "en", set once in initTestCase(); the tests branch on it.
    QString m_language;
    // The application keeps only a pointer to it, so it has to live as long as texts are looked
    // up; as a member it lasts for all the tests.
    MissedTexts m_missed;
};

void TestUiLanguage::initTestCase()
{
    QVERIFY(m_data.isValid());
    // Both variables are set before anything reads a setting: QSettings works out its folders on
    // first use and keeps them, so a later change would leave the tests working on the user's own
    // configuration.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_data.filePath(QStringLiteral("config"))));
    // Before the program's own, so that it hears only of texts the translation lacks.
    QCoreApplication::installTranslator(&m_missed);
    m_language = trawl::test::startWindowLanguage();
}

void TestUiLanguage::theLocaleOfTheRunChoosesTheLanguage()
{
    // Nothing stored: the locale decides.
    const bool chineseLocale = QLocale::system().language() == QLocale::Chinese;
    // Only the language of the locale counts, not its script or territory, so a run under zh_TW
    // expects Chinese as one under zh_CN does.
    QCOMPARE(trawl::ui::windowSpeaksEnglish(), !chineseLocale);
    QCOMPARE(m_language, chineseLocale ? QStringLiteral("zh") : QStringLiteral("en"));
}

void TestUiLanguage::aChoiceResolvesUnderALocale_data()
{
    QTest::addColumn<LanguageChoice>("choice");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("english");
    // The locales are given by name instead of taken from the system, so these rows give the same
    // result on any machine.
    QTest::newRow("system, mainland Chinese") << LanguageChoice::System << "zh_CN" << false;
    QTest::newRow("system, traditional Chinese") << LanguageChoice::System << "zh_TW" << false;
    QTest::newRow("system, English") << LanguageChoice::System << "en_GB" << true;
    QTest::newRow("system, German") << LanguageChoice::System << "de_DE" << true;
    // The C locale names no human language; not being Chinese, it gets English, as German does.
    QTest::newRow("system, C") << LanguageChoice::System << "C" << true;
    // An explicit choice wins over the locale, tested in both directions.
    QTest::newRow("Chinese under English") << LanguageChoice::Chinese << "en_US" << false;
    QTest::newRow("English under Chinese") << LanguageChoice::English << "zh_CN" << true;
}

void TestUiLanguage::aChoiceResolvesUnderALocale()
{
    QFETCH(LanguageChoice, choice);
    QFETCH(QString, locale);
    QFETCH(bool, english);
    QCOMPARE(trawl::ui::englishFor(choice, QLocale(locale)), english);
}

void TestUiLanguage::theChoiceIsKeptBesideTheAdvancedSettings()
{
    // A failing QCOMPARE or QVERIFY returns from the function at once; the guard still puts System
    // back then, so that one failure does not spill into later tests.
    const auto restore =
        qScopeGuard([] { trawl::ui::storeLanguageChoice(LanguageChoice::System); });
    QCOMPARE(trawl::ui::storedLanguageChoice(), LanguageChoice::System);
    // Written before the language, so that the check for history/keep below also shows that
    // storing a language leaves the other settings in the file.
    trawl::ui::storeKeepHistory(true);
    // System comes last on purpose: the file is then expected to hold the word "system", which
    // shows that this choice is written out and not merely left absent.
    for (const LanguageChoice choice :
         {LanguageChoice::English, LanguageChoice::Chinese, LanguageChoice::System}) {
        trawl::ui::storeLanguageChoice(choice);
        QCOMPARE(trawl::ui::storedLanguageChoice(), choice);
    }
    // One file with the history's switch, in the user's configuration; an unknown value
    // follows the system.
    QSettings file(QSettings::IniFormat, QSettings::UserScope,
                   QStringLiteral("io.github.trawlmark.Trawlmark"), QStringLiteral("mailtrawl"));
    // Makes sure the file lies in the temporary folder before the test writes a value into it.
    QVERIFY(file.fileName().startsWith(m_data.filePath(QStringLiteral("config"))));
    QVERIFY(file.contains(QStringLiteral("history/keep")));
    QCOMPARE(file.value(QStringLiteral("window/language")).toString(), QStringLiteral("system"));
    file.setValue(QStringLiteral("window/language"), QStringLiteral("fr"));
    // Writes "fr" to disk before the choice is read back. As locals are destroyed in reverse
    // order, this QSettings object is gone before the guard stores System, so "fr" cannot
    // overwrite it.
    file.sync();
    QCOMPARE(trawl::ui::storedLanguageChoice(), LanguageChoice::System);
}

// Reads the translation source file as a stream. A context's name comes before its messages, and a
// message's source before its translation, so the variables below always hold the context and
// source that belong to the translation being checked.
void TestUiLanguage::everyTranslationIsThere()
{
    QFile ts(QStringLiteral(TRAWL_TRANSLATIONS));
    QVERIFY(ts.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&ts);
    QString context, source;
    bool numerus = false;
    int messages = 0;
    // Matches the numbered places of arg(): "%1 of %2" counts two. The count's own place, %n, has
    // no digit and is compared separately.
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"message") {
            // Set anew at each message, so a plural message does not make the next one look
            // plural.
            numerus = xml.attributes().value(QStringLiteral("numerus")) == u"yes";
        } else if (xml.name() == u"translation") {
            // A finished translation carries no type attribute; one marked "unfinished", for
            // example, does and fails below.
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            const QString where = context + QStringLiteral(": ") + source;
            // A count's text has a form for one and one for more, each complete.
            QStringList forms;
            if (numerus) {
                // Steps through the child elements of the translation and stops at its end tag,
                // leaving the reader in place for the next message.
                while (xml.readNextStartElement())
                    forms << xml.readElementText();
                QCOMPARE(forms.size(), 2);
            } else {
                forms << xml.readElementText();
            }
            ++messages;
            QVERIFY2(type.isEmpty(), qPrintable(where + QStringLiteral(" is ") + type));
            for (const QString &english : std::as_const(forms)) {
                QVERIFY2(!english.trimmed().isEmpty(), qPrintable(where));
                QVERIFY2(!hasChinese(english), qPrintable(where + QStringLiteral(" → ") + english));
                // The same arguments, so that arg() fills them in either language.
                QCOMPARE(english.count(placeholder), source.count(placeholder));
                QCOMPARE(english.contains(QStringLiteral("%n")),
                         source.contains(QStringLiteral("%n")));
            }
        }
    }
    // The loop also ends on malformed XML, since atEnd() is true after an error; without this
    // check a file broken halfway would pass on its first half.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Keeps the test from passing on a file in which few or no messages were found, where the
    // checks above would hardly have run.
    QVERIFY(messages > 200);
}

void TestUiLanguage::everyWindowTextHasItsEnglish()
{
    if (m_language != u"en")
        QSKIP("the Chinese texts are the source");
    // The whole table is read at once, and every selector entry named.
    texts();
    for (const QStringList *entries :
         {&trawl::Session::languageEntries(), &trawl::Session::countryEntries()}) {
        for (const QString &entry : *entries)
            QVERIFY2(!hasChinese(trawl::ui::selectorEntry(entry)), qPrintable(entry));
    }
    // Includes misses from lookups made by earlier tests, as the list spans the run. On failure it
    // prints the missing source texts one per line.
    QVERIFY2(m_missed.missed.isEmpty(), qPrintable(m_missed.missed.join(u'\n')));
}

void TestUiLanguage::windowTextsSpeakTheLanguageOfTheRun()
{
    const QStringList all = windowTexts();
    if (m_language == u"en") {
        for (const QString &text : all)
            QVERIFY2(!hasChinese(text), qPrintable(text));
        QCOMPARE(trawl::Messages::tr("请输入真实网址以便搜索！"),
                 QStringLiteral("Enter a real web address to search!"));
        // "Cancel" is Qt's own source text, so an English run must get it back unchanged.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    } else {
        // The texts as the system has them.
        QCOMPARE(texts().tabKeyword, QStringLiteral("全自动关键字智能搜索"));
        QCOMPARE(texts().counterCaption[8], QStringLiteral("本次搜索总计耗用时间："));
        QCOMPARE(trawl::Messages::tr("请输入真实网址以便搜索！"),
                 QStringLiteral("请输入真实网址以便搜索！"));
        // Qt's own buttons too, where Qt's translations are installed.
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                               QStringLiteral("/qtbase_zh_CN.qm")))
            QSKIP("Qt's Chinese translations are not installed");
        // Without a Chinese answer translate() returns the source "Cancel", so finding Chinese
        // here proves that Qt's own translation was loaded as well.
        QVERIFY(hasChinese(QCoreApplication::translate("QPlatformTheme", "Cancel")));
    }
}

void TestUiLanguage::engineMessagesBeginASentence_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // Only the first letter changes; the capitals of "URL" further on stay as they are.
    QTest::newRow("English in lower case") << "cannot open the start URL"
                                           << "Cannot open the start URL";
    QTest::newRow("already a sentence") << "Search Completed."
                                        << "Search Completed.";
    QTest::newRow("Chinese") << "请输入真实网址以便搜索！"
                             << "请输入真实网址以便搜索！";
    // A digit has no upper case, so the text passes unchanged.
    QTest::newRow("a digit") << "3 sites"
                             << "3 sites";
    // There is no first letter to raise, and the empty text must come back empty.
    QTest::newRow("empty") << ""
                           << "";
}

void TestUiLanguage::engineMessagesBeginASentence()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(trawl::ui::asSentence(message), shown);
}

void TestUiLanguage::aLongerCaptionGivesWay()
{
    using trawl::ui::skin::fitCaption;
    using trawl::ui::skin::MinCaptionPixels;
    const QString caption = QStringLiteral("Only names containing:");
    // Measures the caption in the font that fitCaption() itself picks, in a place 1000 wide so
    // that width is no limit. The places below are built from these widths, so the test does not
    // depend on which fonts are installed.
    const auto widthAt = [&caption](int pixels) {
        return QFontMetricsF(fitCaption(caption, QRectF(0, 0, 1000, 20), pixels).font)
            .horizontalAdvance(caption);
    };
    // Room enough: the size asked for, one line.
    auto fitted = fitCaption(caption, QRectF(0, 0, widthAt(12), 17), 12);
    QCOMPARE(fitted.font.pixelSize(), 12);
    QCOMPARE(fitted.lines, QStringList{caption});
    // The size asked for is reported beside the font actually chosen; comparing the two tells
    // whether a caption had to shrink.
    QCOMPARE(fitted.designPixels, 12);
    // A pixel short: the largest size that fits.
    fitted = fitCaption(caption, QRectF(0, 0, widthAt(12) - 1, 17), 12);
    QVERIFY(fitted.font.pixelSize() < 12 && fitted.font.pixelSize() >= MinCaptionPixels);
    QVERIFY(QFontMetricsF(fitted.font).horizontalAdvance(caption) <= widthAt(12) - 1);
    QCOMPARE(fitted.lines.size(), 1);
    // Shorter than the smallest size allows, in a place tall enough: two lines at the blank
    // nearest the middle.
    const qreal half = widthAt(12) * 0.6;
    // At 0.6 of the width, one line would need about 0.6 × 12 = 7.2 pixels. The caption has 22
    // characters with blanks at positions 4 and 10; 10 is nearer the middle, so it breaks into
    // "Only names" and "containing:".
    fitted = fitCaption(caption, QRectF(0, 0, half, 40), 12);
    QCOMPARE(fitted.lines,
             (QStringList{QStringLiteral("Only names"), QStringLiteral("containing:")}));
    QVERIFY(QFontMetricsF(fitted.font).lineSpacing() * 2 <= 40);
    // Too low for two lines, or without a blank: the smallest size, on one line (which the
    // check of the painted captions reports).
    for (const auto &[text, height] :
         {std::pair{caption, 17}, std::pair{QStringLiteral("Onenamecontaining"), 40}}) {
        // In a place 20 wide, the first pair has blanks but is only 17 high, and the second is 40
        // high but has no blank to break at. Neither is cut: the whole text comes back, too wide
        // for its place.
        fitted = fitCaption(text, QRectF(0, 0, 20, height), 12);
        QCOMPARE(fitted.font.pixelSize(), MinCaptionPixels);
        QCOMPARE(fitted.lines, QStringList{text});
    }
}

void TestUiLanguage::paintedCaptionsFitTheirPlaces()
{
    const QList<trawl::ui::skin::PaintedCaption> captions = trawl::ui::skin::paintedCaptions();
    // Each caption of the table goes through the fitting (and so through this check).
    for (const QString &text : paintedTexts()) {
        // Compared by text, so a caption painted without going through the table of texts, or
        // missing from the artwork, shows up here by name.
        const bool painted = std::any_of(captions.begin(), captions.end(),
                                         [&](const auto &c) { return c.text == text; });
        QVERIFY2(painted, qPrintable(text));
    }
    for (const auto &caption : captions) {
        const QFontMetricsF metrics(caption.font);
        const QString what = QStringLiteral("%1 in %2x%3 at %4 px")
                                 .arg(caption.text)
                                 .arg(caption.rect.width())
                                 .arg(caption.rect.height())
                                 .arg(caption.font.pixelSize());
        QVERIFY2(caption.font.pixelSize() >= trawl::ui::skin::MinCaptionPixels, qPrintable(what));
        // Joining the lines with blanks must give the caption back: a break may replace one blank
        // but not lose or cut a word.
        QVERIFY2(caption.lines.join(u' ') == caption.text, qPrintable(what));
        for (const QString &line : caption.lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= caption.rect.width(), qPrintable(what));
        // A single line needs only its ascent and descent; with several lines each is counted with
        // its line spacing, as the gap between them takes room too.
        const qreal height = caption.lines.size() == 1
                                 ? metrics.height()
                                 : metrics.lineSpacing() * caption.lines.size();
        QVERIFY2(height <= caption.rect.height(), qPrintable(what));
        // The Chinese artwork is drawn at its own sizes; only a longer translation gives way.
        if (m_language == u"zh")
            QVERIFY2(caption.font.pixelSize() == caption.designPixels && caption.lines.size() == 1,
                     qPrintable(what));
    }
}

void TestUiLanguage::hintsFitTheHintLine()
{
    WindowFixture f;
    // The font is taken from the label of a real window, so the widths are those the user gets.
    const QFontMetrics metrics(f.find<QLabel>(QStringLiteral("hintLine"))->font());
    namespace layout = trawl::ui::layout;
    // From the left edge of the hint line to the right edge of the status bar, with 4 pixels kept
    // free at the end.
    const int room = layout::statusBar.right() - layout::hintLine.left() - 4;
    const UiTexts &t = texts();
    QStringList hints = {
        t.defaultHint,         t.hintKeyword,         t.hintExtra,         t.hintCrawlTab,
        t.hintStartUrl,        t.hintStaySiteCaption, t.hintStaySiteBox,   t.hintBasicTab,
        t.hintFilterTab,       t.hintTimeoutCaption,  t.hintTimeoutMarks,  t.hintDepth,
        t.hintParallelCaption, t.hintParallelMarks,   t.mailProgramFailed, t.helpFailed};
    hints << QStringList(t.hintFilter.begin(), t.hintFilter.end());
    for (const QString &hint : t.buttonHint) {
        if (!hint.isEmpty())
            hints << hint;
    }
    for (const QString &hint : hints)
        QVERIFY2(metrics.horizontalAdvance(hint) <= room,
                 qPrintable(QStringLiteral("%1 (%2 > %3)")
                                .arg(hint)
                                .arg(metrics.horizontalAdvance(hint))
                                .arg(room)));
}

void TestUiLanguage::settingsOfferTheLanguageForTheNextStart()
{
    const auto restore =
        qScopeGuard([] { trawl::ui::storeLanguageChoice(LanguageChoice::System); });
    // Sets the starting point explicitly, because the first dialog is expected to open on the
    // system entry.
    trawl::ui::storeLanguageChoice(LanguageChoice::System);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // A copy taken before any choice is made, compared again after English has been stored.
    const QString caption = texts().tabKeyword;

    // Opens a fresh dialog and returns its language box, or null if either is not found, so
    // callers check the result first. A box from an earlier call belongs to a dialog that has
    // closed and must not be used again.
    const auto open = [&f]() -> QComboBox * {
        QDialog *dialog = trawl::test::openSettings(f);
        return dialog ? dialog->findChild<QComboBox *>(QStringLiteral("languageChoice")) : nullptr;
    };
    QComboBox *choice = open();
    QVERIFY(choice);
    auto *dialog = qobject_cast<QDialog *>(choice->window());
    // The order of the entries is relied on below: 0 is the system's language, 1 Chinese, 2
    // English.
    QCOMPARE(choice->count(), 3);
    QCOMPARE(choice->itemText(0), texts().languageSystem);
    // Each language named in itself, in either language.
    QCOMPARE(choice->itemText(1), QStringLiteral("中文"));
    QCOMPARE(choice->itemText(2), QStringLiteral("English"));
    QCOMPARE(choice->currentIndex(), 0);
    // The dialog says when the choice takes effect, whole and beside the choice.
    auto *note = dialog->findChild<QLabel *>(QStringLiteral("languageNote"));
    QVERIFY(note);
    QCOMPARE(note->text(), texts().languageNote);
    QVERIFY(dialog->rect().contains(note->geometry()));
    QVERIFY(dialog->rect().contains(choice->geometry()));
    QVERIFY(!note->geometry().intersects(choice->geometry()));
    QVERIFY2(note->fontMetrics().horizontalAdvance(note->text()) <= note->width(),
             qPrintable(note->text()));

    // Cancel keeps what was stored.
    choice->setCurrentIndex(2);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancelSettings")),
                      Qt::LeftButton);
    // Waits until the dialog is really gone, so that the next open() cannot find the old one.
    QTRY_VERIFY(!f.find<QDialog>(QStringLiteral("SettingsDialog")));
    QCOMPARE(trawl::ui::storedLanguageChoice(), LanguageChoice::System);

    // OK stores it, for the next start: this window keeps its language.
    choice = open();
    QVERIFY(choice);
    choice->setCurrentIndex(2);
    dialog = qobject_cast<QDialog *>(choice->window());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("saveSettings")),
                      Qt::LeftButton);
    QTRY_VERIFY(!f.find<QDialog>(QStringLiteral("SettingsDialog")));
    QCOMPARE(trawl::ui::storedLanguageChoice(), LanguageChoice::English);
    QCOMPARE(texts().tabKeyword, caption);

    choice = open();
    QVERIFY(choice);
    // The box opens on the stored choice, English, and not on the system entry it showed at first.
    QCOMPARE(choice->currentIndex(), 2);
    choice->setCurrentIndex(1);
    dialog = qobject_cast<QDialog *>(choice->window());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("saveSettings")),
                      Qt::LeftButton);
    QTRY_VERIFY(!f.find<QDialog>(QStringLiteral("SettingsDialog")));
    QCOMPARE(trawl::ui::storedLanguageChoice(), LanguageChoice::Chinese);
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUiLanguage)
#include "test_uilanguage.moc"
