/*
 * Draws the main window's artwork in code and hands it out as pixmaps, from whole backgrounds down
 * to buttons, arrows and progress bars. A public function builds a key and calls cached(), which
 * paints once per key and device pixel ratio and returns the stored picture afterwards. Positions
 * come from the layout table and words from texts(). Most buttons copy the piece of window
 * background beneath them, so the background is painted first, on demand. Two global recorder
 * pointers let the same painting code list its captions and regions. Neither they nor the cache
 * has a lock, so painting belongs on one thread.
 */
#include "mailtrawl/ui/skin.h"

#include "mailtrawl/ui/layout.h"
#include "mailtrawl/ui/uitexts.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <array>
#include <functional>

namespace trawl::ui::skin {

namespace {

// The palette. Navy band and frame, light grey-blue body with white cards, one blue accent.
namespace pal {
// These numbers carry no alpha byte, so they go through col() and are not used as finished
// colours.
constexpr QRgb BandTop = 0x0B1B34;
constexpr QRgb BandBottom = 0x17385F;
constexpr QRgb BandRule = 0x0A1730;
constexpr QRgb Frame = 0x10264A;
constexpr QRgb Body = 0xE6EBF2;
constexpr QRgb Card = 0xF8FAFC;
constexpr QRgb CardBorder = 0xD0D9E5;
constexpr QRgb TabIdle = 0xDCE3ED;
constexpr QRgb TabIdleBorder = 0xC6D0DE;
constexpr QRgb TabIdleText = 0x5E6E86;
constexpr QRgb TabActiveText = 0x143562;
constexpr QRgb Caption = 0x2A3A52;
constexpr QRgb CaptionSoft = 0x4B5B73;
constexpr QRgb Rule = 0xE2E8F0;
constexpr QRgb WellBorder = 0xB5C3D5;
constexpr QRgb Accent = 0x2F6FED;
constexpr QRgb AccentDark = 0x1E54C2;
constexpr QRgb AccentLight = 0x5E9DFF;
constexpr QRgb AccentTint = 0xE3ECFD;
constexpr QRgb AccentTintBorder = 0xA9C2EE;
constexpr QRgb Ink = 0x1B2E4A;
constexpr QRgb InkMuted = 0x566A88;
constexpr QRgb MenuText = 0xC3D2E7;
constexpr QRgb Column = 0xEDF1F6;
constexpr QRgb ColumnBorder = 0xCBD5E2;
constexpr QRgb ColumnPressed = 0xC8D4E5;
constexpr QRgb Glyph = 0x4A5F80;
constexpr QRgb GlyphPressed = 0x243E66;
constexpr QRgb Danger = 0xD9434B;
constexpr QRgb StatusBar = 0xDAE2EC;
constexpr QRgb StatusRule = 0xC5D0DD;
// The selector bar, dark to light; every shade keeps #EAEAEA text above 4.5:1 contrast.
constexpr std::array<QRgb, 5> Segments = {0x15294A, 0x1C3559, 0x244269, 0x2C4F7A, 0x355C8B};
} // namespace pal

// QColor::fromRgb() ignores the alpha byte, which is 0 in the palette's numbers, and gives an
// opaque colour; the wanted alpha is set afterwards. Read with its alpha, a value such as 0x2F6FED
// would be fully transparent.
QColor col(QRgb rgb, int alpha = 255)
{
    QColor c = QColor::fromRgb(rgb);
    c.setAlpha(alpha);
    return c;
}

// The window's measures; where the controls sit comes from the layout table.
constexpr int WindowWidth = layout::windowSize.width();
constexpr int WindowHeight = layout::windowSize.height();
constexpr int BandHeight = layout::bandHeight;
constexpr int FrameWidth = layout::frameWidth;
// Where the moving part of the busy figure sits inside the whole figure. The dial's centre (22.5,
// 24) less this offset is (10.5, 10), the exact middle of the 21 x 20 picture that busyFrame()
// makes.
const QPoint DialOffset(12, 14);
const QPointF DialCentre(22.5, 24.0);

enum class Kind { Window, Menu, Command, ListSmall };

// Picks the painter for a button, and also decides who takes part in the common font size, since
// commandFont() measures the commands of Kind::Command. The switch has no default, so a compiler
// that warns about missing enumerators points here when a command is added.
Kind kindOf(Command command)
{
    switch (command) {
    case Command::Minimize:
    case Command::Close:
        return Kind::Window;
    case Command::MailSearch:
    case Command::Website:
    case Command::MailUs:
    case Command::Help:
    case Command::Settings:
    case Command::Exit:
        return Kind::Menu;
    case Command::Start:
    case Command::Stop:
    case Command::Save:
    case Command::Continue:
    case Command::Clear:
        return Kind::Command;
    case Command::ExportUrls:
    case Command::SortAddresses:
    case Command::ImportUrls:
        return Kind::ListSmall;
    }
    return Kind::Command;
}

// ---- caching and canvas ----------------------------------------------------------------

QPixmap cached(const QString &key, QSize size, qreal dpr,
               const std::function<void(QPainter &)> &paint)
{
    // Never destroyed: pixmaps must not outlive the application object at exit.
    static auto *const cache = new QHash<QString, QPixmap>;
    const QString fullKey = key + QLatin1Char('@') + QString::number(dpr, 'g', 6);
    const auto found = cache->constFind(fullKey);
    if (found != cache->constEnd())
        return found.value();
    // An empty size would make a null pixmap, which cannot be painted on, so one pixel is the
    // least.
    size = size.expandedTo(QSize(1, 1));
    // Rounded up, so that no logical pixel is cut off: 21 at a ratio of 1.25 is 26.25 and becomes
    // 27.
    QPixmap pixmap(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
    // Set before the painter opens, so that the painting code works in logical pixels whatever the
    // ratio.
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined pixels; the parts that a picture leaves open must be clear.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the hash and returned,
        // as a pixmap should not be shared while it is being painted.
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        // This may come back into cached(): a button's picture fetches the window background. The
        // search result above is not used again after this call, because the nested insert can
        // move the hash's contents.
        paint(painter);
    }
    cache->insert(fullKey, pixmap);
    return pixmap;
}

// ---- fonts and text --------------------------------------------------------------------

QFont cjkFont(int pixels)
{
    // The first installed family wins, and the list spans several platforms. Pixel sizes, not
    // points, keep the text in step with the fixed geometry whatever the screen's DPI.
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans SC"), QStringLiteral("PingFang SC")});
    font.setPixelSize(pixels);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Used for the product name in the band; the captions use cjkFont().
QFont latinFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma"),
                      QStringLiteral("Segoe UI"), QStringLiteral("Verdana")});
    font.setPixelSize(pixels);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// While set, every caption painted is also written down (paintedCaptions()).
QList<PaintedCaption> *recorder = nullptr;
// While set, what is painted is also written down here, in the coordinates of the painter's
// target: the list of painted regions comes from the painting itself.
QList<PaintedRegion> *regionRecorder = nullptr;

// The rectangle goes through the painter's transform, so a shifted painter still yields
// coordinates of its target. The font is read from the painter at this moment, so callers set it
// first. Without a region recorder the call does nothing.
void record(QPainter &p, const QRectF &rect, const QString &caption = {})
{
    if (regionRecorder)
        regionRecorder->append({caption, p.transform().mapRect(rect), p.font()});
}

// True when the widest line fits. An empty list would pass as well, which is why fitCaption()
// tests for one beforehand.
bool fitsWidth(const QFont &font, const QStringList &lines, qreal width)
{
    const QFontMetricsF metrics(font);
    return std::all_of(lines.begin(), lines.end(), [&](const QString &line) {
        return metrics.horizontalAdvance(line) <= width;
    });
}

// The caption broken into two lines at the blank nearest its middle; empty without a blank.
QStringList twoLines(const QString &caption)
{
    // In "Stop after page", 15 long, the middle is 7 and the blanks at 4 and 10 are both 3 away.
    // The strict comparison keeps the earlier one, so the lines are "Stop" and "after page".
    const qsizetype middle = caption.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u' ' && (best < 0 || qAbs(i - middle) < qAbs(best - middle)))
            best = i;
    }
    // -1 means no blank was found, and 0 a leading one, which would leave the first line empty.
    if (best <= 0)
        return {};
    return {caption.left(best), caption.mid(best + 1)};
}

