// Building the window's controls: where each sits (from layout.h), how it looks, and what its
// mouse does locally (hints, focus). What the controls mean to the session is bound elsewhere.

#include "mailtrawl/ui/mainwindow.h"

#include "common/clock.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/engine/rowlist.h"
#include "mailtrawl/ui/language.h"
#include "mailtrawl/ui/skin.h"
#include "mailtrawl/ui/uitexts.h"
#include "mailtrawl/ui/uniformlistview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

namespace trawl::ui {

namespace {

// Font of the text boxes and drop-down lists. The families are tried in order, so the later ones
// serve systems that lack the first.
QFont cjkFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("SimSun")});
    font.setPointSizeF(9);
    return font;
}

// Puts Latin families first and a Chinese one last: Latin letters and digits get the narrower
// faces, while characters those fonts lack can still be found in the last.
QFont latinFont(qreal points)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(points);
    return font;
}

// Turns a colour number into style sheet form, padded to six digits: 0x0f becomes "#00000f", where
// a bare "#f" would be no valid colour. The value must carry no alpha byte, since 0xff3d6fb6 would
// give eight digits.
QString rgb(unsigned value)
{
    return QStringLiteral("#%1").arg(value, 6, 16, QLatin1Char('0'));
}

// The rectangle is in the parent's coordinates, so spots on a page are placed relative to that
// page. The parent owns the spot, and a sibling made later lies above it.
Hotspot *makeHotspot(QWidget *parent, const QString &name, const QRect &rect,
                     const QString &accessibleName)
{
    auto *spot = new Hotspot(parent);
    spot->setObjectName(name);
    spot->setGeometry(rect);
    spot->setAccessibleName(accessibleName);
    return spot;
}

// Frame, padding and text margins are all taken away so the text uses the whole rectangle from the
// layout. Mouse tracking makes moves arrive without a pressed button, which hints on hovering
// depend on.
QLineEdit *makeTextBox(QWidget *parent, const QString &name, const QRect &rect, const QFont &font)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(rect);
    box->setFrame(false);
    box->setFont(font);
    box->setMouseTracking(true);
    box->setTextMargins(0, 0, 0, 0);
    box->setStyleSheet(
        QStringLiteral("QLineEdit { border: none; padding: 0; background: %1; "
                       "color: %2; selection-background-color: #3d6fb6; }")
            .arg(rgb(skin::colors::TextBoxBackground), rgb(skin::colors::TextBoxText)));
    return box;
}

// The background is transparent so the window's own drawing shows through behind the text. The
// colour is a six-digit RGB number, as rgb() expects.
QLabel *makeLabel(QWidget *parent, const QString &name, const QRect &rect, unsigned color)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(rect);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(rgb(color)));
    return label;
}

/// A drop-down list drawn flat, with a chevron of our own (the style sheet takes Qt's away).
class FlatCombo final : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The base class paints first and the chevron goes on top; the other way round, the list's
// background would cover it.
void FlatCombo::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The paler colour marks a disabled list, as both selectors are while a search runs.
    QPen pen(isEnabled() ? QColor(0x4a5f80) : QColor(0xa8b3c4), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // Inside the part of the list that its frame leaves visible.
    const QPointF centre(width() - 12.5, height() / 2.0);
    // The y axis points down, so the middle point is the lowest and the line forms a "v". A list
    // 120 wide and 24 high has its centre at (107.5, 12) and the points (104, 10.25), (107.5,
    // 13.75) and (111, 10.25).
    painter.drawPolyline(QPolygonF{centre + QPointF(-3.5, -1.75), centre + QPointF(0, 1.75),
                                   centre + QPointF(3.5, -1.75)});
}

/// A result list: rows of the engine's model, uniform heights, no scroll bars of its own
/// (the skin's arrows sit over its right edge).
class ResultView final : public UniformListView
{
public:
    explicit ResultView(QWidget *parent);
};

