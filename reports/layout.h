// Fills a definition with records into display-list pages.
//
// Bands stack downward inside the margins: on the first page the report
// header comes first, above that page's header; every page has the page
// header at its top margin and the page footer against its bottom margin.
// A band that does not fit on the rest of a page moves to the next one; a
// band taller than a whole page is split at line boundaries. Pagination is
// incremental: next() returns as soon as one page is complete.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "data/error.h"
#include "reports/display_list.h"
#include "reports/prepared_report.h"
#include "reports/record_source.h"

namespace porutomu::reports {

// One band laid out on its own, before it is placed on a page: item y is
// relative to the band's top.
struct Band {
    std::uint16_t section = 0;
    int height = 0;
    std::vector<DisplayItem> items;
    std::vector<QString> texts;
    std::vector<LineSpan> lines;
    // The records it was laid out from, and the wrapped lines that needed
    // shaping: enough to lay it out again without measuring.
    std::uint32_t parentRecord = 0;
    std::uint32_t childRecord = 0;
    const RecordList* child = nullptr;
    bool hasParent = false;
    std::vector<std::uint32_t> wraps;  // entries: control, line count, (start, length) per line

    void clear()
    {
        height = 0;
        items.clear();
        texts.clear();
        lines.clear();
        wraps.clear();
        hasParent = false;
        child = nullptr;
    }
};

// A band as a compact page keeps it: which section, from which records, and
// where; its items are made again when the page is drawn.
struct PlacedBand {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    const RecordList* child = nullptr;
    std::int32_t y = 0;  // page y of the band's top
    std::uint32_t parentRecord = kNone;
    std::uint32_t childRecord = 0;
    std::uint32_t wraps = kNone;  // offset into CompactPage::wraps, or kNone
    std::uint16_t section = 0;
    // A part of a band split across pages: its items are kept as they are,
    // in CompactPage::loose from parentRecord, childRecord of them.
    bool loose = false;
};

// A laid-out page as it is kept: a few dozen bytes a band. Paginator::expand
// turns it into the display list.
struct CompactPage {
    int number = 0;
    int width = 0;
    int height = 0;
    std::vector<PlacedBand> bands;
    std::vector<std::uint32_t> wraps;
    std::unique_ptr<DisplayPage> loose;  // parts of split bands, rare
};

class Paginator {
public:
    enum class Step { Page, Done, Cancelled, Failed };

    // Checks that the records have every field the definition's text boxes
    // name. `report` must outlive the paginator; the records are shared,
    // and kept as long as the paginator lives so that pages can be expanded.
    static data::Result<std::unique_ptr<Paginator>> create(const PreparedReport& report,
                                                           std::shared_ptr<const RecordList> records);

    // Lays out bands until the next page is complete and moves it to `page`.
    // `cancel`, when given, is read once per band.
    Step next(CompactPage& page, const std::atomic<bool>* cancel = nullptr);
    // The same, expanded at once.
    Step next(DisplayPage& page, const std::atomic<bool>* cancel = nullptr);

    // The display list of a page this paginator made. No text is measured
    // again: wrapped lines come from the compact page.
    DisplayPage expand(const CompactPage& page);

    // Why next() returned Failed.
    const data::Error& error() const;
    // Pages completed so far.
    int pagesDone() const;

    ~Paginator();

private:
    struct Impl;
    explicit Paginator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// The whole report at once: reads the definition's data member from
// `source` and paginates to the end.
data::Result<std::vector<DisplayPage>> layoutReport(const PreparedReport& report, const ReportRecordSource& source,
                                                    const std::atomic<bool>* cancel = nullptr);

}  // namespace porutomu::reports
