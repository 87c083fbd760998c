#include "mailtrawl/ui/mainwindow.h"

#include "common/buildinfo.h"
#include "common/clock.h"
#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/results/listactions.h"
#include "mailtrawl/search/keywordsearch.h"
#include "mailtrawl/search/querybuilder.h"
#include "mailtrawl/ui/commdlg.h"
#include "mailtrawl/ui/installpaths.h"
#include "mailtrawl/ui/settingsdialog.h"
#include "mailtrawl/ui/uitexts.h"
#include "mailtrawl/ui/uniformlistview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace trawl::ui {

namespace {

constexpr int MarkerTimerMs = 50;
constexpr int BusyTimerMs = 750;
constexpr int ArrowTimerMs = 120;

// Selector label Left (twips) for marks 0..4: timeout and parallel rows, and the depth row.
constexpr std::array<int, 5> TimeoutLabelLeft{2355, 3735, 5100, 6540, 7890};
constexpr std::array<int, 5> DepthLabelLeft{2400, 3780, 5145, 6585, 7935};
constexpr std::array<int, 3> SelectorLabelTop{2985, 3435, 3885};
// The Left of a selector row's value label on mark i, in pixels.
int selectorLabelLeft(int row, int mark)
{
    return (row == 1 ? DepthLabelLeft : TimeoutLabelLeft)[size_t(mark)] / MainWindow::Twips;
}
// The mark a row's label sits on before anything is restored or chosen.
constexpr std::array<int, 3> DesignMark{1, 2, 2};
constexpr std::array<int, 5> MarkLeft{122, 209, 302, 395, 488};
constexpr std::array<int, 5> MarkWidth{87, 93, 93, 93, 93};
constexpr std::array<int, 3> MarkTop{198, 228, 258};

// Command buttons: index, rectangle.
struct ButtonPlace
{
    int index;
    QRect rect;
};
const ButtonPlace ButtonPlaces[] = {
    {0, {716, 3, 14, 14}},     {1, {733, 3, 14, 14}},     {2, {149, 31, 107, 24}},
    {5, {257, 31, 142, 24}},   {6, {400, 31, 108, 24}},   {7, {509, 31, 71, 24}},
    {8, {587, 31, 71, 24}},    {9, {665, 31, 82, 24}},    {10, {645, 98, 102, 17}},
    {13, {639, 142, 108, 17}}, {15, {641, 186, 106, 17}}, {12, {653, 230, 94, 17}},
    {11, {676, 274, 71, 17}},  {14, {226, 353, 18, 24}},  {3, {408, 353, 18, 24}},
    {4, {408, 436, 18, 36}},
};

// The marker's target for the hovered top-menu item, in twips.
int markerTargetOf(int button)
{
    switch (button) {
    case 2:
        return 2685;
    case 5:
        return 4560;
    case 6:
        return 6465;
    case 7:
        return 7860;
    case 8:
        return 8985;
    case 9:
        return 10230;
    default:
        return -1;
    }
}

// Scroll arrow k: the list it moves and whether it moves up.
constexpr std::array<int, 6> ArrowList{1, 1, 2, 2, 0, 0};
bool arrowIsUp(int k)
{
    return k % 2 == 0;
}
const std::array<QPoint, 6> ArrowPlace{QPoint(226, 335), QPoint(226, 377), QPoint(408, 335),
                                       QPoint(408, 377), QPoint(408, 418), QPoint(408, 472)};

QFont cjkFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("SimSun")});
    font.setPointSizeF(9);
    return font;
}

QFont latinFont(qreal points)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(points);
    return font;
}

QString rgb(unsigned value)
{
    return QStringLiteral("#%1").arg(value, 6, 16, QLatin1Char('0'));
}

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
    void paintEvent(QPaintEvent *event) override
    {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(isEnabled() ? QColor(0x4a5f80) : QColor(0xa8b3c4), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // Inside the part of the list that its frame leaves visible.
        const QPointF centre(width() - 12.5, height() / 2.0);
        painter.drawPolyline(QPolygonF{centre + QPointF(-3.5, -1.75), centre + QPointF(0, 1.75),
                                       centre + QPointF(3.5, -1.75)});
    }
};

/// A result list: rows of the engine's model, uniform heights, no scroll bars of its own
/// (the skin's arrows sit over its right edge).
class ResultList final : public UniformListView
{
public:
    explicit ResultList(QWidget *parent) : UniformListView(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setTextElideMode(Qt::ElideRight);
        setMouseTracking(true);
        setViewportMargins(0, 0, 19, 0);
        setFont(latinFont(7.5));
        setStyleSheet(QStringLiteral("QListView { background: %1; color: %2; border: none; "
                                     "outline: 0; } QListView::item { padding: 0 2px; } "
                                     "QListView::item:selected { background: #3d6fb6; "
                                     "color: white; }")
                          .arg(rgb(skin::colors::ListBackground), rgb(skin::colors::ListText)));
    }
};

} // namespace

