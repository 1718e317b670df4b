// One band laid out on its own, before the paginator places it: its items
// and their lines, its height after growing, and the heights at which it
// may be cut across two pages.
//
// A growing text box shows all of its lines and pushes down what lies
// wholly below it; a box that cannot grow shows the lines its height holds,
// broken where the same text would wrap in a growing box. A label shows its
// caption the same way; a caption only a little wider than its box is drawn
// narrowed to fit rather than broken. Every line drawn fits its box and
// ends where the caption or value beside it on its row begins
// (textWidthsInRows); the item keeps its box.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "reports/layout/band_sequence.h"
#include "reports/layout/display_list.h"
#include "reports/layout/prepared_report.h"
#include "reports/model/field_binding.h"

namespace porutomu::reports {

// Item y is relative to the band's top, x to the report's left edge.
struct LaidOutBand {
    std::uint16_t section = 0;
    int height = 0;
    BandRecords records;
    std::vector<DisplayItem> items;  // one per control, in the section's order
    std::vector<QString> texts;
    std::vector<LineSpan> lines;
    // The controls whose lines needed shaping: what a kept page stores so
    // that laying the band out again measures nothing.
    std::vector<std::uint16_t> shapedBoxes;
};

// The shaped lines of one box, as a kept page stores them.
struct WrappedBox {
    std::uint32_t firstLine = 0;  // into StoredLines::lines
    std::uint32_t lineCount = 0;
    std::uint16_t control = 0;
};

// The shaped lines of one band's boxes.
struct StoredLines {
    std::span<const WrappedBox> boxes;
    std::span<const LineSpan> lines;
};

class BandLayout {
public:
    // `report` and `binding` must outlive this object. Captions are laid
    // out here, once.
    BandLayout(const PreparedReport& report, FieldBinding& binding);

    // Lays out `section` with `records` current. With `stored` the lines
    // of the boxes it lists come from it instead of being measured. A
    // child list must have been resolved in the binding before.
    void layout(std::size_t section, const BandRecords& records, LaidOutBand& out, const StoredLines* stored = nullptr);

    // The heights at which `band` may be cut: between two lines of a
    // growing box, or between controls (see cutPositions).
    std::vector<int> cutPositions(const LaidOutBand& band) const;

    // Copies `band` down to `bottom` (band coordinates) onto `page`, its top
    // at page y `atY`. A text reaching below `bottom` keeps the lines that
    // end above it; anything else reaching below it stays off the page.
    void place(const LaidOutBand& band, int atY, int bottom, DisplayPage& page) const;

    // What lies below `cut` in `band`, as a band of its own (`cut` from
    // cutPositions, so that only growing texts straddle it).
    LaidOutBand restBelow(const LaidOutBand& band, int cut) const;

private:
    struct Caption {
        std::vector<LineSpan> lines;
        std::uint16_t narrowPermille = 1000;
        bool clip = false;
    };

    void layoutCaption(std::size_t section, std::size_t control, DisplayItem& item, LaidOutBand& out) const;
    // The lines of a text box; returns how much it grows.
    int layoutTextBox(std::size_t section, std::size_t control, QString text, const StoredLines* stored,
                      DisplayItem& item, LaidOutBand& out);
    int lineHeight(const DisplayItem& item) const;

    const PreparedReport& m_report;
    FieldBinding& m_binding;
    std::vector<std::vector<Caption>> m_captions;  // by section, by control
    // For each control of a section: the growing boxes wholly above it (they
    // push it down), and the controls in the order shifts are worked out.
    std::vector<std::vector<std::vector<std::uint16_t>>> m_pushedBy;
    std::vector<std::vector<std::uint16_t>> m_topOrder;
    std::vector<std::vector<int>> m_textWidths;  // by section, by control: textWidthsInRows
    std::vector<int> m_grown;                    // scratch, per control
    std::vector<int> m_shift;
    std::vector<LineSpan> m_wrapped;  // scratch
};

}  // namespace porutomu::reports
