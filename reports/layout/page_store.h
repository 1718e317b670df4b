// Laid-out pages as they are kept until drawn. A whole band is kept by the
// records it was laid out from and the lines of its boxes that needed
// shaping: a few dozen bytes, laid out again without measuring when the
// page is drawn. A part of a band split across pages is kept as drawn.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "reports/layout/band_layout.h"
#include "reports/layout/display_list.h"
#include "reports/model/record_source.h"

namespace porutomu::reports {

struct KeptBand {
    const RecordList* childList = nullptr;  // a grouped Detail band's child records, else nullptr
    std::int32_t y = 0;                     // page y of the band's top
    std::uint32_t parentRecord = 0;         // in the report's records, when hasParentRecord
    std::uint32_t childRecord = 0;          // in childList
    std::uint32_t firstWrapped = 0;         // its boxes' shaped lines: CompactPage::wrappedBoxes
    std::uint16_t wrappedCount = 0;         //   [firstWrapped, firstWrapped + wrappedCount)
    std::uint16_t section = 0;
    bool hasParentRecord = false;  // false only in a report whose member has no records
};

// Part of a band split across pages, in page coordinates.
struct BandPart {
    std::uint32_t beforeBand = 0;  // drawn before CompactPage::bands[beforeBand], or after all
    std::vector<DisplayItem> items;
    std::vector<QString> texts;
    std::vector<LineSpan> lines;
};

struct CompactPage {
    int number = 0;
    int width = 0;
    int height = 0;
    std::vector<KeptBand> bands;  // in drawing order
    std::vector<WrappedBox> wrappedBoxes;
    std::vector<LineSpan> wrappedLines;  // indexed by WrappedBox::firstLine
    // Only on pages where a band is split, hence not held inline.
    std::unique_ptr<std::vector<BandPart>> parts;
};

// Keeps `band` whole on `page` with its top at page y `atY`.
void keepBand(CompactPage& page, const LaidOutBand& band, int atY);

// Keeps `band` down to `bottom` (band coordinates) on `page`, as drawn.
void keepPart(CompactPage& page, const BandLayout& layout, const LaidOutBand& band, int atY, int bottom);

// The display list of `page`; `records` are those the bands were laid out
// from.
DisplayPage expandPage(const CompactPage& page, BandLayout& layout, const RecordList& records);

}  // namespace porutomu::reports