// Draws a caption at the largest size that fitCaption() finds for the rectangle, on one line or
// two, and tells both recorders. The painter keeps the font and pen set here, so code that draws
// afterwards chooses its own pen.
void text(QPainter &p, const QRectF &rect, const QString &caption, QRgb colour,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, int pixels = 12)
{
    const PaintedCaption fitted = fitCaption(caption, rect, pixels);
    if (recorder)
        recorder->append(fitted);
    p.setFont(fitted.font);
    p.setPen(col(colour));
    if (fitted.lines.size() == 1)
        p.drawText(rect, align | Qt::TextSingleLine, caption);
    else
        p.drawText(rect, align, fitted.lines.join(u'\n'));
    record(p, rect, caption);
}

// Paints into a throwaway picture with the region recorder on.
QList<PaintedRegion> recorded(QSize size, const std::function<void(QPainter &)> &paint)
{
    QList<PaintedRegion> regions;
    // The picture exists to give the painter something to draw on; its pixels are dropped and just
    // the notes are returned.
    QImage scratch(size, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    regionRecorder = &regions;
    paint(painter);
    // Taken back before the list leaves the function, or the next painting would write through a
    // dangling pointer. The single pointer also means that recordings must not be nested: the
    // inner one would switch the outer one off.
    regionRecorder = nullptr;
    return regions;
}

// A rectangle whose 1 px outline falls on whole pixels: covers exactly `r`.
QRectF outline(const QRect &r)
{
    // For a 20 x 20 rectangle at (10, 10) this gives 19 x 19 at (10.5, 10.5); a 1 pixel pen then
    // covers exactly 10 to 30. Without the inset, antialiasing would smear the line over two
    // pixels.
    return QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
}

QPen hairline(QColor colour, qreal width = 1.0)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// ---- shared pieces of the window --------------------------------------------------------

// A sunken field for a Qt text box or drop-down at `box`: light fill and a thin border with
// `pad` pixels between border and widget.
void well(QPainter &p, const QRect &box, int pad = 2, QRgb fill = 0xFAFAFA)
{
    // The frame grows outwards by pad, so the widget keeps its own rectangle and does not cover
    // the border: a box of 100 x 20 with pad 2 gets a frame of 104 x 24.
    const QRect frame = box.adjusted(-pad, -pad, pad, pad);
    p.setPen(hairline(col(pal::WellBorder)));
    p.setBrush(col(fill));
    p.drawRoundedRect(outline(frame), 3, 3);
    // A faint inner shadow along the top edge.
    p.setPen(hairline(col(0x10264A, 20)));
    // Inset by 2.5 at both ends to stay clear of the rounded corners. The right end subtracts just
    // 1.5 because QRect::right() already lies one pixel inside the edge.
    p.drawLine(QPointF(frame.left() + 2.5, frame.top() + 1.5),
               QPointF(frame.right() - 1.5, frame.top() + 1.5));
}

// Two faint layers, shifted down by 2 and by 1. The first row below the card gets both and the
// second row one, which makes the shadow fade. It has to be painted before its card, which hides
// the rest of it.
void cardShadow(QPainter &p, const QRectF &card, qreal radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(col(0x0E2548, 14));
    p.drawRoundedRect(card.translated(0, 2), radius, radius);
    p.setBrush(col(0x0E2548, 18));
    p.drawRoundedRect(card.translated(0, 1), radius, radius);
}

void card(QPainter &p, const QRect &r, qreal radius = 6)
{
    cardShadow(p, outline(r), radius);
    p.setPen(hairline(col(pal::CardBorder)));
    p.setBrush(col(pal::Card));
    p.drawRoundedRect(outline(r), radius, radius);
}

// A card whose top carries a row of tabs: the active tab grows out of the panel, the idle tab
// sits lower and darker against the panel's top edge.
void tabbedCard(QPainter &p, const QRect &panel, const QRect &activeTab, const QRect &idleTab,
                const QString &activeCaption, const QString &idleCaption)
{
    // The order is shadow, idle tab, panel joined with the active tab, accent cap, caption. Later
    // pieces hide the edges of earlier ones, so changing the order brings stray border lines into
    // view.
    const QRectF panelRect = outline(panel);
    cardShadow(p, panelRect, 6);

    // Idle tab first, so the panel's border runs over its foot.
    const QRectF idle(idleTab.left() + 0.5, idleTab.top() + 2.5, idleTab.width() - 1,
                      panel.top() - idleTab.top() + 2);
    QPainterPath idlePath;
    idlePath.addRoundedRect(idle, 5, 5);
    p.setPen(hairline(col(pal::TabIdleBorder)));
    p.setBrush(col(pal::TabIdle));
    p.drawPath(idlePath);
    // The caption is centred in the part of the tab that stays visible, from 2 below its top down
    // to the panel's edge.
    text(
        p,
        QRectF(idleTab.left(), idleTab.top() + 2, idleTab.width(), panel.top() - idleTab.top() - 2),
        idleCaption, pal::TabIdleText, Qt::AlignCenter);

    QPainterPath shape;
    shape.addRoundedRect(panelRect, 6, 6);
    QPainterPath tab;
    // The tab reaches 10 pixels into the panel, beyond its 5 pixel corner radius, so its lower
    // corners disappear inside the panel when the two are joined.
    const QRectF active(activeTab.left() + 0.5, activeTab.top() + 0.5, activeTab.width() - 1,
                        panel.top() - activeTab.top() + 10);
    tab.addRoundedRect(active, 5, 5);
    // Joined into one path, panel and tab share a single outline. Drawn apart, the panel's top
    // border would cut across the tab's foot.
    shape = shape.united(tab);
    p.setPen(hairline(col(pal::CardBorder)));
    p.setBrush(col(pal::Card));
    p.drawPath(shape);

    // Accent cap on the active tab.
    p.save();
    // The clip gives the straight accent bar the rounded top corners of the tab. The save and
    // restore around it keep the clip from cutting off what is drawn next.
    p.setClipPath(tab);
    p.setPen(Qt::NoPen);
    p.setBrush(col(pal::Accent));
    p.drawRect(QRectF(activeTab.left(), activeTab.top(), activeTab.width(), 2.5));
    p.restore();

    text(p,
         QRectF(activeTab.left(), activeTab.top() + 1, activeTab.width(),
                panel.top() - activeTab.top()),
         activeCaption, pal::TabActiveText, Qt::AlignCenter);
}

void bodyBase(QPainter &p)
{
    // Fills the whole window's rectangle, in window coordinates. The two pages shift the painter
    // first and rely on this covering their smaller picture as well.
    p.fillRect(QRect(0, 0, WindowWidth, WindowHeight), col(pal::Body));
}

void logo(QPainter &p, const QRectF &r)
{
    // The mark is drawn from the centre of the square with fixed offsets, so another size of
    // square moves it but does not scale it.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, col(pal::AccentLight));
    g.setColorAt(1, col(pal::AccentDark));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, 6, 6);
    p.setPen(hairline(col(0xFFFFFF, 60)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);

    // An envelope caught in the sweep of a net.
    const QPointF c = r.center();
    const QRectF env(c.x() - 7.5, c.y() - 4.5, 15, 10);
    p.setPen(hairline(col(0xFFFFFF), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(env, 1.5, 1.5);
    QPainterPath flap;
    flap.moveTo(env.left() + 0.8, env.top() + 0.8);
    flap.lineTo(c.x(), c.y() + 1.2);
    flap.lineTo(env.right() - 0.8, env.top() + 0.8);
    p.drawPath(flap);
    p.setPen(hairline(col(0xFFFFFF, 150), 1.2));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. From 200 over
    // 140 degrees ends at 340, which is the lower part of the ellipse.
    p.drawArc(QRectF(c.x() - 11, c.y() - 2, 22, 14), 200 * 16, 140 * 16);
}

void band(QPainter &p)
{
    // Covers the full width, so the frame painted later starts below it and leaves the top edge to
    // the band.
    const QRect bandRect(0, 0, WindowWidth, BandHeight);
    QLinearGradient g(0, 0, 0, BandHeight);
    g.setColorAt(0, col(pal::BandTop));
    g.setColorAt(1, col(pal::BandBottom));
    p.fillRect(bandRect, g);
    // A soft glow behind the product name.
    QRadialGradient glow(QPointF(70, 40), 170);
    // The glow falls from alpha 46 to nothing at 170 pixels, so filling the whole band with it
    // leaves no visible edge.
    glow.setColorAt(0, col(pal::AccentLight, 46));
    glow.setColorAt(1, col(pal::AccentLight, 0));
    p.fillRect(bandRect, glow);

    logo(p, QRectF(14, 25, 26, 26));
    // The product name has its own typeface and a fixed size, so it bypasses text() and its
    // fitting. That is why the region is recorded by hand just below, after the font is set.
    p.setFont(latinFont(17, QFont::Bold));
    p.setPen(col(0xFFFFFF));
    p.drawText(QRectF(47, 24, 100, 28), Qt::AlignLeft | Qt::AlignVCenter, texts().appTitle);
    record(p, QRectF(47, 24, 100, 28), texts().appTitle);

    // The track of the sliding marker under the menu row.
    p.setPen(hairline(col(0xFFFFFF, 22)));
    p.drawLine(
        QPointF(layout::commandButton(Command::MailSearch).left(), layout::markerTrackY + 0.5),
        QPointF(744, layout::markerTrackY + 0.5));

    p.setPen(QPen(col(pal::BandRule), 1));
    // The half pixel puts the line on the band's last row, still inside it.
    p.drawLine(QPointF(0, BandHeight - 0.5), QPointF(WindowWidth, BandHeight - 0.5));
}

void frameAndStatus(QPainter &p)
{
    // Status bar.
    const QRect status = layout::statusBar;
    // paintWindow() calls this last, so the status bar and the frame lie over the body and over
    // whatever reaches the window's edge.
    p.fillRect(status, col(pal::StatusBar));
    p.setPen(QPen(col(pal::StatusRule), 1));
    p.drawLine(QPointF(status.left(), status.top() + 0.5),
               QPointF(status.right() + 1, status.top() + 0.5));
    // Frame: the band's navy continues round the body.
    p.setPen(Qt::NoPen);
    p.setBrush(col(pal::Frame));
    // Three strips, left, right and bottom, all starting below the band or at the foot.
    p.drawRect(QRect(0, BandHeight, FrameWidth, WindowHeight - BandHeight));
    p.drawRect(QRect(WindowWidth - FrameWidth, BandHeight, FrameWidth, WindowHeight - BandHeight));
    p.drawRect(QRect(0, WindowHeight - FrameWidth, WindowWidth, FrameWidth));
    p.setPen(QPen(col(0x06101F), 1));
    p.setBrush(Qt::NoBrush);
    // The outermost line goes round the whole window, band included.
    p.drawRect(QRectF(0.5, 0.5, WindowWidth - 1, WindowHeight - 1));
}

// ---- the search and options cards --------------------------------------------------------

void searchCard(QPainter &p, bool crawlActive)
{
    // Paints the search card with one of its two tabs in front. The window background holds the
    // keyword state, and the crawl state is painted into a page picture of its own.
    const UiTexts &t = texts();
    if (crawlActive) {
        tabbedCard(p, layout::searchPanel, layout::crawlTab, layout::keywordTab, t.tabCrawl,
                   t.tabKeyword);
        // The crawl page's own rectangles are in its coordinates.
        const QPoint o = layout::crawlPage.topLeft();
        // Rectangles of the page are moved into window coordinates here, and paintCrawlPage()
        // moves the painter back. With a page at (100, 50), a field at (5, 6) is drawn at (105,
        // 56) and lands on (5, 6) of the page's picture.
        text(p, layout::startUrlCaptionText.translated(o), t.captionStartUrl, pal::Caption);
        well(p, layout::startUrlEdit.translated(o));
        text(p, layout::staySiteCaptionText.translated(o), t.captionStaySite, pal::Caption);
    } else {
        tabbedCard(p, layout::searchPanel, layout::keywordTab, layout::crawlTab, t.tabKeyword,
                   t.tabCrawl);
        text(p, layout::keywordCaptionText, t.captionKeyword, pal::Caption);
        text(p, layout::extraKeywordCaptionText, t.captionExtra, pal::Caption);
        well(p, layout::keywordEdit);
        well(p, layout::extraKeywordEdit);
        text(p, layout::languageCaptionText, t.captionLanguage, pal::Caption,
             Qt::AlignRight | Qt::AlignVCenter);
        text(p, layout::countryCaptionText, t.captionCountry, pal::Caption,
             Qt::AlignRight | Qt::AlignVCenter);
        // The drop-downs get a narrower gap of 1 and a white ground; the text boxes above keep the
        // defaults of well().
        well(p, layout::languageFrame, 1, 0xFFFFFF);
        well(p, layout::countryFrame, 1, 0xFFFFFF);
    }
}

// The bar under a selector row's marks, one segment per mark.
void selectorBar(QPainter &p, layout::Selector row)
{
    // The bar starts at the first mark and runs to a fixed right edge, so the marks of the row
    // decide where the segments divide.
    const QRect first = layout::selectorMark(row, 0);
    const int top = first.top();
    const QRectF bar(first.left(), top, layout::selectorBarRight - first.left(), 16);
    QPainterPath pill;
    pill.addRoundedRect(bar, 8, 8);
    p.save();
    // The segments are plain rectangles; clipping them to the pill rounds the two outer ends and
    // leaves the inner joints straight.
    p.setClipPath(pill);
    const int marks = layout::markCount(row);
    for (int i = 0; i < marks; ++i) {
        const QRect mark = layout::selectorMark(row, i);
        // A segment ends where the next mark begins, and the last one at the end of the bar, so no
        // gap opens between them.
        const int right =
            i + 1 < marks ? layout::selectorMark(row, i + 1).left() : layout::selectorBarRight;
        const QRectF seg(mark.left(), top, right - mark.left(), 16);
        // The segments darken to the left; a row of more marks takes the steps between.
        const qreal along = marks > 1 ? qreal(i) * (pal::Segments.size() - 1) / (marks - 1) : 0;
        // The place along the five shades is split into a whole step and a remainder. In a row of
        // nine marks, mark 3 lies at 3 * 4 / 8 = 1.5, halfway between shades 1 and 2. The last
        // mark gives 4.0, where high is held at 4 so that the array is not read past its end. With
        // five marks the shades are taken as they are.
        const size_t low = size_t(along);
        const size_t high = std::min(low + 1, pal::Segments.size() - 1);
        const qreal t = along - qreal(low);
        const QColor a = col(pal::Segments[low]);
        const QColor b = col(pal::Segments[high]);
        const QColor shade = QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                                              a.greenF() + (b.greenF() - a.greenF()) * t,
                                              a.blueF() + (b.blueF() - a.blueF()) * t);
        QLinearGradient g(seg.topLeft(), seg.bottomLeft());
        g.setColorAt(0, shade.lighter(112));
        g.setColorAt(1, shade);
        p.fillRect(seg, g);
        // A light line parts two segments; the first has no neighbour on its left.
        if (i > 0) {
            p.setPen(QPen(col(0xFFFFFF, 46), 1));
            p.drawLine(QPointF(mark.left() + 0.5, top), QPointF(mark.left() + 0.5, top + 16));
        }
    }
    // Top sheen.
    p.setPen(QPen(col(0xFFFFFF, 30), 1));
    p.drawLine(QPointF(bar.left(), top + 0.5), QPointF(bar.right(), top + 0.5));
    p.restore();
}

void optionsCard(QPainter &p, bool filterActive)
{
    // Like the search card: the window background holds the basic state, the filter state goes
    // into its own page picture.
    const UiTexts &t = texts();
    if (filterActive) {
        tabbedCard(p, layout::optionsPanel, layout::filterTab, layout::basicTab, t.tabFilter,
                   t.tabBasic);
        // The filter page's own rectangles are in its coordinates.
        const QPoint o = layout::filterPage.topLeft();
        // The caption and its box come from the same index, so the order of captionFilter must
        // follow that of the layout's filter rows.
        for (int i = 0; i < layout::FilterCount; ++i) {
            text(p, layout::filterCaptionText(i).translated(o), t.captionFilter[size_t(i)],
                 pal::Caption);
            well(p, layout::filterEdit(i).translated(o));
        }
    } else {
        tabbedCard(p, layout::optionsPanel, layout::basicTab, layout::filterTab, t.tabBasic,
                   t.tabFilter);
        // Indexed by the number of the selector, so this order must match the layout::Selector
        // values, and a further selector needs a caption here.
        const std::array<QString, 3> captions = {t.captionTimeout, t.captionDepth,
                                                 t.captionParallel};
        for (int r = 0; r < layout::SelectorCount; ++r) {
            const auto row = static_cast<layout::Selector>(r);
            text(p, layout::selectorCaptionText(row), captions[size_t(r)], pal::Caption);
            selectorBar(p, row);
        }
    }
}

// The command column's panel, a card of its own inside the window's frame.
void commandRail(QPainter &p)
{
    // Painted before the lower cards and the frame, and part of the picture that underlay() copies
    // for the command buttons.
    const QRectF rail = outline(layout::commandPanel);
    cardShadow(p, rail, 8);
    QLinearGradient g(rail.topLeft(), rail.topRight());
    g.setColorAt(0, col(0xDDE4EE));
    g.setColorAt(1, col(0xD3DCE8));
    p.setPen(hairline(col(pal::CardBorder)));
    p.setBrush(g);
    p.drawRoundedRect(rail, 8, 8);
}

// ---- the lower cards -------------------------------------------------------------------

void badge(QPainter &p, QPointF c, bool envelope)
{
    // A tinted disc of radius 15 with one of two signs, both drawn from the centre c with fixed
    // offsets.
    p.setPen(hairline(col(pal::AccentTintBorder)));
    p.setBrush(col(pal::AccentTint));
    p.drawEllipse(c, 15, 15);
    p.setPen(hairline(col(pal::Accent), 1.5));
    p.setBrush(Qt::NoBrush);
    if (envelope) {
        const QRectF env(c.x() - 8, c.y() - 5.5, 16, 11);
        p.drawRoundedRect(env, 1.5, 1.5);
        QPainterPath flap;
        flap.moveTo(env.left() + 1, env.top() + 1);
        flap.lineTo(c.x(), c.y() + 1);
        flap.lineTo(env.right() - 1, env.top() + 1);
        p.drawPath(flap);
    } else {
        // A globe: the pages that are crawled.
        p.drawEllipse(c, 8, 8);
        // The narrow ellipse inside the circle serves as a meridian and the line below as the
        // equator.
        p.drawEllipse(c, 3.5, 8);
        p.drawLine(QPointF(c.x() - 8, c.y()), QPointF(c.x() + 8, c.y()));
    }
}

void listWell(QPainter &p, const QRect &list)
{
    // The border lies one pixel outside the list's rectangle, so the list widget placed there does
    // not cover it.
    const QRect frame = list.adjusted(-1, -1, 1, 1);
    p.setPen(hairline(col(pal::WellBorder)));
    p.setBrush(col(0xFFFFFF));
    p.drawRoundedRect(outline(frame), 2, 2);
}

void lowerCards(QPainter &p)
{
    // The two lower cards: the lists with their captions and signs, then the counters. The wells
    // are drawn before the arrow rails, which would otherwise vanish under the white fill.
    const UiTexts &t = texts();
    card(p, layout::resultsCard);
    const QRect pending = layout::pendingList;
    const QRect visited = layout::visitedList;
    const QRect addresses = layout::addressList;
    text(p, layout::pendingCaptionText, t.listPending, pal::Caption);
    text(p, layout::visitedCaptionText, t.listVisited, pal::Caption);
    text(p, layout::addressCaptionText, t.listAddresses, pal::Caption);
    listWell(p, pending);
    listWell(p, visited);
    listWell(p, addresses);
    badge(p, layout::crawlBadge, false);
    badge(p, layout::addressBadge, true);
    // The arrow rail through the three lists' right columns.
    p.setPen(Qt::NoPen);
    // The rail has the same colour as the ground of columnKey() and of listButtonFiller(), so keys
    // and gaps join without a seam. It is 18 wide like the arrows and stays one pixel inside the
    // list: for a list 200 wide at 0 it covers the columns 181 to 198.
    p.setBrush(col(pal::Column));
    for (const QRect &l : {pending, visited, addresses})
        p.drawRect(QRect(l.right() - 18, l.top() + 1, 18, l.height() - 2));

    const QRect stats = layout::statsCard;
    card(p, stats);
    for (int i = 0; i < layout::CounterCount; ++i) {
        const int y = layout::counter(i).top();
        text(p, layout::counterCaptionText(i), t.counterCaption[size_t(i)], pal::CaptionSoft,
             Qt::AlignRight | Qt::AlignVCenter);
        // Rules go between the counters, so none follows the last.
        if (i + 1 < layout::CounterCount) {
            p.setPen(QPen(col(pal::Rule), 1));
            p.drawLine(QPointF(stats.left() + 10, y + 16.5), QPointF(stats.right() - 9, y + 16.5));
        }
    }
}

// ---- buttons ---------------------------------------------------------------------------

// Paints the window background that lies under a command's button, so that its picture is
// opaque and still seamless.
void underlay(QPainter &p, Command command, QSize size, qreal dpr)
{
    // Copies the button's place out of the finished window picture. The source rectangle counts in
    // the pixmap's own pixels and is multiplied by the ratio, while the target stays logical: at
    // ratio 2 a 60 x 24 button at (100, 20) reads 120 x 48 from (200, 40). The window painting
    // itself uses no buttons, so the two cannot call each other in a circle.
    const QRect at = layout::commandButton(command);
    const QPixmap bg = windowBackground(dpr);
    const QRectF source(at.left() * dpr, at.top() * dpr, size.width() * dpr, size.height() * dpr);
    p.drawPixmap(QRectF(QPointF(0, 0), QSizeF(size)), bg, source);
}

// At rest the button is just its sign on the band. Hover and press add a ground: red for close, a
// translucent white or black for the other, so that the band's gradient shows through.
void windowButton(QPainter &p, Command command, QSize size, Look look)
{
    const QRectF r(0, 0, size.width(), size.height());
    const bool close = command == Command::Close;
    if (look != Look::Normal) {
        QColor fill = close ? col(pal::Danger) : col(0xFFFFFF, 40);
        if (look == Look::Pressed)
            fill = close ? col(pal::Danger).darker(125) : col(0x000000, 70);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 3, 3);
    }
    // A pressed sign moves one pixel right and down. The other buttons use the same step, which
    // makes the press look alike across the window.
    const qreal shift = look == Look::Pressed ? 1 : 0;
    const QColor ink = look == Look::Normal ? col(pal::MenuText) : col(0xFFFFFF);
    p.setPen(hairline(ink, 1.4));
    const QPointF c = r.center() + QPointF(shift, shift);
    if (close) {
        p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
        p.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(3.5, -3.5));
    } else {
        p.drawLine(c + QPointF(-4, 2.5), c + QPointF(4, 2.5));
    }
}