/// A URL row: the URL as written, its depth apart in a faint digit at the right edge (a digit
/// glued to the URL reads as part of it) and in the tooltip.
class UrlRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    static constexpr int BadgeWidth = 11;
};

void UrlRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    const QVariant depth = index.data(RowList::DepthRole);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The text keeps clear of the badge; the selection still spans the row.
    const int room = row.rect.width() - 4 - (depth.isValid() ? BadgeWidth : 0);
    row.text = row.fontMetrics.elidedText(row.text, Qt::ElideMiddle, std::max(room, 0));
    row.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);
    if (!depth.isValid())
        return;
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? QColor(0xc8d6ee) : QColor(0x98a3b5));
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.9);
    painter->setFont(small);
    const QRect badge(option.rect.right() - BadgeWidth + 1, option.rect.top(), BadgeWidth - 2,
                      option.rect.height());
    painter->drawText(badge, Qt::AlignRight | Qt::AlignVCenter, depth.toString());
    painter->restore();
}

bool UrlRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                               const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip = index.data(Qt::ToolTipRole).toString();
    if (const QVariant depth = index.data(RowList::DepthRole); depth.isValid())
        tip += u'\n' + texts().rowDepth.arg(depth.toInt());
    QToolTip::showText(event->globalPos(), tip, view->viewport(), view->visualRect(index));
    return true;
}

ResultView::ResultView(QWidget *parent) : UniformListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Turning the bars off hides them but does not stop scrolling: moveSelection() still brings
    // its row into view with scrollTo().
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no edit triggers a double click cannot open an editor and is free to open the row's
    // URL.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Shift and Ctrl pick ranges and rows, Ctrl+A takes all, Ctrl+C copies them.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTextElideMode(Qt::ElideRight);
    // Makes moves without a pressed button reach the viewport, where buildLists() installs the
    // window's event filter.
    setMouseTracking(true);
    // Keeps the rows clear of the arrows: a list 200 pixels wide leaves 181 for its rows, and long
    // texts are elided at that edge instead of running under the pictures.
    setViewportMargins(0, 0, 19, 0);
    setFont(latinFont(7.5));
    setStyleSheet(QStringLiteral("QListView { background: %1; color: %2; border: none; "
                                 "outline: 0; } QListView::item { padding: 0 2px; } "
                                 "QListView::item:selected { background: #3d6fb6; "
                                 "color: white; }")
                      .arg(rgb(skin::colors::ListBackground), rgb(skin::colors::ListText)));
}

// Object names of the selector rows and the filters, as in "timeoutMark3", "excludeNamesEdit".
constexpr std::array<const char *, layout::SelectorCount> SelectorNames{"timeout", "depth",
                                                                        "parallel"};
// The position is the filter's index everywhere: in the layout, the captions, the hints,
// m_filterEdits and the settings. Reordering the names alone would label the wrong box.
constexpr std::array<const char *, layout::FilterCount> FilterNames{
    "includeDomains", "excludeDomains", "includeNames", "excludeNames"};
// In the order of layout::counter(), the counter captions and the texts of Session::counters(). A
// name left out would still compile and leave a null pointer at the end.
constexpr std::array<const char *, layout::CounterCount> CounterNames{
    "allUrlsCounter",  "visitedCounter",   "pendingCounter", "addressCounter", "duplicateCounter",
    "rejectedCounter", "startTimeCounter", "endTimeCounter", "elapsedCounter"};

QString nameOf(const char *stem, const char *role)
{
    return QString::fromLatin1(stem) + QString::fromLatin1(role);
}

// The selector's entries as the window names them, each with its place in the engine's list;
// in English sorted by name after the first ("any").
void addSelectorEntries(QComboBox *combo, const QStringList &entries)
{
    QList<std::pair<QString, int>> rows;
    for (int i = 0; i < entries.size(); ++i) {
        if (shownSelectorEntry(entries, i) == i)
            rows.append({selectorEntry(entries[i]), i});
    }
    if (windowSpeaksEnglish() && rows.size() > 1) {
        std::sort(rows.begin() + 1, rows.end(), [](const auto &a, const auto &b) {
            return a.first.localeAwareCompare(b.first) < 0;
        });
    }
    for (const auto &[name, index] : rows)
        combo->addItem(name, index);
}

} // namespace

