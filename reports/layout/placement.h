// Where a band goes on a page, and how far a text may run across its row,
// decided on plain numbers: no fonts, no Qt.
//
// A band is a height and the heights at which it may be cut. A band that
// an empty page holds is never split: it goes on the rest of this page, or
// else starts the next one. Only a band taller than an empty page is split,
// at the lowest cut that still fits; a band whose first piece is taller
// than an empty page is placed there anyway and cut off at the page's foot,
// so that layout always moves on.
#pragma once

#include <span>
#include <vector>

namespace porutomu::reports {

// The room a band meets on the page being filled. Heights in twips.
struct PageRoom {
    int left = 0;  // from where the page stands down to its body's foot
    // Body height of the next page while still empty (no report header).
    // On an empty page that is itself such a page, at most its own room, so
    // that a band is never sent on from a page as roomy as the next.
    int emptyPage = 0;
    bool pageIsEmpty = false;  // nothing placed in the body of this page yet
};

enum class PlacementOutcome {
    FitsHere,            // the whole band goes where the page stands
    NextPage,            // the page is closed and the band waits for the next one
    SplitAtCut,          // the band down to `cut` goes here, the rest waits
    ClippedOnEmptyPage,  // the band down to `cut` goes here, cut off at the page's foot; the rest waits
};

struct Placement {
    PlacementOutcome outcome = PlacementOutcome::FitsHere;
    // The height of the band placed on this page: all of it (FitsHere),
    // none (NextPage), a cut (SplitAtCut), or the first cut or all of it
    // (ClippedOnEmptyPage). What lies below it is the rest of the band.
    int cut = 0;

    friend bool operator==(const Placement&, const Placement&) = default;
};

// True when decidePlacement needs the band's cut positions; they cost more
// to find than the decision, and most bands fit without them.
bool placementNeedsCuts(int bandHeight, const PageRoom& room);

// `cuts`: heights at which the band may be cut, ascending, each above 0 and
// below the band's height. Ignored unless placementNeedsCuts.
Placement decidePlacement(int bandHeight, std::span<const int> cuts, const PageRoom& room);

// One item of a band as the cut rule sees it, in band coordinates.
struct CutItem {
    int top = 0;
    int bottom = 0;
    // A growing text may go on over a cut between two of its lines: its
    // line height and line count. 0 lines: the item is never split.
    int lineHeight = 0;
    int lineCount = 0;
};

// The fewest lines of a growing text left on either side of a cut, where
// the text has twice as many; a shorter text keeps half of its lines.
inline constexpr int kMinLinesAtSplit = 2;

// The heights at which a band of `bandHeight` holding `items` may be cut:
// only between two lines of a growing text, with at least kMinLinesAtSplit
// of its lines on each side, and through no other item (a row, a frame, a
// text beside it that is not also between two of its lines there). Rows
// therefore always stand whole on one page, and a one-line item is never
// split. Ascending, without repeats.
std::vector<int> cutPositions(std::span<const CutItem> items, int bandHeight);

// One control of a section as the row rule sees it, in section coordinates.
struct RowBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool drawsText = false;  // a caption or a value; a frame is no obstacle
};

// The width each control's text may take: its box's, but no further than
// the left edge of the nearest control with text that starts inside the box
// on the same row (their heights overlap), so that a value is never drawn
// under the caption or value beside it. Stored boxes overlap their
// neighbours: 住所's 会社直通TEL box runs on under "会社内線番号:". A growing
// text wraps at that edge and a fixed one is cut there. One per box, in
// order; a box with no such neighbour keeps its width.
std::vector<int> textWidthsInRows(std::span<const RowBox> boxes);

}  // namespace porutomu::reports