void menuButton(QPainter &p, Command command, QSize size, Look look)
{
    // The ground is inset from the button's edges, so neighbouring entries do not touch when one
    // is lit.
    const QRectF r(0, 0, size.width(), size.height());
    if (look != Look::Normal) {
        p.setPen(Qt::NoPen);
        p.setBrush(look == Look::Hover ? col(0xFFFFFF, 26) : col(0x000000, 60));
        p.drawRoundedRect(r.adjusted(3, 2, -3, -2), 4, 4);
    }
    const qreal shift = look == Look::Pressed ? 1 : 0;
    // The caption goes through text() with a designed size of 13 instead of the usual 12, and
    // shrinks if a language needs more room.
    text(p, r.translated(shift, shift), texts().buttonCaption[indexOf(command)],
         look == Look::Normal ? pal::MenuText : 0xFFFFFF, Qt::AlignCenter, 13);
}

// The glyphs of the command column, drawn into an 11 x 11 box.
void commandGlyph(QPainter &p, Command command, const QRectF &box, const QColor &ink)
{
    // Strokes are placed from the box's centre, so shifting the box for a pressed button moves the
    // whole glyph. A command without a case gets no glyph.
    const QPointF c = box.center();
    p.setPen(hairline(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    switch (command) {
    case Command::Start: { // start: a magnifier
        p.drawEllipse(QPointF(c.x() - 1, c.y() - 1), 3.6, 3.6);
        p.drawLine(QPointF(c.x() + 1.7, c.y() + 1.7), QPointF(c.x() + 4.5, c.y() + 4.5));
        break;
    }
    case Command::Continue: { // continue: play
        QPainterPath tri;
        tri.moveTo(c.x() - 2.5, c.y() - 4);
        tri.lineTo(c.x() + 4, c.y());
        tri.lineTo(c.x() - 2.5, c.y() + 4);
        tri.closeSubpath();
        // Continue and Stop are solid shapes; the thinner pen rounds the triangle's corners
        // without making it much larger.
        p.setBrush(ink);
        p.setPen(hairline(ink, 1.0));
        p.drawPath(tri);
        break;
    }
    case Command::Clear: { // clear: a bin
        p.setPen(hairline(ink, 1.3));
        p.drawLine(QPointF(c.x() - 4.5, c.y() - 3), QPointF(c.x() + 4.5, c.y() - 3));
        p.drawLine(QPointF(c.x() - 1.5, c.y() - 4.8), QPointF(c.x() + 1.5, c.y() - 4.8));
        QPainterPath bin;
        bin.moveTo(c.x() - 3.3, c.y() - 3);
        bin.lineTo(c.x() - 2.6, c.y() + 4.5);
        bin.lineTo(c.x() + 2.6, c.y() + 4.5);
        bin.lineTo(c.x() + 3.3, c.y() - 3);
        p.drawPath(bin);
        break;
    }
    case Command::Save: { // save: arrow into a tray
        p.setPen(hairline(ink, 1.4));
        p.drawLine(QPointF(c.x(), c.y() - 4.8), QPointF(c.x(), c.y() + 1.5));
        p.drawLine(QPointF(c.x() - 2.8, c.y() - 1.2), QPointF(c.x(), c.y() + 1.6));
        p.drawLine(QPointF(c.x() + 2.8, c.y() - 1.2), QPointF(c.x(), c.y() + 1.6));
        QPainterPath tray;
        tray.moveTo(c.x() - 4.5, c.y() + 1.5);
        tray.lineTo(c.x() - 4.5, c.y() + 4.5);
        tray.lineTo(c.x() + 4.5, c.y() + 4.5);
        tray.lineTo(c.x() + 4.5, c.y() + 1.5);
        p.drawPath(tray);
        break;
    }
    case Command::Stop: { // stop: a rounded square
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(c.x() - 3.5, c.y() - 3.5, 7, 7), 1.5, 1.5);
        break;
    }
    default:
        break;
    }
}

bool inCommandColumn(Command command)
{
    // The kind is the single source for membership in the column, so commandFont() and
    // paintButton() cannot disagree about it.
    return kindOf(command) == Kind::Command;
}

// The part of a command column button that its artwork fills, in the button's coordinates:
// from its left edge to a few pixels inside the panel, the full height.
QRectF commandPill(Command command, QSize size)
{
    // For a button 90 wide at x 700 with artwork ending at x 770, right is min(90, 71) = 71 and
    // the pill is 70 wide from 0.5. The half pixels keep its border on whole pixels. When the
    // button is narrower than that, its own width decides.
    const int left = layout::commandButton(command).left();
    const qreal right = std::min<qreal>(size.width(), layout::commandArtworkRight + 1 - left);
    return {0.5, 0.5, right - 1, size.height() - 1.0};
}

// A pill holds, from left to right, padding, glyph, gap, caption and padding. commandFont() and
// commandButton() do their sums with the same constants, so a change reaches both.
constexpr qreal GlyphSize = 10;
constexpr qreal GlyphGap = 3;
constexpr qreal PillPadding = 3;
constexpr qreal PillRadius = 6;

// One size for the whole column, the largest (12 pixels at most) at which every caption and
// its glyph fit their pill; a longer text in another language takes a smaller size.
QFont commandFont()
{
    // Sizes from 12 down to 9 are measured and 8 is returned untested as the last resort, where
    // commandButton() may have to elide. One caption that does not fit rejects the size for the
    // whole column.
    for (int pixels = 12; pixels > 8; --pixels) {
        const QFontMetricsF metrics(cjkFont(pixels));
        bool fits = true;
        for (Command command : allCommands) {
            if (!inCommandColumn(command))
                continue;
            const QSize size = layout::commandButton(command).size();
            // A pill 70 wide has 64 between its paddings; less glyph and gap, the caption may take
            // 51.
            const qreal room = commandPill(command, size).width() - 2 * PillPadding;
            const QString &caption = texts().buttonCaption[indexOf(command)];
            fits = fits && GlyphSize + GlyphGap + metrics.horizontalAdvance(caption) <= room;
        }
        if (fits)
            return cjkFont(pixels);
    }
    return cjkFont(8);
}

// The command column: rounded keys inside the panel.
void commandButton(QPainter &p, Command command, QSize size, Look look)
{
    // Start is the primary key: solid accent at rest, pale with accent lettering on hover. The
    // others are white and differ in the glyph, which is red for Stop.
    const bool primary = command == Command::Start;
    const QRectF pill = commandPill(command, size);
    const qreal h = size.height();
    const qreal radius = PillRadius;

    QColor fill, border, ink, glyph;
    if (primary) {
        switch (look) {
        case Look::Normal:
            fill = col(pal::Accent), border = col(pal::AccentDark), ink = col(0xFFFFFF);
            glyph = ink;
            break;
        case Look::Hover:
            fill = col(pal::AccentTint), border = col(pal::AccentTintBorder);
            ink = col(pal::AccentDark), glyph = ink;
            break;
        case Look::Pressed:
            fill = col(pal::AccentDark), border = col(0x163F93), ink = col(0xFFFFFF);
            glyph = ink;
            break;
        }
    } else {
        switch (look) {
        case Look::Normal:
            fill = col(0xFFFFFF), border = col(0xBFCBDB), ink = col(pal::Ink);
            glyph = command == Command::Stop ? col(pal::Danger) : col(pal::Accent);
            break;
        case Look::Hover:
            fill = col(0xEEF2F8), border = col(0xC9D3E1), ink = col(pal::InkMuted);
            glyph = command == Command::Stop ? col(pal::Danger).lighter(125) : col(pal::InkMuted);
            break;
        case Look::Pressed:
            fill = col(0xD3DDEB), border = col(0xA8B8CD), ink = col(pal::Ink);
            glyph = command == Command::Stop ? col(pal::Danger).darker(115) : col(pal::AccentDark);
            break;
        }
    }
    // Normal and pressed keys have a gradient, hovered ones are flat. A resting key is lighter at
    // the top, a pressed one darker there, so it looks sunk. A factor of 100 leaves the colour as
    // it is, so the white keys are just shaded at the foot.
    if (look == Look::Normal || look == Look::Pressed) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0,
                     look == Look::Normal ? fill.lighter(primary ? 110 : 100) : fill.darker(104));
        g.setColorAt(1, look == Look::Normal ? fill.darker(primary ? 104 : 102) : fill);
        p.setBrush(g);
    } else {
        p.setBrush(fill);
    }
    p.setPen(hairline(border));
    p.drawRoundedRect(pill, radius, radius);
    // Notes the key's shape without a caption; the words get a region of their own further down.
    record(p, pill);

    const qreal shift = look == Look::Pressed ? 1 : 0;
    const QString &caption = texts().buttonCaption[indexOf(command)];
    // Asked for anew on each painting, so it follows the captions in use; the finished picture is
    // cached, which keeps the measuring rare.
    const QFont font = commandFont();
    const QFontMetricsF metrics(font);
    const qreal room = pill.width() - 2 * PillPadding - GlyphSize - GlyphGap;
    // Elided only when even the smallest size is too large.
    const QString shown = metrics.elidedText(caption, Qt::ElideRight, room);
    const qreal textWidth = metrics.horizontalAdvance(shown);
    const qreal groupWidth = GlyphSize + GlyphGap + textWidth;
    // Glyph and caption are centred as one group, but start no closer than the padding. In a pill
    // 70 wide a caption of 30 makes a group of 43, so it starts at 0.5 + 13.5 = 14.
    const qreal left = pill.left() + std::max(PillPadding, (pill.width() - groupWidth) / 2);
    const QRectF glyphBox(left + shift, (h - GlyphSize) / 2 + shift, GlyphSize, GlyphSize);
    commandGlyph(p, command, glyphBox, glyph);
    p.setFont(font);
    p.setPen(ink);
    // One pixel more than measured, so that rounding does not cut the last letter. The pill stays
    // put when pressed; glyph and words take the shift.
    const QRectF textBox(left + GlyphSize + GlyphGap + shift, shift, textWidth + 1, h);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    record(p, textBox, shown);
    // The column's one size is its designed size.
    if (recorder)
        recorder->append({caption, textBox, font, {shown}, font.pixelSize()});
}