// The order of the steps matters twice. Later siblings lie above earlier ones, so the free space
// comes first and the busy figure last. And buildCommandButtons() raises the scroll arrows, so
// buildLists() has to have made them. No step before the hint line may call setHint() directly,
// because it uses m_hintLine; the handlers connected earlier run only once the mouse moves.
void MainWindow::buildControls()
{
    // Child widgets inherit this font unless they are given their own, as the text boxes and
    // result lists are.
    setFont(latinFont(9));

    // Beneath everything: the free space of the window resets the hint line.
    m_freeSpace =
        makeHotspot(this, QStringLiteral("freeSpace"), layout::freeSpace, texts().appTitle);
    connect(m_freeSpace, &Hotspot::mouseMoved, this, [this] { setHint(texts().defaultHint); });

    m_dragBand =
        makeHotspot(this, QStringLiteral("dragBand"), layout::dragBand, texts().nameDragBand);
    // windowHandle() is null until the window has a native window, hence the test before the move
    // is started.
    connect(m_dragBand, &Hotspot::pressed, this, [this](Qt::MouseButton) {
        // The desktop moves the window, as if its title bar were dragged.
        if (QWindow *handle = windowHandle())
            handle->startSystemMove();
    });

    // The function draws the picture for a given size and device pixel ratio, so the marker stays
    // sharp on scaled screens.
    m_marker = new SkinPicture(this, [](QSize, qreal dpr) { return skin::marker(dpr); });
    m_marker->setObjectName(QStringLiteral("menuMarker"));
    m_marker->setAccessibleName(texts().nameMarker);
    m_marker->setGeometry(layout::marker);
    // The marker slides along under the menu row, and the pointer has to reach whatever lies
    // beneath it.
    m_marker->setAttribute(Qt::WA_TransparentForMouseEvents);

    buildSearchCard();
    buildOptionsCard();
    buildStatistics();
    buildLists();
    buildCommandButtons();

    m_hintLine =
        makeLabel(this, QStringLiteral("hintLine"), layout::hintLine, skin::colors::LabelText);
    m_hintLine->setAccessibleName(texts().nameStatus);
    setHint(texts().defaultHint);

    m_busyFigure = new SkinPicture(this, [](QSize, qreal dpr) { return skin::busyFigure(dpr); });
    m_busyFigure->setObjectName(QStringLiteral("busyFigure"));
    m_busyFigure->setAccessibleName(texts().nameBusy);
    m_busyFigure->setGeometry(layout::busyFigure);
    m_busyFigure->hide();
    // Made after the figure so that it lies above it, and without a painter: showBusyFrame()
    // supplies one for each frame. Both stay hidden until startBusyFigure().
    m_busyDial = new SkinPicture(this);
    m_busyDial->setObjectName(QStringLiteral("busyDial"));
    m_busyDial->setAccessibleName(texts().nameBusy);
    m_busyDial->setGeometry(layout::busyDial);
    m_busyDial->hide();
}

