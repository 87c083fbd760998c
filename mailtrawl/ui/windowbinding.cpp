// The window over the session: inputs write the settings, the settings and counters come
// back onto the screen (at most once a frame while a search runs), and the search's start and
// end switch the window's state.

#include "mailtrawl/ui/mainwindow.h"

#include "mailtrawl/commands/session.h"
#include "mailtrawl/ui/uitexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <span>

namespace trawl::ui {

using layout::Selector;

namespace {

// A URL typed or pasted after the prefilled "http://" replaces it: "http://https://a.example"
// is "https://a.example", whatever the scheme typed.
QString withoutPrefill(const QString &text)
{
    static const QString prefill = QStringLiteral("http://");
    if (!text.startsWith(prefill, Qt::CaseInsensitive))
        return text;
    const QStringView rest = QStringView(text).mid(prefill.size());
    const qsizetype colon = rest.indexOf(QStringLiteral("://"));
    if (colon <= 0)
        return text;
    for (const QChar c : rest.first(colon)) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'+' && c != u'-' && c != u'.')
            return text;
    }
    return rest.toString();
}

// Rewrites the text as it is typed or pasted, before the box takes it.
class PrefillValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        const QString url = withoutPrefill(input);
        if (url != input) {
            pos = std::max(0, pos - int(input.size() - url.size()));
            input = url;
        }
        return Acceptable;
    }
};

} // namespace

void MainWindow::bindSession()
{
    Settings &settings = m_session.settings();
    const auto bindText = [this](QLineEdit *box, auto setter) {
        connect(box, &QLineEdit::textChanged, this, [this, setter](const QString &text) {
            if (!m_loading)
                (m_session.settings().*setter)(text);
        });
    };
    bindText(m_keywordEdit, &Settings::setKeyword);
    bindText(m_extraKeywordEdit, &Settings::setExtraKeyword);
    bindText(m_startUrlEdit, &Settings::setStartUrl);
    m_startUrlEdit->setValidator(new PrefillValidator(m_startUrlEdit));
    // Enter in a search box is a click on Start, while Start can be clicked.
    for (QLineEdit *box : {m_keywordEdit, m_extraKeywordEdit, m_startUrlEdit}) {
        connect(box, &QLineEdit::returnPressed, this, [this] {
            if (button(Command::Start)->isEnabled())
                runCommand(Command::Start);
        });
    }
    for (int i = 0; i < layout::FilterCount; ++i) {
        connect(m_filterEdits[size_t(i)], &QLineEdit::textChanged, this,
                [this, i](const QString &text) {
                    if (!m_loading)
                        m_session.settings().setFilterText(i, text);
                });
    }
    connect(m_staySiteCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_session.settings().setStaySite(on);
    });
    connect(m_languageSelector, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_loading)
            m_session.settings().setLanguageIndex(m_languageSelector->itemData(index).toInt());
    });
    connect(m_countrySelector, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_loading)
            m_session.settings().setCountryIndex(m_countrySelector->itemData(index).toInt());
    });
    connect(&settings, &Settings::changed, this, [this] {
        if (!m_loading)
            applySettings();
    });

    connect(&m_session, &Session::counterChanged, this, [this] {
        m_countersDirty = true;
        scheduleFrame();
    });
    connect(&m_session, &Session::statusChanged, this, &MainWindow::showStatus);
    // A start page or a search service that cannot be had is told in the hint line at once.
    connect(&m_session, &Session::failureReported, this, &MainWindow::showStatus);
    connect(&m_session, &Session::searchEnded, this, &MainWindow::searchEnded);
    connect(&m_session, &Session::continueAvailableChanged, this, [this](bool enabled) {
        if (!m_session.running())
            setContinueAvailable(enabled);
    });
    connect(&m_session, &Session::searchStarted, this, &MainWindow::searchStarted);
    connect(&m_session, &Session::progressChanged, this, &MainWindow::showProgress);
    connect(&m_session, &Session::writeFailed, this, [this](const QString &why) {
        setHint(why);
        m_session.prompter().message(texts().saveFailed.arg(why));
    });
}