void listGlyph(QPainter &p, Command command, QPointF c, const QColor &ink)
{
    // The glyphs are built from strokes around c, which carries the pressed shift. Commands
    // outside the three cases get a small ring.
    p.setPen(hairline(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    switch (command) {
    case Command::ImportUrls: // import: an arrow down onto a bar
        p.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 2));
        p.drawLine(QPointF(c.x() - 3, c.y() - 1), QPointF(c.x(), c.y() + 2));
        p.drawLine(QPointF(c.x() + 3, c.y() - 1), QPointF(c.x(), c.y() + 2));
        p.drawLine(QPointF(c.x() - 4, c.y() + 5), QPointF(c.x() + 4, c.y() + 5));
        break;
    case Command::ExportUrls: // export: an arrow up from a bar
        p.drawLine(QPointF(c.x(), c.y() + 2), QPointF(c.x(), c.y() - 5));
        p.drawLine(QPointF(c.x() - 3, c.y() - 2), QPointF(c.x(), c.y() - 5));
        p.drawLine(QPointF(c.x() + 3, c.y() - 2), QPointF(c.x(), c.y() - 5));
        p.drawLine(QPointF(c.x() - 4, c.y() + 5), QPointF(c.x() + 4, c.y() + 5));
        break;
    case Command::SortAddresses: // sort: bars growing downwards and an arrow
        p.drawLine(QPointF(c.x() - 4, c.y() - 8), QPointF(c.x() - 2, c.y() - 8));
        p.drawLine(QPointF(c.x() - 4, c.y() - 4.5), QPointF(c.x(), c.y() - 4.5));
        p.drawLine(QPointF(c.x() - 4, c.y() - 1), QPointF(c.x() + 2, c.y() - 1));
        p.drawLine(QPointF(c.x() - 4, c.y() + 2.5), QPointF(c.x() + 4, c.y() + 2.5));
        p.drawLine(QPointF(c.x(), c.y() + 5.5), QPointF(c.x(), c.y() + 9));
        p.drawLine(QPointF(c.x() - 2.2, c.y() + 6.8), QPointF(c.x(), c.y() + 9));
        p.drawLine(QPointF(c.x() + 2.2, c.y() + 6.8), QPointF(c.x(), c.y() + 9));
        break;
    default:
        p.drawEllipse(c, 2, 2);
        break;
    }
}