void MainWindow::buildSearchCard()
{
    const UiTexts &t = texts();
    const QFont cjk = cjkFont();

    m_crawlTab = makeHotspot(this, QStringLiteral("crawlTab"), layout::crawlTab, t.tabCrawl);
    m_crawlTab->setCursor(skin::handCursor());
    connect(m_crawlTab, &Hotspot::clicked, this,
            [this] { m_session.settings().setUrlPageShown(true); });
    connect(m_crawlTab, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintCrawlTab); });

    m_keywordCaption = makeHotspot(this, QStringLiteral("keywordCaption"), layout::keywordCaption,
                                   t.captionKeyword);
    m_keywordEdit = makeTextBox(this, QStringLiteral("keywordEdit"), layout::keywordEdit, cjk);
    m_keywordEdit->setAccessibleName(t.captionKeyword);
    connect(m_keywordCaption, &Hotspot::clicked, m_keywordEdit,
            [this] { m_keywordEdit->setFocus(); });

    m_extraKeywordCaption = makeHotspot(this, QStringLiteral("extraKeywordCaption"),
                                        layout::extraKeywordCaption, t.captionExtra);
    m_extraKeywordEdit =
        makeTextBox(this, QStringLiteral("extraKeywordEdit"), layout::extraKeywordEdit, cjk);
    m_extraKeywordEdit->setAccessibleName(t.captionExtra);
    connect(m_extraKeywordCaption, &Hotspot::clicked, m_extraKeywordEdit,
            [this] { m_extraKeywordEdit->setFocus(); });

    connect(m_keywordCaption, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintKeyword); });
    connect(m_extraKeywordCaption, &Hotspot::mouseMoved, this,
            [this] { setHint(texts().hintExtra); });

    struct SelectorPlace
    {
        QComboBox *&selector;
        const char *name;
        const QRect &frame;
        const QStringList &entries;
        const QString &caption;
    };
    const SelectorPlace selectors[] = {{m_languageSelector, "language", layout::languageFrame,
                                        Session::languageEntries(), t.captionLanguage},
                                       {m_countrySelector, "country", layout::countryFrame,
                                        Session::countryEntries(), t.captionCountry}};
    for (const SelectorPlace &place : selectors) {
        auto *frame = new QWidget(this);
        frame->setObjectName(nameOf(place.name, "Frame"));
        frame->setGeometry(place.frame);
        frame->setAccessibleName(place.caption);
        auto *combo = new FlatCombo(frame);
        combo->setObjectName(nameOf(place.name, "Selector"));
        combo->setGeometry(layout::selectorInFrame);
        combo->setFont(cjk);
        addSelectorEntries(combo, place.entries);
        combo->setAccessibleName(place.caption);
        combo->setMaxVisibleItems(16);
        combo->setStyleSheet(QStringLiteral(
            "QComboBox { background: #fafafa; color: #0f0f0f; border: 2px solid #fafafa; "
            "padding: 1px 2px 1px 4px; } QComboBox::drop-down { width: 16px; border: none; } "
            "QComboBox::down-arrow { image: none; }"));
        place.selector = combo;
    }

    // The crawl page covers the keyword page while shown.
    m_crawlPage =
        new SkinPicture(this, [](QSize, qreal dpr) { return skin::crawlPageBackground(dpr); });
    m_crawlPage->setObjectName(QStringLiteral("crawlPage"));
    m_crawlPage->setAccessibleName(t.tabCrawl);
    m_crawlPage->setGeometry(layout::crawlPage);
    m_crawlPage->hide();
    connect(m_crawlPage, &SkinPicture::mouseMoved, this, [this] { setHint(texts().defaultHint); });

    m_keywordTab = makeHotspot(m_crawlPage, QStringLiteral("keywordTab"),
                               layout::crawlPageKeywordTab, t.tabKeyword);
    m_keywordTab->setCursor(skin::handCursor());
    connect(m_keywordTab, &Hotspot::clicked, this,
            [this] { m_session.settings().setUrlPageShown(false); });
    connect(m_keywordTab, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintKeyword); });

    Hotspot *startUrlCaption = makeHotspot(m_crawlPage, QStringLiteral("startUrlCaption"),
                                           layout::startUrlCaption, t.captionStartUrl);
    m_startUrlEdit =
        makeTextBox(m_crawlPage, QStringLiteral("startUrlEdit"), layout::startUrlEdit, cjk);
    m_startUrlEdit->setAccessibleName(t.captionStartUrl);
    connect(startUrlCaption, &Hotspot::clicked, m_startUrlEdit,
            [this] { m_startUrlEdit->setFocus(); });
    connect(startUrlCaption, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintStartUrl); });

    m_staySiteCheck = new QCheckBox(m_crawlPage);
    m_staySiteCheck->setObjectName(QStringLiteral("staySiteCheck"));
    m_staySiteCheck->setGeometry(layout::staySiteCheck);
    m_staySiteCheck->setAccessibleName(t.captionStaySite);
    m_staySiteCheck->setMouseTracking(true);
    m_staySiteCheck->setStyleSheet(
        QStringLiteral("QCheckBox { spacing: 0; background: transparent; }"));
    useSkinCheckBox(m_staySiteCheck);
    Hotspot *staySiteCaption = makeHotspot(m_crawlPage, QStringLiteral("staySiteCaption"),
                                           layout::staySiteCaption, t.captionStaySite);
    connect(staySiteCaption, &Hotspot::clicked, this,
            [this] { m_staySiteCheck->setChecked(!m_staySiteCheck->isChecked()); });
    connect(staySiteCaption, &Hotspot::mouseMoved, this,
            [this] { setHint(texts().hintStaySiteCaption); });

    for (QWidget *w :
         {static_cast<QWidget *>(m_keywordEdit), static_cast<QWidget *>(m_extraKeywordEdit),
          static_cast<QWidget *>(m_startUrlEdit), static_cast<QWidget *>(m_staySiteCheck)})
        w->installEventFilter(this);
}