MainWindow::MainWindow(Session &session, Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_session(session), m_clock(clock),
      m_timer1(clock.createTimer(this)), m_timer2(clock.createTimer(this)),
      m_timer7(clock.createTimer(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(texts().appTitle);
    setAccessibleName(texts().appTitle);
    setFixedSize(750, 550);
    setFont(latinFont(9));
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    for (int k = 0; k < 6; ++k) {
        m_timer3[size_t(k)] = clock.createTimer(this);
        m_timer3[size_t(k)]->setObjectName(QStringLiteral("Timer3_%1").arg(k));
        connect(m_timer3[size_t(k)].get(), &Timer::timeout, this, [this, k] { Timer3_Timer(k); });
    }
    connect(m_timer1.get(), &Timer::timeout, this, &MainWindow::Timer1_Timer);
    connect(m_timer2.get(), &Timer::timeout, this, &MainWindow::Timer2_Timer);
    m_timer7->setObjectName(QStringLiteral("Timer7"));
    connect(m_timer7.get(), &Timer::timeout, this, &MainWindow::Timer7_Timer);
    // Only an exit waits for this; Timer7 acts on it at its next tick.
    connect(&m_session, &Session::resultJobsIdle, this, [this] { m_jobsEnded = true; });
    buildControls();
    connectSession();
    m_sinceFrame.start();
}

MainWindow::~MainWindow()
{
    // Views must not outlive the models they show.
    for (QListView *list : List1)
        list->setModel(nullptr);
}

void MainWindow::buildControls()
{
    // Beneath everything: the free space of the window resets the hint line.
    Image13 = new Hotspot(this);
    Image13->setObjectName(QStringLiteral("Image13"));
    Image13->setGeometry(3, 66, 744, 456);
    Image13->setAccessibleName(texts().appTitle);
    connect(Image13, &Hotspot::mouseMoved, this, [this] { setHint(texts().defaultHint); });

    Image20 = new Hotspot(this);
    Image20->setObjectName(QStringLiteral("Image20"));
    Image20->setAccessibleName(texts().nameDragBand);
    Image20->setGeometry(0, 0, 750, 64);
    connect(Image20, &Hotspot::pressed, this, [this](Qt::MouseButton) {
        // The desktop moves the window, as if its title bar were dragged.
        if (QWindow *handle = windowHandle())
            handle->startSystemMove();
    });

    fuyou = new PictureBox(this, [](QSize, qreal dpr) { return skin::marker(dpr); });
    fuyou->setObjectName(QStringLiteral("fuyou"));
    fuyou->setAccessibleName(texts().nameMarker);
    fuyou->setGeometry(MarkerStart / Twips, 58, 44, 4);
    fuyou->setAttribute(Qt::WA_TransparentForMouseEvents);

    buildSearchArea();
    buildOptionsArea();
    buildStatistics();
    buildLists();
    buildCommandColumn();

    Label3 =
        makeLabel(this, QStringLiteral("Label3"), QRect(8, 526, 10, 14), skin::colors::LabelText);
    Label3->setAccessibleName(texts().nameStatus);
    setHint(texts().defaultHint);

    Image22 = new PictureBox(this, [](QSize, qreal dpr) { return skin::busyFigure(dpr); });
    Image22->setObjectName(QStringLiteral("Image22"));
    Image22->setAccessibleName(texts().nameBusy);
    Image22->setGeometry(700, 452, 47, 70);
    Image22->hide();
    Picture5 = new PictureBox(this);
    Picture5->setObjectName(QStringLiteral("Picture5"));
    Picture5->setAccessibleName(texts().nameBusy);
    Picture5->setGeometry(712, 466, 21, 20);
    Picture5->hide();
}

void MainWindow::buildSearchArea()
{
    const UiTexts &t = texts();
    const QFont cjk = cjkFont();

    Image17 = new Hotspot(this);
    Image17->setObjectName(QStringLiteral("Image17"));
    Image17->setGeometry(164, 81, 169, 18);
    Image17->setCursor(skin::handCursor());
    Image17->setAccessibleName(t.tabCrawl);
    connect(Image17, &Hotspot::clicked, this,
            [this] { m_session.settings().setUrlPageShown(true); });
    connect(Image17, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintCrawlTab); });

    Image9 = new Hotspot(this);
    Image9->setObjectName(QStringLiteral("Image9"));
    Image9->setGeometry(20, 107, 88, 17);
    Image9->setAccessibleName(t.captionKeyword);
    Text1 = makeTextBox(this, QStringLiteral("Text1"), {108, 108, 220, 14}, cjk);
    Text1->setAccessibleName(t.captionKeyword);
    connect(Image9, &Hotspot::clicked, Text1, [this] { Text1->setFocus(); });

    Image8 = new Hotspot(this);
    Image8->setObjectName(QStringLiteral("Image8"));
    Image8->setGeometry(20, 132, 88, 17);
    Image8->setAccessibleName(t.captionExtra);
    Text2 = makeTextBox(this, QStringLiteral("Text2"), {108, 133, 220, 14}, cjk);
    Text2->setAccessibleName(t.captionExtra);
    connect(Image8, &Hotspot::clicked, Text2, [this] { Text2->setFocus(); });

    for (Hotspot *spot : {Image9, Image8})
        connect(spot, &Hotspot::mouseMoved, this, [this, spot] {
            setHint(spot == Image9 ? texts().hintKeyword : texts().hintExtra);
        });

    const QStringList *entries[] = {&languageEntries(), &countryEntries()};
    const QString names[] = {t.captionLanguage, t.captionCountry};
    for (int i = 0; i < 2; ++i) {
        auto *frame = new QWidget(this);
        frame->setObjectName(QStringLiteral("Picture10_%1").arg(i));
        frame->setGeometry(484, 106 + 25 * i, 108, 18);
        frame->setAccessibleName(names[i]);
        Picture10[size_t(i)] = frame;
        auto *combo = new FlatCombo(frame);
        combo->setObjectName(QStringLiteral("Combo1_%1").arg(i));
        combo->setGeometry(-2, -3, 111, 24);
        combo->setFont(cjk);
        combo->addItems(*entries[i]);
        combo->setAccessibleName(names[i]);
        combo->setMaxVisibleItems(16);
        combo->setStyleSheet(QStringLiteral(
            "QComboBox { background: #fafafa; color: #0f0f0f; border: 2px solid #fafafa; "
            "padding: 1px 2px 1px 4px; } QComboBox::drop-down { width: 16px; border: none; } "
            "QComboBox::down-arrow { image: none; }"));
        Combo1[size_t(i)] = combo;
        connect(combo, &QComboBox::currentIndexChanged, this, [this, i](int index) {
            if (m_loading)
                return;
            if (i == 0)
                m_session.settings().setLanguageIndex(index);
            else
                m_session.settings().setCountryIndex(index);
        });
    }

    // The crawl page covers the keyword page while shown.
    Picture4 =
        new PictureBox(this, [](QSize, qreal dpr) { return skin::crawlPageBackground(dpr); });
    Picture4->setObjectName(QStringLiteral("Picture4"));
    Picture4->setAccessibleName(t.tabCrawl);
    Picture4->setGeometry(15, 81, 585, 75);
    Picture4->hide();
    connect(Picture4, &PictureBox::mouseMoved, this, [this] { setHint(texts().defaultHint); });

    Image16 = new Hotspot(Picture4);
    Image16->setObjectName(QStringLiteral("Image16"));
    Image16->setGeometry(0, 0, 145, 17);
    Image16->setCursor(skin::handCursor());
    Image16->setAccessibleName(t.tabKeyword);
    connect(Image16, &Hotspot::clicked, this,
            [this] { m_session.settings().setUrlPageShown(false); });
    connect(Image16, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintKeyword); });

    Image18 = new Hotspot(Picture4);
    Image18->setObjectName(QStringLiteral("Image18"));
    Image18->setGeometry(5, 26, 106, 16);
    Image18->setAccessibleName(t.captionStartUrl);
    Text4 = makeTextBox(Picture4, QStringLiteral("Text4"), {112, 27, 454, 14}, cjk);
    Text4->setAccessibleName(t.captionStartUrl);
    connect(Image18, &Hotspot::clicked, Text4, [this] { Text4->setFocus(); });
    connect(Image18, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintStartUrl); });

    Check1 = new QCheckBox(Picture4);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(10, 53, 13, 13);
    Check1->setAccessibleName(t.captionStaySite);
    Check1->setMouseTracking(true);
    Check1->setStyleSheet(QStringLiteral("QCheckBox { spacing: 0; background: transparent; }"));
    useSkinCheckBox(Check1);
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_session.settings().setStaySite(on);
    });
    Image19 = new Hotspot(Picture4);
    Image19->setObjectName(QStringLiteral("Image19"));
    Image19->setGeometry(23, 51, 210, 16);
    Image19->setAccessibleName(t.captionStaySite);
    connect(Image19, &Hotspot::clicked, this, [this] { Check1->setChecked(!Check1->isChecked()); });
    connect(Image19, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintStaySiteCaption); });

    const auto bindText = [this](QLineEdit *box, auto setter) {
        connect(box, &QLineEdit::textChanged, this, [this, setter](const QString &text) {
            if (!m_loading)
                (m_session.settings().*setter)(text);
        });
    };
    bindText(Text1, &Settings::setKeyword);
    bindText(Text2, &Settings::setExtraKeyword);
    bindText(Text4, &Settings::setStartUrl);

    for (QWidget *w : {static_cast<QWidget *>(Text1), static_cast<QWidget *>(Text2),
                       static_cast<QWidget *>(Text4), static_cast<QWidget *>(Check1)})
        w->installEventFilter(this);
}