// The small controls in the lists' right column: rounded keys on the column's track.
void columnKey(QPainter &p, QSize size, Look look)
{
    // Fills its whole rectangle with the column's colour before drawing the key, so the picture is
    // opaque and needs no copy of the window background. That lets paintButton() skip underlay()
    // for the list buttons.
    const QRect r(0, 0, size.width(), size.height());
    p.fillRect(r, col(pal::Column));
    QColor fill = col(0xFFFFFF), border = col(pal::ColumnBorder);
    if (look == Look::Hover)
        fill = col(pal::AccentTint), border = col(pal::AccentTintBorder);
    else if (look == Look::Pressed)
        fill = col(pal::ColumnPressed), border = col(0xA9B8CC);
    p.setPen(hairline(border));
    p.setBrush(fill);
    // Inset by one pixel, so that the track stays visible round the key.
    p.drawRoundedRect(outline(r.adjusted(1, 1, -1, -1)), 3, 3);
}

void listButton(QPainter &p, Command command, QSize size, Look look)
{
    // The key first, then the glyph in a colour that follows the look: grey-blue, accent on hover,
    // dark when pressed.
    columnKey(p, size, look);
    const qreal shift = look == Look::Pressed ? 1 : 0;
    const QColor ink = look == Look::Hover     ? col(pal::Accent)
                       : look == Look::Pressed ? col(pal::GlyphPressed)
                                               : col(pal::Glyph);
    listGlyph(p, command, QPointF(size.width() / 2.0 + shift, size.height() / 2.0 + shift), ink);
}