void MainWindow::buildOptionsCard()
{
    using layout::Selector;
    const UiTexts &t = texts();

    m_filterTab = makeHotspot(this, QStringLiteral("filterTab"), layout::filterTab, t.tabFilter);
    m_filterTab->setCursor(skin::handCursor());
    connect(m_filterTab, &Hotspot::clicked, this,
            [this] { m_session.settings().setFilterPageShown(true); });
    connect(m_filterTab, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintFilterTab); });

    struct Row
    {
        const QString &caption;
        const QString &captionHint;
        const QString &markHint;
        QStringList values;
    };
    const std::array<Row, layout::SelectorCount> rows{{
        {t.captionTimeout, t.hintTimeoutCaption, t.hintTimeoutMarks,
         Settings::timeoutMarkCaptions()},
        {t.captionDepth, t.hintDepth, t.hintDepth, Settings::depthMarkCaptions()},
        {t.captionParallel, t.hintParallelCaption, t.hintParallelMarks,
         Settings::parallelMarkCaptions()},
    }};
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto selector = static_cast<Selector>(r);
        const Row &row = rows[r];
        const char *stem = SelectorNames[r];
        Hotspot *caption = makeHotspot(this, nameOf(stem, "Caption"),
                                       layout::selectorCaption(selector), row.caption);
        m_selectorCaptions[r] = caption;
        const QString captionHint = row.captionHint;
        connect(caption, &Hotspot::mouseMoved, this, [this, captionHint] { setHint(captionHint); });

        for (int i = 0; i < layout::markCount(selector); ++i) {
            Hotspot *mark =
                makeHotspot(this, nameOf(stem, "Mark") + QString::number(i),
                            layout::selectorMark(selector, i), row.caption + row.values.at(i));
            mark->setCursor(skin::handCursor());
            m_selectorMarks[r][size_t(i)] = mark;
            const QString markHint = row.markHint;
            connect(mark, &Hotspot::mouseMoved, this, [this, markHint] { setHint(markHint); });
            connect(mark, &Hotspot::clicked, this,
                    [this, selector, i] { chooseMark(selector, i); });
        }
        QLabel *value =
            makeLabel(this, nameOf(stem, "Value"),
                      QRect(layout::selectorValueAt(selector, layout::designMark(selector)),
                            layout::selectorValueSize),
                      skin::colors::SelectorText);
        value->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont bold = latinFont(9);
        bold.setBold(true);
        value->setFont(bold);
        value->setAccessibleName(row.caption);
        m_selectorValues[r] = value;
    }

    m_filterPage =
        new SkinPicture(this, [](QSize, qreal dpr) { return skin::filterPageBackground(dpr); });
    m_filterPage->setObjectName(QStringLiteral("filterPage"));
    m_filterPage->setAccessibleName(t.tabFilter);
    m_filterPage->setGeometry(layout::filterPage);
    m_filterPage->hide();
    connect(m_filterPage, &SkinPicture::mouseMoved, this, [this] { setHint(texts().defaultHint); });

    Hotspot *basicTab = makeHotspot(m_filterPage, QStringLiteral("basicTab"),
                                    layout::filterPageBasicTab, t.tabBasic);
    basicTab->setCursor(skin::handCursor());
    connect(basicTab, &Hotspot::clicked, this,
            [this] { m_session.settings().setFilterPageShown(false); });
    connect(basicTab, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintBasicTab); });

    for (int i = 0; i < layout::FilterCount; ++i) {
        const char *stem = FilterNames[size_t(i)];
        Hotspot *caption = makeHotspot(m_filterPage, nameOf(stem, "Caption"),
                                       layout::filterCaption(i), t.captionFilter[size_t(i)]);
        QLineEdit *box =
            makeTextBox(m_filterPage, nameOf(stem, "Edit"), layout::filterEdit(i), cjkFont());
        box->setAccessibleName(t.captionFilter[size_t(i)]);
        m_filterEdits[size_t(i)] = box;
        connect(caption, &Hotspot::clicked, box, [box] { box->setFocus(); });
        connect(caption, &Hotspot::mouseMoved, this,
                [this, i] { setHint(texts().hintFilter[size_t(i)]); });
        box->installEventFilter(this);
    }
}

