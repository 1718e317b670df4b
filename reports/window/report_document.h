// A report filled with records and paginated, for a window: the first page
// is laid out at once, the rest in short slices from the event loop, so
// the window shows and scrolls while a long report is still paginating.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "data/error.h"
#include "reports/export/output.h"
#include "reports/layout/layout.h"
#include "reports/layout/prepared_report.h"
#include "reports/model/record_source.h"

namespace porutomu::reports {

class ReportDocument : public QObject {
    Q_OBJECT
public:
    // `def` is constant data and outlives the document.
    explicit ReportDocument(const ReportDefinition& def, QObject* parent = nullptr);
    ~ReportDocument() override;

    // Reads the records of the definition's data member as they are now and
    // lays the report out anew. On failure the previous pages are dropped
    // and the reason is returned.
    data::Status refresh(const ReportRecordSource& source);

    const PreparedReport& prepared() const { return m_prepared; }
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // The display list of page `index` (0-based), made from the compact
    // page when it is asked for; the last few are kept.
    const DisplayPage& page(int index);
    // Pages `first` to `last` (1-based, inclusive; -1: to the end), for
    // printing and export.
    PageProducer pages(int first = 1, int last = -1);
    bool paginating() const { return m_running; }
    // Lays out the pages still missing, before printing or export.
    data::Status finish();
    // Lays out one more page now, ahead of the background slices (find
    // looking for a next hit); false when pagination has ended.
    bool layOutNextPage();
    // The records the pages were laid out from (null before a successful
    // refresh), for exporting the report's rows.
    const std::shared_ptr<const RecordList>& records() const { return m_records; }
    // Why the last pagination stopped early, if it did.
    const std::optional<data::Error>& failure() const { return m_failure; }

    // How long one slice of background pagination may run.
    static constexpr int kSliceMs = 25;

signals:
    void reset();       // the pages were dropped for a new layout
    void pagesAdded();  // more pages are ready
    void finished();    // pagination has ended

private:
    void runSlice();
    // One page; false when pagination has ended.
    bool step();

    TextMeasurer m_measurer;
    PreparedReport m_prepared;
    // Kept after pagination ends: it holds the records the pages expand from.
    std::unique_ptr<Paginator> m_paginator;
    std::shared_ptr<const RecordList> m_records;
    bool m_running = false;
    std::vector<CompactPage> m_pages;
    // Recently expanded pages, most recent last.
    std::vector<std::pair<int, DisplayPage>> m_expanded;
    static constexpr std::size_t kExpandedKept = 8;
    std::optional<data::Error> m_failure;
    QTimer m_timer;
};

}  // namespace porutomu::reports