void MainWindow::buildOptionsArea()
{
    const UiTexts &t = texts();

    Image15 = new Hotspot(this);
    Image15->setObjectName(QStringLiteral("Image15"));
    Image15->setGeometry(86, 169, 119, 18);
    Image15->setCursor(skin::handCursor());
    Image15->setAccessibleName(t.tabFilter);
    connect(Image15, &Hotspot::clicked, this,
            [this] { m_session.settings().setFilterPageShown(true); });
    connect(Image15, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintFilterTab); });

    struct Caption
    {
        Hotspot *&spot;
        const char *name;
        int row;
        const QString &caption;
        const QString &hint;
    };
    const Caption captions[] = {{Image10, "Image10", 0, t.captionTimeout, t.hintTimeoutCaption},
                                {Image11, "Image11", 1, t.captionDepth, t.hintDepth},
                                {Image12, "Image12", 2, t.captionParallel, t.hintParallelCaption}};
    for (const Caption &c : captions) {
        c.spot = new Hotspot(this);
        c.spot->setObjectName(QString::fromLatin1(c.name));
        c.spot->setGeometry(30, MarkTop[size_t(c.row)], 88, 17);
        c.spot->setAccessibleName(c.caption);
        const QString hint = c.hint;
        connect(c.spot, &Hotspot::mouseMoved, this, [this, hint] { setHint(hint); });
    }

    std::array<Hotspot *, 5> *rows[] = {&Image4, &Image5, &Image6};
    const char *rowNames[] = {"Image4_%1", "Image5_%1", "Image6_%1"};
    const QString *markHints[] = {&t.hintTimeoutMarks, &t.hintDepth, &t.hintParallelMarks};
    const QStringList timeoutMarks = Settings::timeoutMarkCaptions();
    const QStringList depthMarks = Settings::depthMarkCaptions();
    const QStringList parallelMarks = Settings::parallelMarkCaptions();
    const QStringList *values[] = {&timeoutMarks, &depthMarks, &parallelMarks};
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 5; ++i) {
            auto *mark = new Hotspot(this);
            mark->setObjectName(QString::fromLatin1(rowNames[row]).arg(i));
            mark->setGeometry(MarkLeft[size_t(i)], MarkTop[size_t(row)], MarkWidth[size_t(i)], 16);
            mark->setCursor(skin::handCursor());
            mark->setAccessibleName(captions[row].caption + values[row]->at(i));
            (*rows[row])[size_t(i)] = mark;
            const QString hint = *markHints[row];
            connect(mark, &Hotspot::mouseMoved, this, [this, hint] { setHint(hint); });
            connect(mark, &Hotspot::clicked, this, [this, row, i] {
                if (row == 0)
                    Image4_Click(i);
                else if (row == 1)
                    Image5_Click(i);
                else
                    Image6_Click(i);
            });
        }
        auto *label = makeLabel(this, QStringLiteral("Label2_%1").arg(row),
                                QRect(selectorLabelLeft(row, DesignMark[size_t(row)]),
                                      SelectorLabelTop[size_t(row)] / Twips, 10, 14),
                                skin::colors::SelectorText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont bold = latinFont(9);
        bold.setBold(true);
        label->setFont(bold);
        label->setAccessibleName(captions[row].caption);
        Label2[size_t(row)] = label;
    }

    Picture3 =
        new PictureBox(this, [](QSize, qreal dpr) { return skin::filterPageBackground(dpr); });
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setAccessibleName(t.tabFilter);
    Picture3->setGeometry(15, 169, 585, 115);
    Picture3->hide();
    connect(Picture3, &PictureBox::mouseMoved, this, [this] { setHint(texts().defaultHint); });

    Image14 = new Hotspot(Picture3);
    Image14->setObjectName(QStringLiteral("Image14"));
    Image14->setGeometry(0, 1, 69, 17);
    Image14->setCursor(skin::handCursor());
    Image14->setAccessibleName(t.tabBasic);
    connect(Image14, &Hotspot::clicked, this,
            [this] { m_session.settings().setFilterPageShown(false); });
    connect(Image14, &Hotspot::mouseMoved, this, [this] { setHint(texts().hintBasicTab); });

    for (int i = 0; i < 4; ++i) {
        const int y = 27 + 21 * i;
        auto *spot = new Hotspot(Picture3);
        spot->setObjectName(QStringLiteral("Image21_%1").arg(i));
        spot->setGeometry(5, y, 163, 17);
        spot->setAccessibleName(t.captionFilter[size_t(i)]);
        Image21[size_t(i)] = spot;
        QLineEdit *box = makeTextBox(Picture3, QStringLiteral("Text3_%1").arg(i),
                                     {168, y + 1, 398, 14}, cjkFont());
        box->setAccessibleName(t.captionFilter[size_t(i)]);
        Text3[size_t(i)] = box;
        connect(spot, &Hotspot::clicked, box, [box] { box->setFocus(); });
        connect(spot, &Hotspot::mouseMoved, this,
                [this, i] { setHint(texts().hintFilter[size_t(i)]); });
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString &text) {
            if (!m_loading)
                m_session.settings().setFilterText(i, text);
        });
        box->installEventFilter(this);
    }
}