void MainWindow::buildStatistics()
{
    // The labels start empty; showCounters() writes the text with the same index into each.
    for (int i = 0; i < layout::CounterCount; ++i) {
        QLabel *label = makeLabel(this, QString::fromLatin1(CounterNames[size_t(i)]),
                                  layout::counter(i), skin::colors::LabelText);
        label->setAccessibleName(texts().counterCaption[size_t(i)]);
        m_counters[size_t(i)] = label;
    }
    m_progressFrame =
        new SkinPicture(this, [](QSize, qreal dpr) { return skin::progressFrame(dpr); });
    m_progressFrame->setObjectName(QStringLiteral("progressFrame"));
    m_progressFrame->setAccessibleName(texts().nameProgress);
    m_progressFrame->setGeometry(layout::progressFrame);
    m_progressFrame->hide();
    // The fill is drawn from its current width, so resizing the widget is enough to move the bar.
    // It starts at width 0; showProgress() with 300 twips makes it 20 pixels wide. Being a child
    // of the frame, it is hidden and clipped with it.
    m_progressFill = new SkinPicture(m_progressFrame, [](QSize size, qreal dpr) {
        return skin::progressFill(size.width(), dpr);
    });
    m_progressFill->setObjectName(QStringLiteral("progressFill"));
    m_progressFill->setAccessibleName(texts().nameProgress);
    m_progressFill->setGeometry(0, 0, 0, layout::progressFrame.height());
}

