#pragma once

#include "mailtrawl/ui/command.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

// The window's geometry, in logical pixels: where every control sits and where the artwork
// that frames it is painted. Layout, painting and the tests all read it from here.
namespace trawl::ui::layout {

inline constexpr QSize windowSize{750, 550};
inline constexpr int bandHeight = 64;
inline constexpr int frameWidth = 3;

// --- Band, status line, window at large ---------------------------------------------------
inline constexpr QRect dragBand{0, 0, 750, 64};
// Beneath every other control: its free space resets the hint line.
inline constexpr QRect freeSpace{3, 66, 744, 456};
inline constexpr QRect statusBar{3, 521, 744, 26};
// Its width follows its text, up to hintLineRight; the height stays.
inline constexpr QRect hintLine{8, 526, 10, 14};
inline constexpr int hintLineRight = 740;
// The sliding marker under the menu row; this is where it rests at first.
inline constexpr QRect marker{179, 58, 44, 4};
inline constexpr int markerTrackY = 59;

// Where a command's button sits: where it takes the mouse. The command column's buttons
// reach to the window's frame; their artwork stays inside commandPanel.
QRect commandButton(Command command);
// The panel behind the command column, clear of the window's frame.
inline constexpr QRect commandPanel{612, 81, 132, 215};
// The right end of the command column's artwork, a few pixels inside the panel.
inline constexpr int commandArtworkRight = 739;
// Where the marker goes under a hovered menu item, or -1 for buttons outside the menu row.
int markerLeftUnder(Command command);

// --- The search card: the keyword page, covered by the crawl page while that shows -------
inline constexpr QRect searchPanel{15, 98, 585, 58};
inline constexpr QRect keywordTab{15, 81, 145, 17};
inline constexpr QRect crawlTab{164, 81, 169, 18};
inline constexpr QRect keywordCaption{20, 107, 88, 17};
inline constexpr QRect keywordCaptionText{24, 107, 84, 17};
inline constexpr QRect keywordEdit{108, 108, 220, 14};
inline constexpr QRect extraKeywordCaption{20, 132, 88, 17};
inline constexpr QRect extraKeywordCaptionText{24, 132, 84, 17};
inline constexpr QRect extraKeywordEdit{108, 133, 220, 14};
inline constexpr QRect languageCaptionText{336, 106, 141, 18};
inline constexpr QRect countryCaptionText{336, 131, 141, 18};
inline constexpr QRect languageFrame{484, 106, 108, 18};
inline constexpr QRect countryFrame{484, 131, 108, 18};
// A selector inside its frame, a little larger so that the frame clips its own border.
inline constexpr QRect selectorInFrame{-2, -3, 111, 24};

inline constexpr QRect crawlPage{15, 81, 585, 75};
// On the crawl page, in its coordinates.
inline constexpr QRect crawlPageKeywordTab{0, 0, 145, 17};
inline constexpr QRect startUrlCaption{5, 26, 106, 16};
inline constexpr QRect startUrlCaptionText{9, 26, 100, 16};
inline constexpr QRect startUrlEdit{112, 27, 454, 14};
inline constexpr QRect staySiteCheck{10, 53, 13, 13};
inline constexpr QRect staySiteCaption{23, 51, 210, 16};
inline constexpr QRect staySiteCaptionText{28, 51, 205, 16};

// --- The options card: the basic page with three selectors, covered by the filter page ---
inline constexpr QRect optionsPanel{15, 186, 585, 98};
inline constexpr QRect basicTab{15, 169, 69, 18};
inline constexpr QRect filterTab{86, 169, 119, 18};

// The selector rows, top to bottom.
enum class Selector { Timeout = 0, Depth = 1, Parallel = 2 };
inline constexpr int SelectorCount = 3;
inline constexpr int MarkCount = 5;
// The depth row has a mark for each depth, 1 to 9 (the most common crawl is 2 deep).
inline constexpr int MaxMarkCount = 9;
int markCount(Selector row);
QRect selectorCaption(Selector row);
QRect selectorCaptionText(Selector row);
// The marks of a row, left to right; the bar they make up ends at selectorBarRight.
QRect selectorMark(Selector row, int mark);
inline constexpr int selectorBarRight = 581;
// The label that shows a row's value over the mark chosen.
QPoint selectorValueAt(Selector row, int mark);
inline constexpr QSize selectorValueSize{10, 14};
// The mark a row's value sits on before anything is restored or chosen.
int designMark(Selector row);

inline constexpr QRect filterPage{15, 169, 585, 115};
// On the filter page, in its coordinates.
inline constexpr QRect filterPageBasicTab{0, 1, 69, 17};
inline constexpr int FilterCount = 4;
QRect filterCaption(int filter);
QRect filterCaptionText(int filter);
QRect filterEdit(int filter);

// --- The results card: three lists, their scroll arrows and small buttons ----------------
inline constexpr QRect resultsCard{15, 306, 422, 203};
inline constexpr QRect pendingList{85, 334, 160, 62};
inline constexpr QRect visitedList{267, 334, 160, 62};
inline constexpr QRect addressList{85, 417, 342, 74};
inline constexpr QRect pendingCaptionText{86, 316, 158, 16};
inline constexpr QRect visitedCaptionText{268, 316, 158, 16};
inline constexpr QRect addressCaptionText{86, 399, 340, 16};
inline constexpr QPoint crawlBadge{50, 365};
inline constexpr QPoint addressBadge{50, 454};
// Each list's right column holds an up arrow at its top and a down arrow at its bottom.
inline constexpr QRect pendingUpArrow{226, 335, 18, 18};
inline constexpr QRect pendingDownArrow{226, 377, 18, 18};
inline constexpr QRect visitedUpArrow{408, 335, 18, 18};
inline constexpr QRect visitedDownArrow{408, 377, 18, 18};
inline constexpr QRect addressUpArrow{408, 418, 18, 18};
inline constexpr QRect addressDownArrow{408, 472, 18, 18};

// --- The statistics card --------------------------------------------------------------
inline constexpr QRect statsCard{446, 306, 296, 203};
inline constexpr int CounterCount = 9;
QRect counter(int index);
QRect counterCaptionText(int index);
// The paging bar and the busy figure share the free corner right of the first counters
// (these are 84 wide): nothing they show covers a counter, however long its text.
inline constexpr QRect progressFrame{684, 321, 51, 9};
inline constexpr QRect busyFigure{688, 340, 47, 70};
// The animated dial, over the busy figure's own (12, 14 inside it).
inline constexpr QRect busyDial{700, 354, 21, 20};

// --- The splash, a window of its own ----------------------------------------------------
inline constexpr QRect splash{0, 0, 600, 340};
inline constexpr QRect splashVersion{504, 300, 83, 28};

} // namespace trawl::ui::layout