void MainWindow::buildStatistics()
{
    for (int i = 0; i < 9; ++i) {
        const int width = i <= 5 ? 84 : (i <= 7 ? 140 : 102);
        QLabel *label = makeLabel(this, QStringLiteral("Label1_%1").arg(i),
                                  QRect(592, 318 + 20 * i, width, 14), skin::colors::LabelText);
        label->setAccessibleName(texts().counterCaption[size_t(i)]);
        Label1[size_t(i)] = label;
    }
    Picture9 = new PictureBox(this, [](QSize, qreal dpr) { return skin::progressFrame(dpr); });
    Picture9->setObjectName(QStringLiteral("Picture9"));
    Picture9->setAccessibleName(texts().nameProgress);
    Picture9->setGeometry(620, 321, 51, 9);
    Picture9->hide();
    Picture8 = new PictureBox(
        Picture9, [](QSize size, qreal dpr) { return skin::progressFill(size.width(), dpr); });
    Picture8->setObjectName(QStringLiteral("Picture8"));
    Picture8->setAccessibleName(texts().nameProgress);
    Picture8->setGeometry(0, 0, 0, 9);
}

void MainWindow::buildLists()
{
    const QRect places[] = {{85, 417, 342, 74}, {85, 334, 160, 62}, {267, 334, 160, 62}};
    const QString names[] = {texts().listAddresses, texts().listPending, texts().listVisited};
    for (int i = 0; i < 3; ++i) {
        auto *list = new ResultList(this);
        list->setObjectName(QStringLiteral("List1_%1").arg(i));
        list->setGeometry(places[i]);
        list->setAccessibleName(names[i]);
        list->setModel(&m_session.state().list(SearchState::ListKind(i)));
        list->viewport()->installEventFilter(this);
        List1[size_t(i)] = list;
        connect(list, &QListView::clicked, this, [this, i] { List1_Click(i); });
        connect(list, &QListView::doubleClicked, this, [this, i] { List1_DblClick(i); });
    }
    // The filler strips behind the small list buttons.
    const QRect fillers[] = {{226, 353, 18, 24}, {408, 436, 18, 36}, {408, 353, 18, 24}};
    for (int i = 0; i < 3; ++i) {
        auto *strip = new PictureBox(
            this, [](QSize size, qreal dpr) { return skin::listButtonFiller(size, dpr); });
        strip->setObjectName(QStringLiteral("Picture7_%1").arg(i));
        strip->setGeometry(fillers[i]);
        Picture7[size_t(i)] = strip;
    }
    for (int k = 0; k < 6; ++k) {
        auto *arrow = new PictureBox(this);
        arrow->setObjectName(QStringLiteral("Picture6_%1").arg(k));
        arrow->setAccessibleName(arrowIsUp(k) ? texts().nameScrollUp : texts().nameScrollDown);
        arrow->setGeometry(QRect(ArrowPlace[size_t(k)], QSize(18, 18)));
        Picture6[size_t(k)] = arrow;
        showArrow(k, false);
        connect(arrow, &PictureBox::pressed, this, [this, k] { Picture6_MouseDown(k); });
        connect(arrow, &PictureBox::released, this, [this, k] { Picture6_MouseUp(k); });
    }
}