// --- Settings shown -------------------------------------------------------------------------

void MainWindow::applySettings()
{
    const Settings &settings = m_session.settings();
    m_loading = true;
    const auto show = [](QLineEdit *box, const QString &text) {
        if (box->text() != text)
            box->setText(text);
    };
    show(m_keywordEdit, settings.keyword());
    show(m_extraKeywordEdit, settings.extraKeyword());
    show(m_startUrlEdit, settings.startUrl());
    for (int i = 0; i < layout::FilterCount; ++i)
        show(m_filterEdits[size_t(i)], settings.filterText(i));
    m_staySiteCheck->setChecked(settings.staySite() == 1);
    // The entries keep the engine's places as their data (English sorts them by name).
    m_languageSelector->setCurrentIndex(m_languageSelector->findData(
        shownSelectorEntry(Session::languageEntries(), settings.languageIndex())));
    m_countrySelector->setCurrentIndex(m_countrySelector->findData(
        shownSelectorEntry(Session::countryEntries(), settings.countryIndex())));
    m_crawlPage->setVisible(settings.urlPageShown());
    m_filterPage->setVisible(settings.filterPageShown());
    for (Selector row : {Selector::Timeout, Selector::Depth, Selector::Parallel})
        placeSelectorValue(row);
    m_loading = false;
}

void MainWindow::placeSelectorValue(Selector row)
{
    const Settings &settings = m_session.settings();
    int value = 0;
    std::span<const int> marks;
    QString caption;
    switch (row) {
    case Selector::Timeout:
        value = settings.timeoutSeconds();
        marks = Settings::timeoutMarks();
        caption = Settings::timeoutCaption(value);
        break;
    case Selector::Depth:
        value = settings.depth();
        marks = Settings::depthMarks();
        caption = Settings::depthCaption(value);
        break;
    case Selector::Parallel:
        value = settings.parallelFetches();
        marks = Settings::parallelMarks();
        caption = Settings::parallelCaption(value);
        break;
    }
    QLabel *label = m_selectorValues[size_t(row)];
    label->setText(caption);
    label->adjustSize();
    label->resize(label->width(), layout::selectorValueSize.height());
    // A value of no mark stays where the label was.
    const auto mark = std::find(marks.begin(), marks.end(), value);
    if (mark != marks.end())
        label->move(layout::selectorValueAt(row, int(mark - marks.begin())));
}

void MainWindow::chooseMark(Selector row, int mark)
{
    switch (row) {
    case Selector::Timeout:
        m_session.chooseTimeout(mark);
        break;
    case Selector::Depth:
        m_session.chooseDepth(mark);
        break;
    case Selector::Parallel:
        m_session.chooseParallel(mark);
        break;
    }
}

// --- Counters and status, once per frame ------------------------------------------------------

namespace {

// The engine keeps the elapsed time as the state file has it, "75 秒"; the window says it in
// its own language.
QString elapsedShown(const QString &kept)
{
    const QString suffix = QStringLiteral(" 秒");
    if (!kept.endsWith(suffix))
        return kept;
    return texts().elapsedSeconds.arg(kept.chopped(suffix.size()));
}

} // namespace

void MainWindow::showCounters()
{
    m_countersDirty = false;
    const Counters counters = m_session.counters();
    for (int i = 0; i < layout::CounterCount; ++i) {
        const QString text = i == int(Counter::Elapsed) ? elapsedShown(counters.texts[size_t(i)])
                                                        : counters.texts[size_t(i)];
        if (m_counters[size_t(i)]->text() != text)
            m_counters[size_t(i)]->setText(text);
    }
}

void MainWindow::setHint(const QString &text)
{
    setHintParts({text});
}