// ---- busy figure -----------------------------------------------------------------------

void watch(QPainter &p)
{
    // Draws the still part of the busy figure around DialCentre. It is painted from back to front,
    // and the case hides the inner ends of the straps, so the straps must come first.
    const QPointF c = DialCentre;
    // On the card's own colour, so that the card's rules do not run through the figure.
    p.setPen(Qt::NoPen);
    p.setBrush(col(pal::Card));
    p.drawRoundedRect(QRectF(c.x() - 19.5, 0, 42, 54), 6, 6);
    // Straps.
    QLinearGradient strapShade(c.x() - 9, 0, c.x() + 9, 0);
    strapShade.setColorAt(0, col(0x1D3558));
    strapShade.setColorAt(0.5, col(0x2A4A75));
    strapShade.setColorAt(1, col(0x1D3558));
    p.setPen(Qt::NoPen);
    p.setBrush(strapShade);
    p.drawRoundedRect(QRectF(c.x() - 8.5, 1, 17, 16), 3, 3);
    p.drawRoundedRect(QRectF(c.x() - 8.5, c.y() + 8, 17, 20), 3, 3);
    p.setPen(hairline(col(0xFFFFFF, 40)));
    p.drawLine(QPointF(c.x() - 6, 4.5), QPointF(c.x() + 6, 4.5));
    p.drawLine(QPointF(c.x() - 6, c.y() + 23.5), QPointF(c.x() + 6, c.y() + 23.5));
    // Crown.
    p.setPen(Qt::NoPen);
    p.setBrush(col(0x8796AD));
    p.drawRoundedRect(QRectF(c.x() + 14.5, c.y() - 2.5, 4, 5), 1.2, 1.2);
    // Case and bezel.
    QLinearGradient caseShade(c.x() - 16, c.y() - 16, c.x() + 16, c.y() + 16);
    caseShade.setColorAt(0, col(0xD9E1EC));
    caseShade.setColorAt(1, col(0x7F90A8));
    p.setBrush(caseShade);
    p.setPen(hairline(col(0x51647F)));
    p.drawEllipse(c, 15.5, 15.5);
    p.setPen(Qt::NoPen);
    p.setBrush(col(0x14294A));
    // Three discs of falling radius, 15.5, 12.5 and 10.8, leave the case and the dark bezel as
    // rings round the face.
    p.drawEllipse(c, 12.5, 12.5);
    // Dial face.
    QRadialGradient face(c + QPointF(-3, -3), 13);
    face.setColorAt(0, col(0xFFFFFF));
    face.setColorAt(1, col(0xE4EBF5));
    p.setBrush(face);
    p.drawEllipse(c, 10.8, 10.8);
    // Ticks.
    for (int k = 0; k < 12; ++k) {
        // Twelve marks at 30 degrees each. With y growing downwards, (sin, -cos) points up for k =
        // 0 and right for k = 3, so the count runs clockwise. Quarters get a stroke and the rest a
        // dot.
        const qreal a = qDegreesToRadians(k * 30.0);
        const QPointF dir(qSin(a), -qCos(a));
        if (k % 3 == 0) {
            p.setPen(hairline(col(0x2A3E5E), 1.2));
            p.drawLine(c + dir * 7.6, c + dir * 9.4);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(col(0x8A9AB2));
            p.drawEllipse(c + dir * 8.7, 0.55, 0.55);
        }
    }
}