void MainWindow::buildCommandColumn()
{
    for (const ButtonPlace &place : ButtonPlaces) {
        auto *button = new SkinButton(place.index, this);
        button->setGeometry(place.rect);
        button->setAccessibleName(texts().buttonCaption[size_t(place.index)]);
        button->setAccessibleDescription(texts().buttonHint[size_t(place.index)]);
        Picture1[size_t(place.index)] = button;
        connect(button, &SkinButton::clicked, this, &MainWindow::Picture1_Click);
        connect(button, &SkinButton::mouseMoved, this, &MainWindow::Picture1_MouseMove);
    }
    // The small list buttons lie on their filler strips.
    for (int index : {14, 3, 4})
        Picture1[size_t(index)]->raise();
    for (PictureBox *arrow : Picture6)
        arrow->raise();
}

void MainWindow::connectSession()
{
    SearchState &state = m_session.state();
    CrawlEngine &crawl = m_session.crawl();
    connect(&state, &SearchState::counterChanged, this, [this] {
        m_countersDirty = true;
        scheduleFrame();
    });
    connect(&crawl, &CrawlEngine::statusChanged, this, &MainWindow::showStatus);
    // A start page or a search service that cannot be had is told in the hint line at once.
    connect(&crawl, &CrawlEngine::failureReported, this, &MainWindow::showStatus);
    connect(&crawl, &CrawlEngine::searchEnded, this, &MainWindow::searchEnded);
    connect(&crawl, &CrawlEngine::continueEnabledChanged, this, [this](bool enabled) {
        if (!m_session.running())
            setContinueButton(enabled);
    });
    connect(&m_session.commands(), &SearchCommands::searchStarted, this,
            &MainWindow::searchStarted);
    connect(&m_session.keyword(), &KeywordSearch::progressChanged, this, &MainWindow::showProgress);
    connect(&m_session.listFiles(), &ListFileCommands::writeFailed, this,
            [this](const QString &why) {
                setHint(why);
                m_session.prompter().message(texts().saveFailed.arg(why));
            });
    connect(&m_session.settings(), &Settings::changed, this, [this] {
        if (!m_loading)
            applySettings();
    });
}

// --- Load and unload -------------------------------------------------------------------------

void MainWindow::Form_Load()
{
    if (!MyDlg) {
        MyDlg = new CommDlg(this);
        MyDlg->setObjectName(QStringLiteral("MyDlg"));
    }
    m_session.load();
    m_session.state().flushNotifications();

    // The command bar: normal pictures; Stop and Continue start disabled in their disabled look.
    for (SkinButton *button : Picture1) {
        if (button)
            button->setPicture(skin::Look::Normal);
    }
    Picture1[11]->setEnabled(false);
    Picture1[11]->setPicture(skin::Look::Hover);
    setContinueButton(m_session.crawl().continueEnabled());

    applySettings();
    showCounters();

    MarkerTarget = markerLeft();
    // The down arrows sit at the lists' bottom edges; the small buttons reach down to them.
    Picture6[1]->move(Picture6[1]->x(), List1[1]->height() + 4725 / Twips);
    Picture6[3]->move(Picture6[3]->x(), List1[2]->height() + 4725 / Twips);
    Picture6[5]->move(Picture6[5]->x(), List1[0]->height() + 5975 / Twips);
    const auto stretch = [](QWidget *button, QWidget *strip, QWidget *arrowBelow) {
        const int height = arrowBelow->y() - button->y();
        button->resize(button->width(), height);
        strip->resize(strip->width(), height);
    };
    stretch(Picture1[4], Picture7[1], Picture6[5]);
    stretch(Picture1[14], Picture7[0], Picture6[1]);
    stretch(Picture1[3], Picture7[2], Picture6[3]);
    updateMarkerTimer();
}

void MainWindow::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    QString error;
    if (!m_session.save(&error))
        qWarning().noquote() << error;
    emit unloaded();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closed by the desktop (its shortcut, the task bar, a log-out): as the close button.
    if (!m_closingAllowed) {
        event->ignore();
        QTimer::singleShot(0, this, [this] { exitProgram(true); });
        return;
    }
    Form_Unload();
    event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        unloadWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::unloadWindow()
{
    m_timer7->stop();
    Form_Unload();
    m_closingAllowed = true;
    close();
}