void MainWindow::setHintParts(const QStringList &parts)
{
    m_statusDirty = false;
    const int room = layout::hintLineRight - layout::hintLine.x();
    const QFontMetrics metrics = m_hintLine->fontMetrics();
    const QString separator = texts().listSeparator;
    const QString whole = parts.join(separator);
    QString shown = whole;
    if (metrics.horizontalAdvance(whole) > room) {
        if (parts.size() == 1) {
            // One text keeps its start and its end; the tooltip has it whole.
            shown = metrics.elidedText(whole, Qt::ElideMiddle, room);
        } else {
            // Each part gets an equal share of what the separators leave; a part shorter than
            // its share leaves the rest to the longer ones, which lose their ends.
            const int count = int(parts.size());
            int left = room - metrics.horizontalAdvance(separator) * (count - 1);
            QList<int> widths;
            QList<int> order;
            for (int i = 0; i < count; ++i) {
                widths << metrics.horizontalAdvance(parts[i]);
                order << i;
            }
            std::sort(order.begin(), order.end(),
                      [&](int a, int b) { return widths[a] < widths[b]; });
            QList<int> share(count, 0);
            for (int k = 0; k < count; ++k) {
                const int i = order[k];
                const int fair = std::max(0, left / (count - k));
                share[i] = std::min(widths[i], fair);
                left -= share[i];
            }
            QStringList cut;
            for (int i = 0; i < count; ++i)
                cut << (share[i] >= widths[i]
                            ? parts[i]
                            : metrics.elidedText(parts[i], Qt::ElideRight, share[i]));
            shown = cut.join(separator);
        }
    }
    if (m_hintLine->text() != shown) {
        m_hintLine->setText(shown);
        m_hintLine->setToolTip(shown == whole ? QString() : parts.join(u'\n'));
        m_hintLine->adjustSize();
        m_hintLine->resize(std::min(m_hintLine->width(), room), layout::hintLine.height());
    }
}

QString MainWindow::politenessNote() const
{
    return politenessNotes().join(texts().listSeparator);
}

QStringList MainWindow::politenessNotes() const
{
    QStringList parts;
    if (const qint64 rows = m_session.robotsDisallowed(); rows > 0)
        parts << texts().noteRobotsDisallowed.arg(rows);
    if (const qsizetype sites = m_session.pausedSites(); sites > 0)
        parts << texts().notePausedSites.arg(sites);
    if (const QString failed = m_session.failedPagesSummary(); !failed.isEmpty())
        parts << failed;
    if (const QString cut = m_session.pagesReadInPartNote(); !cut.isEmpty())
        parts << cut;
    if (const QString documents = m_session.documentsNote(); !documents.isEmpty())
        parts << documents;
    if (const QString sitemaps = m_session.sitemapsNote(); !sitemaps.isEmpty())
        parts << sitemaps;
    return parts;
}

QString MainWindow::addressHint() const
{
    const QString note = politenessNote();
    const QString count = m_session.addressCountHint();
    return note.isEmpty() ? count : texts().withNote.arg(count, note);
}

QString MainWindow::addressHintAt(const QPoint &point) const
{
    // One row lookup per move: the row under the pointer, then its address's source.
    const QModelIndex row = m_addressList->indexAt(point);
    const QString source = row.isValid() ? m_session.addressSourceHint(row.row()) : QString();
    if (source.isEmpty())
        return addressHint();
    // A long page address keeps its start and its end.
    const int room = layout::hintLineRight - layout::hintLine.x();
    return m_hintLine->fontMetrics().elidedText(source, Qt::ElideMiddle, room);
}

void MainWindow::showStatus(const QString &text)
{
    showStatusParts({text});
}

void MainWindow::showStatusParts(const QStringList &parts)
{
    m_pendingStatus.clear();
    for (const QString &part : parts)
        m_pendingStatus << asSentence(part);
    m_statusDirty = true;
    scheduleFrame();
}