void hand(QPainter &p, int frame)
{
    // Uses the same angle and direction as the marks in watch(), so a frame's hand points at a
    // mark. It ends at 7.2, just short of the quarter strokes that begin at 7.6, and starts 2
    // behind the centre.
    const QPointF c = DialCentre;
    const qreal a = qDegreesToRadians(frame * 30.0);
    const QPointF dir(qSin(a), -qCos(a));
    p.setPen(hairline(col(pal::Accent), 1.7));
    p.drawLine(c - dir * 2.0, c + dir * 7.2);
    p.setPen(Qt::NoPen);
    p.setBrush(col(pal::AccentDark));
    p.drawEllipse(c, 1.8, 1.8);
}

// ---- the pointing hand -----------------------------------------------------------------

void pointingHand(QPainter &p)
{
    // Edges on whole pixels; the half-pixel shift puts the 1 px outline on pixel centres.
    p.translate(0.5, 0.5);
    auto rounded = [](const QRectF &r, qreal radius) {
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        return path;
    };
    // The thumb is made around the origin and then turned and moved. QTransform applies the calls
    // below in reverse to a point, so it is rotated by -42 first and carried to (8, 15)
    // afterwards.
    QPainterPath thumb = rounded(QRectF(-2.5, -2, 5, 11), 2.5);
    QTransform turn;
    turn.translate(8, 15);
    turn.rotate(-42);
    // The parts overlap and are joined, so one outline runs round the whole hand with no lines
    // where fingers meet the palm. The creases below bring back the gaps between the fingers.
    QPainterPath shape = rounded(QRectF(10, 1, 5, 17), 2.5)              // index finger
                             .united(rounded(QRectF(15, 9, 4, 10), 2))   // middle
                             .united(rounded(QRectF(19, 10, 4, 10), 2))  // ring
                             .united(rounded(QRectF(23, 12, 4, 9), 2))   // little
                             .united(rounded(QRectF(10, 14, 17, 13), 5)) // palm
                             .united(turn.map(thumb));
    QPainterPath base;
    // Squares the rounded lower corners of the palm, where the cuff is set on.
    base.addRect(QRectF(12, 22, 13, 5));
    shape = shape.united(base);
    p.setPen(hairline(col(0x141C28), 1.0));
    p.setBrush(col(0xFFFFFF));
    p.drawPath(shape);
    // Knuckle creases.
    p.setPen(QPen(col(0x141C28, 140), 1.0));
    p.drawLine(QPointF(15, 12), QPointF(15, 15));
    p.drawLine(QPointF(19, 13), QPointF(19, 16));
    p.drawLine(QPointF(23, 14), QPointF(23, 17));
    // Cuff in the accent colour.
    p.setPen(QPen(col(0x141C28), 1.0));
    // Painted last, because the cuff lies over the lower edge of the hand.
    p.setBrush(col(pal::Accent));
    p.drawRect(QRectF(11, 26, 17, 4));
}

void paintWindow(QPainter &p)
{
    // The order is the stacking: ground, band and cards, and the frame on top. The tab states are
    // the first ones, keyword and basic. windowRegions() repeats this list of calls, so a step
    // added here belongs there too.
    bodyBase(p);
    band(p);
    searchCard(p, false);
    optionsCard(p, false);
    commandRail(p);
    lowerCards(p);
    frameAndStatus(p);
}

void paintCrawlPage(QPainter &p)
{
    // Moves the page's corner to the picture's origin, so the card can be drawn in window
    // coordinates and lines up with the window around the page. The rest falls outside the picture
    // and is cut off.
    p.translate(-layout::crawlPage.topLeft());
    bodyBase(p);
    searchCard(p, true);
}

void paintFilterPage(QPainter &p)
{
    p.translate(-layout::filterPage.topLeft());
    bodyBase(p);
    optionsCard(p, true);
}

// Three kinds take the window background as their ground before their own artwork. The underlay
// needs the ratio because it copies device pixels, while the other steps paint in logical ones.
void paintButton(QPainter &p, Command command, QSize size, Look look, qreal dpr)
{
    switch (kindOf(command)) {
    case Kind::Window:
        underlay(p, command, size, dpr);
        windowButton(p, command, size, look);
        break;
    case Kind::Menu:
        underlay(p, command, size, dpr);
        menuButton(p, command, size, look);
        break;
    case Kind::Command:
        underlay(p, command, size, dpr);
        commandButton(p, command, size, look);
        break;
    case Kind::ListSmall:
        listButton(p, command, size, look);
        break;
    }
}

} // namespace

// Keeps one line as long as it can: sizes from pixels down to MinCaptionPixels are tried on one
// line before two lines are tried from the top again. A long caption thus becomes smaller before
// it breaks. The result also carries the designed size, so a caller can tell how far it had to
// shrink.
PaintedCaption fitCaption(const QString &caption, const QRectF &rect, int pixels)
{
    for (int size = pixels; size >= MinCaptionPixels; --size) {
        const QFont font = cjkFont(size);
        if (fitsWidth(font, {caption}, rect.width()))
            return {caption, rect, font, {caption}, pixels};
    }
    if (const QStringList lines = twoLines(caption); !lines.isEmpty()) {
        for (int size = pixels; size >= MinCaptionPixels; --size) {
            const QFont font = cjkFont(size);
            // Two lines must fit in height too, so a low rectangle rejects the break even when
            // both halves are narrow enough.
            if (fitsWidth(font, lines, rect.width()) &&
                QFontMetricsF(font).lineSpacing() * 2 <= rect.height())
                return {caption, rect, font, lines, pixels};
        }
    }
    // Nothing fitted: one line at the smallest size, wider than its rectangle. Callers get a
    // usable font in this case as well.
    return {caption, rect, cjkFont(MinCaptionPixels), {caption}, pixels};
}

QList<PaintedCaption> paintedCaptions()
{
    // The buttons' underlay comes from the cache, so it adds nothing of its own.
    windowBackground(1);
    QList<PaintedCaption> captions;
    // Points at a local list, so it is cleared again before the function returns.
    recorder = &captions;
    QImage canvas(layout::windowSize, QImage::Format_ARGB32_Premultiplied);
    // The paint functions are called directly. Through the public functions a picture already in
    // the cache would be returned unpainted, and its captions would be missing from the list.
    for (const auto &paint : {paintWindow, paintCrawlPage, paintFilterPage}) {
        QPainter p(&canvas);
        paint(p);
    }
    for (const Command command : allCommands) {
        // A command may have no button in the window; its empty rectangle is skipped.
        const QRect at = layout::commandButton(command);
        if (at.isEmpty())
            continue;
        for (const Look look : {Look::Normal, Look::Hover, Look::Pressed}) {
            QPainter p(&canvas);
            // The ratio of 1 matches the background fetched at the start. With another ratio the
            // underlay would paint the window here, with the recorder on, and enter its captions
            // once more.
            paintButton(p, command, at.size(), look, 1);
        }
    }
    recorder = nullptr;
    return captions;
}

// ---- public API ------------------------------------------------------------------------

QPixmap windowBackground(qreal dpr)
{
    // A fixed key is enough, because the window's size is a compile-time constant.
    return cached(QStringLiteral("window"), QSize(WindowWidth, WindowHeight), dpr, paintWindow);
}