void MainWindow::buildLists()
{
    struct ListPlace
    {
        QListView *&view;
        const char *name;
        const QRect &rect;
        const QString &caption;
        ResultList rows;
    };
    const ListPlace places[] = {
        {m_addressList, "addressList", layout::addressList, texts().listAddresses,
         ResultList::Addresses},
        {m_pendingList, "pendingList", layout::pendingList, texts().listPending,
         ResultList::Pending},
        {m_visitedList, "visitedList", layout::visitedList, texts().listVisited,
         ResultList::Visited},
    };
    for (const ListPlace &place : places) {
        auto *list = new ResultView(this);
        list->setObjectName(QString::fromLatin1(place.name));
        list->setGeometry(place.rect);
        list->setAccessibleName(place.caption);
        list->setModel(m_session.model(place.rows));
        list->viewport()->installEventFilter(this);
        // A long URL keeps its site and its page in sight; the tooltip has the whole row.
        if (place.rows != ResultList::Addresses) {
            list->setTextElideMode(Qt::ElideMiddle);
            list->setItemDelegate(new UrlRowDelegate(list));
        }
        place.view = list;
        connect(list, &QListView::clicked, this, [this, list] { showRowOf(list); });
        connect(list, &QListView::doubleClicked, this, [this, list] { openRowOf(list); });
    }
    // The strips behind the small list buttons.
    for (Command command : {Command::ImportUrls, Command::SortAddresses, Command::ExportUrls}) {
        auto *strip = new SkinPicture(
            this, [](QSize size, qreal dpr) { return skin::listButtonFiller(size, dpr); });
        strip->setObjectName(buttonName(command) + QStringLiteral("Strip"));
        strip->setGeometry(layout::commandButton(command));
    }
    addScrollArrow(0, "pendingUpArrow", layout::pendingUpArrow, m_pendingList, true);
    addScrollArrow(1, "pendingDownArrow", layout::pendingDownArrow, m_pendingList, false);
    addScrollArrow(2, "visitedUpArrow", layout::visitedUpArrow, m_visitedList, true);
    addScrollArrow(3, "visitedDownArrow", layout::visitedDownArrow, m_visitedList, false);
    addScrollArrow(4, "addressUpArrow", layout::addressUpArrow, m_addressList, true);
    addScrollArrow(5, "addressDownArrow", layout::addressDownArrow, m_addressList, false);
}

void MainWindow::addScrollArrow(size_t slot, const char *name, const QRect &place, QListView *list,
                                bool up)
{
    ScrollArrow &arrow = m_arrows[slot];
    arrow.box = new SkinPicture(this);
    arrow.box->setObjectName(QString::fromLatin1(name));
    arrow.box->setAccessibleName(up ? texts().nameScrollUp : texts().nameScrollDown);
    arrow.box->setGeometry(place);
    arrow.list = list;
    arrow.up = up;
    // The timer comes from the window's clock rather than directly from Qt, so the repeat runs on
    // whichever clock the window was given.
    arrow.repeat = m_clock.createTimer(this);
    arrow.repeat->setObjectName(QString::fromLatin1(name) + QStringLiteral("Repeat"));
    // The handlers capture the slot number and look the arrow up on every call, so they hold no
    // reference into m_arrows.
    connect(arrow.repeat.get(), &Timer::timeout, this,
            [this, slot] { moveSelection(m_arrows[slot]); });
    // The box was made without a painter; this gives it its first picture, the unpressed one.
    showArrow(arrow, false);
    connect(arrow.box, &SkinPicture::pressed, this, [this, slot] { arrowPressed(slot); });
    connect(arrow.box, &SkinPicture::released, this, [this, slot] { arrowReleased(slot); });
}

void MainWindow::buildCommandButtons()
{
    // No two buttons overlap: the order they are made in does not show.
    for (Command command : allCommands) {
        auto *each = new SkinButton(command, this);
        each->setGeometry(layout::commandButton(command));
        each->setAccessibleName(texts().buttonCaption[indexOf(command)]);
        each->setAccessibleDescription(texts().buttonHint[indexOf(command)]);
        // The icon buttons say in words what they do.
        each->setToolTip(texts().buttonTip[indexOf(command)]);
        m_buttons[indexOf(command)] = each;
        connect(each, &SkinButton::clicked, this, &MainWindow::runCommand);
        connect(each, &SkinButton::mouseMoved, this, &MainWindow::commandHovered);
    }
    // The small list buttons lie on their strips.
    for (Command command : {Command::ImportUrls, Command::ExportUrls, Command::SortAddresses})
        button(command)->raise();
    for (const ScrollArrow &arrow : m_arrows)
        arrow.box->raise();
}

} // namespace trawl::ui
