#include "reports/layout/placement.h"

#include <algorithm>

namespace porutomu::reports {

bool placementNeedsCuts(int bandHeight, const PageRoom& room)
{
    return bandHeight > std::max(room.left, 0) && bandHeight > room.emptyPage;
}

Placement decidePlacement(int bandHeight, std::span<const int> cuts, const PageRoom& room)
{
    // A band of height 0 takes no room, even on a page overfull by its headers.
    if (bandHeight <= std::max(room.left, 0))
        return {PlacementOutcome::FitsHere, bandHeight};
    // A band an empty page holds is never split: it starts the next page,
    // even from page one, whose report header leaves it less room.
    if (bandHeight <= room.emptyPage)
        return {PlacementOutcome::NextPage, 0};

    int deepest = 0;
    for (const int cut : cuts)
        if (cut > 0 && cut < bandHeight && cut <= room.left)
            deepest = std::max(deepest, cut);
    if (deepest > 0)
        return {PlacementOutcome::SplitAtCut, deepest};
    // Nothing above any cut fits here; an empty page has more room.
    if (!room.pageIsEmpty)
        return {PlacementOutcome::NextPage, 0};

    int first = bandHeight;
    for (const int cut : cuts)
        if (cut > 0 && cut < bandHeight)
            first = std::min(first, cut);
    return {PlacementOutcome::ClippedOnEmptyPage, first};
}

namespace {

bool splittable(const CutItem& item) { return item.lineHeight > 0 && item.lineCount > 1; }

// The lines of `item` each side of a cut must keep.
int linesKept(const CutItem& item) { return std::min(kMinLinesAtSplit, item.lineCount / 2); }

// Whether `y` cuts through `item`: inside it and not between two of its
// lines with enough of them on each side.
bool cutsThrough(const CutItem& item, int y)
{
    if (y <= item.top || y >= item.bottom)
        return false;
    if (!splittable(item))
        return true;
    const int offset = y - item.top;
    const int line = offset / item.lineHeight;
    return offset % item.lineHeight != 0 || line < linesKept(item) || line > item.lineCount - linesKept(item);
}

}  // namespace

std::vector<int> cutPositions(std::span<const CutItem> items, int bandHeight)
{
    std::vector<int> candidates;
    for (const CutItem& item : items)
        if (splittable(item))
            for (int k = linesKept(item); k <= item.lineCount - linesKept(item); ++k)
                candidates.push_back(item.top + k * item.lineHeight);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::vector<int> cuts;
    for (const int y : candidates) {
        if (y <= 0 || y >= bandHeight)
            continue;
        if (std::none_of(items.begin(), items.end(), [y](const CutItem& item) { return cutsThrough(item, y); }))
            cuts.push_back(y);
    }
    return cuts;
}

std::vector<int> textWidthsInRows(std::span<const RowBox> boxes)
{
    std::vector<int> widths;
    widths.reserve(boxes.size());
    for (const RowBox& box : boxes) {
        int right = box.left + box.width;
        for (const RowBox& other : boxes) {
            const bool sameRow = other.top < box.top + box.height && box.top < other.top + other.height;
            if (other.drawsText && sameRow && other.left > box.left && other.left < right)
                right = other.left;
        }
        widths.push_back(right - box.left);
    }
    return widths;
}

}  // namespace porutomu::reports