void MainWindow::exitProgram(bool ask)
{
    if (m_timer7->isActive())
        return; // already on its way out
    if (ask && !m_session.prompter().confirm(QStringLiteral("您确定要退出吗？")))
        return;
    if (!m_session.resultJobsRunning()) {
        unloadWindow();
        return;
    }
    // A result-page job still fetches: the window goes at once, the program at the next tick
    // after the job has ended (or after ExitWaitMs, should it never say so).
    hide();
    m_session.crawl().setExiting(true);
    m_exitWaited = 0;
    m_jobsEnded = false;
    m_timer7->start(ExitTickMs);
}

void MainWindow::Timer7_Timer()
{
    m_exitWaited += ExitTickMs;
    if (m_jobsEnded || !m_session.resultJobsRunning() || m_exitWaited >= ExitWaitMs)
        unloadWindow();
}

// --- Settings shown -------------------------------------------------------------------------

void MainWindow::applySettings()
{
    const Settings &settings = m_session.settings();
    m_loading = true;
    if (Text1->text() != settings.keyword())
        Text1->setText(settings.keyword());
    if (Text2->text() != settings.extraKeyword())
        Text2->setText(settings.extraKeyword());
    if (Text4->text() != settings.startUrl())
        Text4->setText(settings.startUrl());
    for (int i = 0; i < 4; ++i) {
        if (Text3[size_t(i)]->text() != settings.filterText(i))
            Text3[size_t(i)]->setText(settings.filterText(i));
    }
    Check1->setChecked(settings.staySite() == 1);
    Combo1[0]->setCurrentIndex(settings.languageIndex());
    Combo1[1]->setCurrentIndex(settings.countryIndex());
    Picture4->setVisible(settings.urlPageShown());
    Picture3->setVisible(settings.filterPageShown());
    for (int row = 0; row < 3; ++row)
        placeSelectorLabel(row);
    m_loading = false;
}

void MainWindow::placeSelectorLabel(int row)
{
    const Settings &settings = m_session.settings();
    const QString caption = row == 0   ? Settings::timeoutCaption(settings.timeoutSeconds())
                            : row == 1 ? Settings::depthCaption(settings.depth())
                                       : Settings::parallelCaption(settings.parallelFetches());
    const QStringList values = row == 0   ? Settings::timeoutMarkCaptions()
                               : row == 1 ? Settings::depthMarkCaptions()
                                          : Settings::parallelMarkCaptions();
    QLabel *label = Label2[size_t(row)];
    label->setText(caption);
    label->adjustSize();
    label->resize(label->width(), 14);
    // A caption of no mark stays where the label was.
    const qsizetype mark = values.indexOf(caption);
    if (mark >= 0)
        label->move(selectorLabelLeft(row, int(mark)), SelectorLabelTop[size_t(row)] / Twips);
}

void MainWindow::Image4_Click(int Index)
{
    m_session.chooseTimeout(Index);
}

void MainWindow::Image5_Click(int Index)
{
    m_session.chooseDepth(Index);
}

void MainWindow::Image6_Click(int Index)
{
    m_session.chooseParallel(Index);
}

// --- Counters and status, once per frame ------------------------------------------------------

void MainWindow::showCounters()
{
    m_countersDirty = false;
    for (int i = 0; i < 9; ++i) {
        const QString text = m_session.state().counterText(Counter(i));
        if (Label1[size_t(i)]->text() != text)
            Label1[size_t(i)]->setText(text);
    }
}

void MainWindow::setHint(const QString &text)
{
    m_statusDirty = false;
    if (Label3->text() != text) {
        Label3->setText(text);
        Label3->adjustSize();
        Label3->resize(Label3->width(), 14);
    }
}

QString MainWindow::hintText() const
{
    return Label3->text();
}

void MainWindow::showStatus(const QString &text)
{
    m_pendingStatus = text;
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
    m_session.state().flushNotifications();
    paintFrame();
}

void MainWindow::paintFrame()
{
    m_frameScheduled = false;
    m_sinceFrame.restart();
    if (m_countersDirty)
        showCounters();
    if (m_statusDirty)
        setHint(m_pendingStatus);
}

// --- Command bar ----------------------------------------------------------------------------

void MainWindow::Picture1_MouseMove(int Index)
{
    const int target = markerTargetOf(Index);
    if (target >= 0) {
        MarkerTarget = target;
        updateMarkerTimer();
    }
    const QString &hint = texts().buttonHint[size_t(Index)];
    if (!hint.isEmpty())
        setHint(hint);
}

