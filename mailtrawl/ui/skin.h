#pragma once

#include "mailtrawl/ui/command.h"

#include <QCursor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QStringList>

namespace trawl::ui::skin {

// The window's artwork, drawn by code at a device pixel ratio so it stays crisp on any
// screen. Every function returns a pixmap of the given logical size whose devicePixelRatio is
// dpr. Results are cached per (arguments, dpr): asking again costs a hash lookup.

// The three pictures of a command button: normal, hover (for the command column also the
// disabled look), pressed.
enum class Look { Normal, Hover, Pressed };

// The main window background, 750 x 550: frame, top band with product name, the menu row
// background, the panels of the search area, options area, command column, statistics and
// lists, and every painted caption that lies on the window itself (keyword page captions,
// the crawl tab, basic-options captions and selector bars, the filter tab, list captions,
// the nine counter captions).
QPixmap windowBackground(qreal dpr);
// The crawl page, 585 x 75, with the keyword tab, its own tab, and its captions.
QPixmap crawlPageBackground(qreal dpr);
// The filter page, 585 x 115, with the basic tab, its own tab and the four captions.
QPixmap filterPageBackground(qreal dpr);

// A command's button of the given size in one look. Minimize and Close draw a dash and a
// cross, the menu row's items their captions, the command column flags with a glyph, and the
// small list buttons (export, sort, import) arrow and bar symbols.
QPixmap button(Command command, QSize size, Look look, qreal dpr);
// The strip behind a small list button.
QPixmap listButtonFiller(QSize size, qreal dpr);

// Scroll arrows, 18 x 18 (picture 0 up, 1 up pressed, 2 down, 3 down pressed).
QPixmap arrow(int store, qreal dpr);
// The sliding marker under the menu row, 44 x 4.
QPixmap marker(qreal dpr);
// The busy figure, a wristwatch, 47 x 70.
QPixmap busyFigure(qreal dpr);
// Frame 0-11 of the busy animation, 21 x 20: the dial with its hand in twelve positions.
// Drawn so it sits on the figure at (12, 14) inside it.
QPixmap busyFrame(int frame, qreal dpr);
// The paging progress bar's frame (51 x 9) and its fill (width up to 51).
QPixmap progressFrame(qreal dpr);
QPixmap progressFill(int width, qreal dpr);

// A caption as the artwork paints it: its text, its place (in the coordinates of the picture it
// is painted into), the font it was given, the lines it was broken into and the size the
// artwork has for it.
struct PaintedCaption
{
    QString text;
    QRectF rect;
    QFont font;
    QStringList lines;
    int designPixels = 0;
};
// A caption longer than its place gives way down to this size before it takes a second line.
inline constexpr int MinCaptionPixels = 10;
// The font and lines a caption is painted in at `pixels` in `rect`: that size where it fits on
// one line, else the largest smaller size down to MinCaptionPixels, else two lines (broken at
// the blank nearest the middle) where the place is tall enough. A caption that fits nowhere
// keeps the smallest size on one line.
PaintedCaption fitCaption(const QString &caption, const QRectF &rect, int pixels);
// Every caption of the window's artwork (backgrounds, pages and buttons in all looks), painted
// afresh and written down.
QList<PaintedCaption> paintedCaptions();

// What the skin paints where, for checks that nothing is clipped or covered: a caption (its
// text and font) or, with an empty text, a button's shape.
struct PaintedRegion
{
    QString text;
    QRectF rect;
    QFont font;
    // What it is painted on: empty for the window itself, else the page ("crawlPage",
    // "filterPage"), which shows it only while the page shows.
    QString surface = {};
};
// The captions of the window's background and of both pages, in the window's coordinates.
QList<PaintedRegion> windowRegions();
// The shape and caption of a command's button of that size, in the button's coordinates.
QList<PaintedRegion> buttonRegions(Command command, QSize size);

// The pointer over command buttons, page tabs and selector marks: a pointing hand.
QCursor handCursor();

// Palette shared with widgets that Qt draws (lists, text boxes, labels).
namespace colors {
inline constexpr unsigned TextBoxBackground = 0xFAFAFA;
inline constexpr unsigned TextBoxText = 0x0F0F0F;
inline constexpr unsigned ListBackground = 0xFFFFFF;
inline constexpr unsigned ListText = 0x0F0F0F;
inline constexpr unsigned LabelText = 0x404040;
inline constexpr unsigned SelectorText = 0xEAEAEA;
} // namespace colors

} // namespace trawl::ui::skin