void MainWindow::scheduleFrame()
{
    if (m_frameScheduled)
        return;
    m_frameScheduled = true;
    // The first change after a quiet frame shows at once; the rest wait for the next frame.
    const qint64 since = m_sinceFrame.elapsed();
    QTimer::singleShot(since >= FrameMs ? 0 : int(FrameMs - since), this, &MainWindow::paintFrame);
}

void MainWindow::showNow()
{
    // The flush announces the waiting counters, which the frame then shows.
    m_session.flushNotifications();
    paintFrame();
}

void MainWindow::paintFrame()
{
    m_frameScheduled = false;
    m_sinceFrame.restart();
    if (m_countersDirty)
        showCounters();
    if (m_statusDirty)
        setHintParts(m_pendingStatus);
}

// --- The search's start and end ---------------------------------------------------------------

void MainWindow::searchStarted()
{
    enterBusyState();
    button(Command::Stop)->setEnabled(true);
    button(Command::Stop)->setPicture(skin::Look::Normal);
    for (Command command : {Command::Start, Command::Save, Command::Continue})
        button(command)->setPicture(skin::Look::Hover);
    setMarkerFollows(false);
    // A keyword search sends the marker home to the window's left edge.
    if (!m_session.directedCrawl())
        setMarkerTarget(0);
}

void MainWindow::searchEnded()
{
    setMarkerTarget(m_markerLeft);
    setMarkerFollows(true);
    leaveBusyState();
    button(Command::Stop)->setEnabled(false);
    button(Command::Stop)->setPicture(skin::Look::Hover);
    button(Command::Start)->setPicture(skin::Look::Normal);
    button(Command::Save)->setPicture(skin::Look::Normal);
    setContinueAvailable(m_session.continueAvailable());
    m_progressFrame->hide();
    // The status says how the search ended: completed, stopped, or why it found nothing (a
    // start page or the search services out of reach), which then stays alone in view. A
    // keyword search adds each source's outcome; then come what robots.txt kept out, the
    // sites that asked to wait and the pages that failed.
    QStringList parts{m_session.status()};
    const QString &failure = m_session.endFailure();
    if (m_session.stoppedByUser() && !failure.isEmpty())
        parts << failure;
    if (failure.isEmpty()) {
        if (const QString note = politenessNote(); !note.isEmpty())
            parts[0] = texts().withNote.arg(parts[0], note);
        if (!m_session.directedCrawl())
            parts << m_session.sourceReport();
    }
    showStatusParts(parts);
    showNow();
}

void MainWindow::showProgress(int widthTwips, bool visible)
{
    // The engine measures the bar in twips, fifteen to a pixel.
    m_progressFill->resize(widthTwips / 15, m_progressFill->height());
    m_progressFrame->setVisible(visible);
}

// --- Busy state -----------------------------------------------------------------------------

void MainWindow::enterBusyState()
{
    for (Command command : allCommands) {
        if (command != Command::Minimize)
            button(command)->setEnabled(false);
    }
    setInputsEnabled(false);
    startBusyFigure();
    button(Command::Clear)->setPicture(skin::Look::Hover);
}

void MainWindow::leaveBusyState()
{
    setInputsEnabled(true);
    stopBusyFigure();
    for (Command command : allCommands)
        button(command)->setEnabled(true);
    button(Command::Clear)->setPicture(skin::Look::Normal);
}

// The search's inputs: its texts, selectors, pages and tabs, and the window's free space.
void MainWindow::setInputsEnabled(bool enabled)
{
    for (const auto &row : m_selectorMarks) {
        for (Hotspot *mark : row) {
            if (mark)
                mark->setEnabled(enabled);
        }
    }
    for (Hotspot *caption : m_selectorCaptions)
        caption->setEnabled(enabled);
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_languageSelector, m_countrySelector, m_keywordEdit, m_extraKeywordEdit,
             m_keywordCaption, m_extraKeywordCaption, m_freeSpace, m_filterPage, m_crawlPage,
             m_filterTab, m_crawlTab})
        w->setEnabled(enabled);
}

} // namespace trawl::ui
