#include "mailtrawl/ui/layout.h"

namespace trawl::ui::layout {

namespace {

constexpr std::array<int, SelectorCount> SelectorTop{198, 228, 258};
constexpr std::array<int, MarkCount> MarkLeft{122, 209, 302, 395, 488};
constexpr std::array<int, MarkCount> MarkWidth{87, 93, 93, 93, 93};
// The value label's left over each mark, a pixel below its row's marks.
constexpr std::array<int, MarkCount> ValueLeft{157, 249, 340, 436, 526};
constexpr std::array<int, SelectorCount> DesignMark{1, 4, 2};
// The depth row: nine marks of one width over the same bar, each value a digit centred on its
// mark.
constexpr int DepthMarkWidth = 51;
constexpr int DepthValueInset = 21;

// The enum's values double as array indexes, so Selector and the per-row tables must keep the same
// order.
size_t rowOf(Selector row)
{
    return static_cast<size_t>(row);
}

} // namespace

QRect commandButton(Command command)
{
    switch (command) {
    case Command::Minimize:
        return {716, 3, 14, 14};
    case Command::Close:
        return {733, 3, 14, 14};
    case Command::MailSearch:
        return {149, 31, 107, 24};
    case Command::Website:
        return {257, 31, 142, 24};
    case Command::MailUs:
        return {400, 31, 108, 24};
    case Command::Help:
        return {509, 31, 71, 24};
    case Command::Settings:
        return {587, 31, 71, 24};
    case Command::Exit:
        return {665, 31, 82, 24};
    // The command column's keys share both edges.
    case Command::Start:
        return {639, 98, 108, 17};
    case Command::Continue:
        return {639, 142, 108, 17};
    case Command::Clear:
        return {639, 186, 108, 17};
    case Command::Save:
        return {639, 230, 108, 17};
    case Command::Stop:
        return {639, 274, 108, 17};
    // The small buttons in the lists' right columns, between the arrows.
    case Command::ImportUrls:
        return {226, 353, 18, 24};
    case Command::ExportUrls:
        return {408, 353, 18, 24};
    case Command::SortAddresses:
        return {408, 436, 18, 36};
    }
    return {};
}

int markerLeftUnder(Command command)
{
    switch (command) {
    case Command::MailSearch:
        return 179;
    case Command::Website:
        return 304;
    case Command::MailUs:
        return 431;
    case Command::Help:
        return 524;
    case Command::Settings:
        return 599;
    case Command::Exit:
        return 682;
    default:
        return -1;
    }
}

QRect selectorCaption(Selector row)
{
    return {30, SelectorTop[rowOf(row)], 88, 17};
}

QRect selectorCaptionText(Selector row)
{
    return {24, SelectorTop[rowOf(row)], 96, 16};
}

int markCount(Selector row)
{
    return row == Selector::Depth ? MaxMarkCount : MarkCount;
}

QRect selectorMark(Selector row, int mark)
{
    if (row == Selector::Depth)
        return {MarkLeft[0] + DepthMarkWidth * mark, SelectorTop[rowOf(row)], DepthMarkWidth, 16};
    const auto m = static_cast<size_t>(mark);
    return {MarkLeft[m], SelectorTop[rowOf(row)], MarkWidth[m], 16};
}

QPoint selectorValueAt(Selector row, int mark)
{
    if (row == Selector::Depth)
        return {MarkLeft[0] + DepthMarkWidth * mark + DepthValueInset, SelectorTop[rowOf(row)] + 1};
    return {ValueLeft[static_cast<size_t>(mark)], SelectorTop[rowOf(row)] + 1};
}

int designMark(Selector row)
{
    return DesignMark[rowOf(row)];
}

QRect filterCaption(int filter)
{
    // Rows are 21 pixels apart, so filter 3 starts at 27 + 63 = 90; the text and edit functions
    // below must keep the same step.
    return {5, 27 + 21 * filter, 163, 17};
}

QRect filterCaptionText(int filter)
{
    return {9, 27 + 21 * filter, 157, 17};
}

QRect filterEdit(int filter)
{
    return {168, 28 + 21 * filter, 398, 14};
}

QRect counter(int index)
{
    // Counts, then the two times, then the elapsed time.
    const int width = index <= 5 ? 84 : (index <= 7 ? 140 : 102);
    return {592, 318 + 20 * index, width, 14};
}

QRect counterCaptionText(int index)
{
    return {452, 317 + 20 * index, 137, 16};
}

} // namespace trawl::ui::layout