QPixmap crawlPageBackground(qreal dpr)
{
    return cached(QStringLiteral("crawl"), layout::crawlPage.size(), dpr, paintCrawlPage);
}

QPixmap filterPageBackground(qreal dpr)
{
    return cached(QStringLiteral("filter"), layout::filterPage.size(), dpr, paintFilterPage);
}

QPixmap button(Command command, QSize size, Look look, qreal dpr)
{
    // The caption is part of the key: the same button reads differently in another language.
    const QString key = QStringLiteral("button/%1/%2x%3/%4/%5")
                            .arg(int(command))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(static_cast<int>(look))
                            .arg(texts().buttonCaption[indexOf(command)]);
    // The values are captured by copy, but the painting happens inside this call or not at all,
    // depending on whether the key is known.
    return cached(key, size, dpr, [command, size, look, dpr](QPainter &p) {
        paintButton(p, command, size, look, dpr);
    });
}

QList<PaintedRegion> windowRegions()
{
    // The drawing runs unscaled at the window's size, so the recorded rectangles are logical
    // window coordinates.
    QList<PaintedRegion> regions = recorded(layout::windowSize, [](QPainter &p) {
        bodyBase(p);
        band(p);
        searchCard(p, false);
        optionsCard(p, false);
        commandRail(p);
        lowerCards(p);
        frameAndStatus(p);
    });
    // The pages paint in the window's coordinates, shifted onto themselves; recorded unshifted.
    const std::pair<const char *, std::function<void(QPainter &)>> pages[] = {
        {"crawlPage",
         [](QPainter &p) {
             searchCard(p, true);
         }},
        {"filterPage",
         [](QPainter &p) {
             optionsCard(p, true);
         }},
    };
    for (const auto &[name, paint] : pages) {
        // The pages are recorded on a canvas of the window's size because they are drawn without
        // the shift that their pictures use. Each region is taken by copy so that it can be marked
        // with the name of its page; the window's own regions stay unmarked.
        for (PaintedRegion region : recorded(layout::windowSize, paint)) {
            region.surface = QString::fromLatin1(name);
            regions.append(region);
        }
    }
    return regions;
}

QList<PaintedRegion> buttonRegions(Command command, QSize size)
{
    // Calls the painters directly and leaves out underlay(). A background not yet cached would
    // otherwise be painted while the recorder is on and mix the window's regions into the
    // button's. The normal look is used, so no pressed shift enters the coordinates.
    return recorded(size, [command, size](QPainter &p) {
        switch (kindOf(command)) {
        case Kind::Window:
            windowButton(p, command, size, Look::Normal);
            break;
        case Kind::Menu:
            menuButton(p, command, size, Look::Normal);
            break;
        case Kind::Command:
            commandButton(p, command, size, Look::Normal);
            break;
        case Kind::ListSmall:
            listButton(p, command, size, Look::Normal);
            break;
        }
    });
}

QPixmap listButtonFiller(QSize size, qreal dpr)
{
    // The size is written into the key, since the filler is asked for in differing sizes and the
    // cache does not add it.
    const QString key = QStringLiteral("filler/%1x%2").arg(size.width()).arg(size.height());
    return cached(key, size, dpr,
                  [size](QPainter &p) { p.fillRect(QRect(QPoint(0, 0), size), col(pal::Column)); });
}

QPixmap arrow(int store, qreal dpr)
{
    return cached(QStringLiteral("arrow/%1").arg(store), QSize(18, 18), dpr, [store](QPainter &p) {
        // Four pictures in pairs: 0 and 1 point up, 2 and 3 down, and the odd one of a pair is
        // pressed.
        const bool pressed = store == 1 || store == 3;
        const bool up = store < 2;
        columnKey(p, QSize(18, 18), pressed ? Look::Pressed : Look::Normal);
        const qreal shift = pressed ? 1 : 0;
        const QPointF c(9 + shift, 9 + shift);
        // One chevron serves both ways. Upwards, dy = -1 puts the ends 2 below the centre and the
        // tip 2 above it; downwards the signs turn round.
        const qreal dy = up ? -1 : 1;
        QPainterPath chevron;
        chevron.moveTo(c.x() - 4, c.y() - 2 * dy);
        chevron.lineTo(c.x(), c.y() + 2 * dy);
        chevron.lineTo(c.x() + 4, c.y() - 2 * dy);
        p.setPen(hairline(col(pressed ? pal::GlyphPressed : pal::Glyph), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(chevron);
    });
}

QPixmap marker(qreal dpr)
{
    // The bar is as high as two corner radii, so its ends are half circles. The lighter middle
    // gives it a shine.
    return cached(QStringLiteral("marker"), QSize(44, 4), dpr, [](QPainter &p) {
        QLinearGradient g(0, 0, 44, 0);
        g.setColorAt(0, col(pal::AccentLight));
        g.setColorAt(0.5, col(0x8CC0FF));
        g.setColorAt(1, col(pal::AccentLight));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(0, 0, 44, 4), 2, 2);
    });
}

QPixmap busyFigure(qreal dpr)
{
    // The figure without its hand; the pictures of busyFrame() are made to lie over it at
    // DialOffset.
    return cached(QStringLiteral("busy"), QSize(47, 70), dpr, [](QPainter &p) { watch(p); });
}

QPixmap busyFrame(int frame, qreal dpr)
{
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: -1 becomes 11, and 14 becomes 2. A counter may run on freely, and the cache
    // holds at most twelve frames for a ratio.
    frame = ((frame % 12) + 12) % 12;
    return cached(QStringLiteral("frame/%1").arg(frame), QSize(21, 20), dpr, [frame](QPainter &p) {
        // The watch is drawn again under the hand, shifted so that just the dial falls into the
        // picture. Each frame therefore covers the previous hand completely when it is laid over
        // the figure.
        p.translate(-DialOffset);
        watch(p);
        hand(p, frame);
    });
}

QPixmap progressFrame(qreal dpr)
{
    // The empty track, 51 x 9; its measures are the upper limits of progressFill(), which is laid
    // over it.
    return cached(QStringLiteral("progress"), QSize(51, 9), dpr, [](QPainter &p) {
        p.setPen(hairline(col(0xB3C1D4)));
        p.setBrush(col(0xE1E8F1));
        p.drawRoundedRect(QRectF(0.5, 0.5, 50, 8), 4, 4);
    });
}

QPixmap progressFill(int width, qreal dpr)
{
    // Clamped before the key is made, so wild values share the pictures of the two ends and the
    // cache holds at most 51 for a ratio.
    width = std::clamp(width, 1, 51);
    return cached(QStringLiteral("fill/%1").arg(width), QSize(width, 9), dpr, [width](QPainter &p) {
        QLinearGradient g(0, 0, 0, 9);
        g.setColorAt(0, col(pal::AccentLight));
        g.setColorAt(1, col(pal::Accent));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // The fill leaves the track's border free: at the full width of 51 it is 49 wide and runs
        // from 1 to 50. For short bars the corner radius shrinks to half the width, so 4 gives a
        // bar 2 wide with a radius of 1 across.
        const qreal w = std::max(1.0, width - 2.0);
        p.drawRoundedRect(QRectF(1, 1, w, 7), std::min(3.5, w / 2), 3.5);
    });
}

QCursor handCursor()
{
    // Plain 32 x 32: the X11 platform plugin hands cursor pixmaps to the server pixel for pixel,
    // so a pixmap with a higher device pixel ratio would show at twice the size there.
    static const QCursor *const cursor = [] {
        // Made on the first call and kept for the rest of the run, like the pixmap cache. The
        // inner block ends the painter before the cursor takes the picture.
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        {
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            pointingHand(p);
        }
        // The hot spot is the tip of the index finger: the finger spans x 10 to 15 and starts at y
        // 1, and the half pixel shift moves its middle from 12.5 to 13.
        return new QCursor(pixmap, 13, 1);
    }();
    return *cursor;
}

} // namespace trawl::ui::skin