void MainWindow::Picture1_Click(int Index)
{
    switch (Index) {
    case 0:
        showMinimized();
        break;
    case 1:
    case 9:
        exitProgram(true);
        break;
    case 2:
        setHint(texts().defaultHint);
        break;
    case 3:
        m_session.exportUrls();
        break;
    case 4:
        m_session.sortAddresses();
        break;
    case 5:
        openUrl(QString::fromUtf8(build::homepage));
        break;
    case 6:
        if (!QDesktopServices::openUrl(
                QUrl(QStringLiteral("mailto:") + QString::fromUtf8(build::supportEmail))))
            setHint(QStringLiteral("无法打开邮件程序"));
        break;
    case 7: {
        // The manual is a local HTML file: the desktop's browser shows it.
        const QString manual = helpManualPath();
        if (manual.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
            setHint(QStringLiteral("无法打开使用帮助"));
        break;
    }
    case 8:
        showSettings();
        break;
    case 10:
        m_session.start();
        break;
    case 11:
        m_session.stop();
        break;
    case 12:
        m_session.saveAddresses();
        break;
    case 13:
        m_session.continueSearch();
        break;
    case 14:
        m_session.importUrls();
        break;
    case 15:
        if (m_session.clear())
            setContinueButton(false);
        break;
    default:
        break;
    }
    // A command shows its whole effect at once.
    showNow();
}

void MainWindow::setContinueButton(bool enabled)
{
    SkinButton *button = Picture1[13];
    button->setEnabled(enabled);
    button->setPicture(enabled ? skin::Look::Normal : skin::Look::Hover);
}

void MainWindow::openUrl(const QString &url)
{
    const QUrl target(url, QUrl::TolerantMode);
    const QString scheme = target.scheme().toLower();
    // Only web pages go to the desktop's opener: a row could name any scheme.
    if (!target.isValid() || (scheme != u"http" && scheme != u"https")) {
        setHint(QStringLiteral("无法打开这个网址：") + url);
        return;
    }
    if (!QDesktopServices::openUrl(target))
        setHint(QStringLiteral("无法打开这个网址：") + url);
}

void MainWindow::showSettings()
{
    auto *dialog =
        new SettingsDialog(m_session.keyword().metaSearch(), m_session.jobFactory(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->move(mapToGlobal(QPoint((width() - dialog->width()) / 2, 120)));
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const MetaSearchConfig config = dialog->config();
        config.save();
        m_session.keyword().setMetaSearch(config);
    });
    dialog->open();
}

// --- Busy state -----------------------------------------------------------------------------

void MainWindow::key_Unenable1()
{
    for (int i = 1; i <= 9; ++i) {
        if (Picture1[size_t(i)])
            Picture1[size_t(i)]->setEnabled(false);
    }
}

void MainWindow::key_Enable1()
{
    for (int i = 1; i <= 9; ++i) {
        if (Picture1[size_t(i)])
            Picture1[size_t(i)]->setEnabled(true);
    }
}

void MainWindow::key_Unenable2()
{
    for (int i = 10; i <= 13; ++i)
        Picture1[size_t(i)]->setEnabled(false);
}

void MainWindow::key_Enable2()
{
    for (int i = 10; i <= 13; ++i)
        Picture1[size_t(i)]->setEnabled(true);
}

void MainWindow::all_unEnable()
{
    for (int i = 0; i < 5; ++i) {
        Image4[size_t(i)]->setEnabled(false);
        Image5[size_t(i)]->setEnabled(false);
        Image6[size_t(i)]->setEnabled(false);
    }
    Combo1[0]->setEnabled(false);
    Combo1[1]->setEnabled(false);
    Text1->setEnabled(false);
    Text2->setEnabled(false);
    for (QWidget *w : {Image13, Image10, Image11, Image12, Image8, Image9})
        w->setEnabled(false);
    Picture3->setEnabled(false);
    Picture4->setEnabled(false);
    Image15->setEnabled(false);
    Image17->setEnabled(false);
    Image22->show();
    Picture5->setPainter([](QSize, qreal dpr) { return skin::busyFrame(0, dpr); });
    BusyFrame = 1;
    Picture5->show();
    m_timer2->start(BusyTimerMs);
    m_session.state().noResultShown = false;
    Picture1[3]->setEnabled(false);
    Picture1[14]->setEnabled(false);
    Picture1[15]->setEnabled(false);
    Picture1[15]->setPicture(skin::Look::Hover);
}

void MainWindow::all_Enable()
{
    for (int i = 0; i < 5; ++i) {
        Image4[size_t(i)]->setEnabled(true);
        Image5[size_t(i)]->setEnabled(true);
        Image6[size_t(i)]->setEnabled(true);
    }
    Combo1[0]->setEnabled(true);
    Combo1[1]->setEnabled(true);
    Text1->setEnabled(true);
    Text2->setEnabled(true);
    for (QWidget *w : {Image13, Image10, Image11, Image12, Image8, Image9})
        w->setEnabled(true);
    Picture3->setEnabled(true);
    Picture4->setEnabled(true);
    Image15->setEnabled(true);
    Image17->setEnabled(true);
    Image22->hide();
    Picture5->hide();
    m_timer2->stop();
    Picture1[3]->setEnabled(true);
    Picture1[14]->setEnabled(true);
    Picture1[15]->setEnabled(true);
    Picture1[15]->setPicture(skin::Look::Normal);
}

void MainWindow::Timer2_Timer()
{
    if (BusyFrame == 12)
        BusyFrame = 0;
    const int frame = BusyFrame;
    Picture5->setPainter([frame](QSize, qreal dpr) { return skin::busyFrame(frame, dpr); });
    Picture5->repaint();
    ++BusyFrame;
}

void MainWindow::searchStarted()
{
    key_Unenable1();
    key_Unenable2();
    all_unEnable();
    Picture1[11]->setEnabled(true);
    Picture1[11]->setPicture(skin::Look::Normal);
    for (int i : {10, 12, 13})
        Picture1[size_t(i)]->setPicture(skin::Look::Hover);
    setTimer1Enabled(false);
    if (!m_session.state().directedCrawl())
        MarkerTarget = 0;
}

void MainWindow::searchEnded()
{
    MarkerTarget = markerLeft();
    setTimer1Enabled(true);
    all_Enable();
    key_Enable1();
    key_Enable2();
    Picture1[11]->setEnabled(false);
    Picture1[11]->setPicture(skin::Look::Hover);
    Picture1[10]->setPicture(skin::Look::Normal);
    Picture1[12]->setPicture(skin::Look::Normal);
    setContinueButton(m_session.crawl().continueEnabled());
    Picture9->hide();
    // Why the search found nothing stays in view rather than "Search Completed."; so does a
    // search service that refused or failed.
    const QStringList sources = m_session.keyword().sourceReport();
    if (!m_session.crawl().endFailure().isEmpty())
        showStatus(m_session.crawl().endFailure());
    else if (!m_session.state().directedCrawl() && !sources.isEmpty())
        showStatus(sources.join(QStringLiteral("；")));
    showNow();
}

void MainWindow::showProgress(int widthTwips, bool visible)
{
    Picture8->resize(widthTwips / Twips, Picture8->height());
    Picture9->setVisible(visible);
}

// --- Marker ---------------------------------------------------------------------------------

int MainWindow::markerLeft() const
{
    return m_markerLeft;
}

void MainWindow::setMarkerLeft(int twips)
{
    m_markerLeft = twips;
    fuyou->move(twips / Twips, fuyou->y());
}

void MainWindow::setTimer1Enabled(bool enabled)
{
    m_timer1Enabled = enabled;
    updateMarkerTimer();
}

// The timer only runs while the marker has somewhere to go: a tick at its target does nothing.
void MainWindow::updateMarkerTimer()
{
    const bool needed = m_timer1Enabled && m_markerLeft != MarkerTarget;
    if (needed && !m_timer1->isActive())
        m_timer1->start(MarkerTimerMs);
    else if (!needed && m_timer1->isActive())
        m_timer1->stop();
}

void MainWindow::Timer1_Timer()
{
    const int left = m_markerLeft;
    const int target = MarkerTarget;
    if (left != target) {
        const int distance = std::abs(target - left);
        const int step = distance > 2700 ? 2700 : (distance > 210 ? 210 : 15);
        setMarkerLeft(left +
                      (target > left ? std::min(step, distance) : -std::min(step, distance)));
    }
    updateMarkerTimer();
}

// --- Lists and arrows -------------------------------------------------------------------------

void MainWindow::showArrow(int Index, bool pressed)
{
    // Image24: 0 up, 1 up pressed, 2 down, 3 down pressed.
    const int store = (arrowIsUp(Index) ? 0 : 2) + (pressed ? 1 : 0);
    PictureBox *arrow = Picture6[size_t(Index)];
    arrow->setProperty("picture", store);
    arrow->setPainter([store](QSize, qreal dpr) { return skin::arrow(store, dpr); });
}

void MainWindow::Picture6_MouseDown(int Index)
{
    showArrow(Index, true);
    moveSelection(Index);
    Timer3(Index).start(ArrowTimerMs);
}

void MainWindow::Picture6_MouseUp(int Index)
{
    showArrow(Index, false);
    Timer3(Index).stop();
}

void MainWindow::Timer3_Timer(int Index)
{
    moveSelection(Index);
}

void MainWindow::moveSelection(int arrow)
{
    const int listIndex = ArrowList[size_t(arrow)];
    QListView *list = List1[size_t(listIndex)];
    QAbstractItemModel *model = list->model();
    const int count = model ? model->rowCount() : 0;
    if (count == 0)
        return; // nothing to select in an empty list
    const QModelIndex current = list->currentIndex();
    const int selected = list->selectionModel()->isSelected(current) ? current.row() : -1;
    int row = 0;
    if (arrowIsUp(arrow))
        row = selected >= 1 ? selected - 1 : 0;
    else
        row = selected < count - 1 ? selected + 1 : count - 1;
    const QModelIndex target = model->index(row, 0);
    list->setCurrentIndex(target);
    list->scrollTo(target);
    List1_Click(listIndex);
}

void MainWindow::List1_Click(int Index)
{
    if (Index == 0)
        return;
    QListView *list = List1[size_t(Index)];
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return;
    const RowList &rows = m_session.state().list(SearchState::ListKind(Index));
    setHint(displayUrl(rows, current.row()));
}

void MainWindow::List1_DblClick(int Index)
{
    if (Index == 0)
        return;
    const QModelIndex current = List1[size_t(Index)]->currentIndex();
    if (!current.isValid())
        return;
    openUrl(displayUrl(m_session.state().list(SearchState::ListKind(Index)), current.row()));
}

void MainWindow::focusInput(InputField field)
{
    if (field == InputField::Keyword)
        Text1->setFocus();
    else if (field == InputField::StartUrl)
        Text4->setFocus();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        if (watched == List1[0]->viewport()) {
            setHint(addressCountHint(m_session.state()));
        } else if (watched == Text1) {
            setHint(texts().hintKeyword);
        } else if (watched == Text2) {
            setHint(texts().hintExtra);
        } else if (watched == Text4) {
            setHint(texts().hintStartUrl);
        } else if (watched == Check1) {
            setHint(texts().hintStaySiteBox);
            // The box ignores moves; passed on, the page beneath would show its own hint.
            return true;
        } else {
            for (int i = 0; i < 4; ++i) {
                if (watched == Text3[size_t(i)])
                    setHint(texts().hintFilter[size_t(i)]);
            }
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched == List1[0]->viewport()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && Picture1[12]->isEnabled()) {
            Picture1_Click(12);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, skin::windowBackground(devicePixelRatioF()));
}

} // namespace trawl::ui
