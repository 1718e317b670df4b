// Fills a definition with records into display-list pages.
//
// Bands stack downward inside the margins: on the first page the report
// header comes first, above that page's header; every page has the page
// header at its top margin and the page footer against its bottom margin.
// Where each body band goes is the placement rule's decision (placement.h);
// the bands come from the band sequence (band_sequence.h) and are laid out
// one at a time (band_layout.h). Pagination is incremental: next() returns
// as soon as one page is complete, kept compactly (page_store.h).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "data/error.h"
#include "reports/layout/display_list.h"
#include "reports/layout/page_store.h"
#include "reports/layout/prepared_report.h"
#include "reports/model/record_source.h"

namespace porutomu::reports {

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
    // again: shaped lines come from the compact page.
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
