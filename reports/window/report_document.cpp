/*
 * Lays a report out into pages a little at a time while the window stays responsive. refresh drops
 * the previous run, starts a Paginator over fresh records and lays out the first page at once.
 * After that, a zero-interval single-shot timer runs runSlice, which steps for up to kSliceMs in
 * each turn of the event loop. step is the only place pagination advances or ends, and an ending
 * emits finished. Pages are stored compact: page() expands them into a small most-recent cache,
 * and pages() expands them one at a time for export.
 */
#include "reports/window/report_document.h"

#include <QElapsedTimer>
#include <algorithm>
#include <new>

namespace porutomu::reports {

ReportDocument::ReportDocument(const ReportDefinition& def, QObject* parent)
    : QObject(parent), m_prepared(def, m_measurer)
{
    // A zero interval fires once the event loop is free. runSlice restarts the timer only while
    // pagination goes on.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ReportDocument::runSlice);
}

ReportDocument::~ReportDocument() = default;

data::Status ReportDocument::refresh(const ReportRecordSource& source)
{
    // Everything from the previous run is dropped before reset is emitted, so listeners see an
    // empty document.
    m_timer.stop();
    m_running = false;
    m_paginator.reset();
    m_records.reset();
    m_pages.clear();
    m_expanded.clear();
    m_failure.reset();
    emit reset();

    auto records = source.records(m_prepared.definition().dataMember);
    if (!records) {
        m_failure = records.error();
        // finished is emitted even when no page was laid out, so the run's end is still heard.
        emit finished();
        return records.error();
    }
    auto paginator = Paginator::create(m_prepared, records.value());
    if (!paginator) {
        m_failure = paginator.error();
        emit finished();
        return paginator.error();
    }
    m_paginator = std::move(paginator.value());
    m_records = std::move(records.value());
    m_running = true;
    // The first page at once, so a window shown next has something to show.
    if (step()) {
        emit pagesAdded();
        m_timer.start();
    }
    // Set when the first step failed.
    if (m_failure)
        return *m_failure;
    return {};
}

bool ReportDocument::step()
{
    if (!m_running)
        return false;
    CompactPage compact;
    Paginator::Step next = Paginator::Step::Failed;
    try {
        next = m_paginator->next(compact);
    } catch (const std::bad_alloc&) {
        // Pagination stops with a reason; the window and the pages so far stay.
        m_running = false;
        m_failure = data::makeError(data::ErrorCode::OutOfMemory, "not enough memory to lay the report out");
        emit finished();
        return false;
    }
    switch (next) {
    // Only a new page keeps the run going.
    case Paginator::Step::Page: m_pages.push_back(std::move(compact)); return true;
    case Paginator::Step::Failed: m_failure = m_paginator->error(); break;
    case Paginator::Step::Cancelled:
    case Paginator::Step::Done: break;
    }
    m_running = false;
    emit finished();
    return false;
}

const DisplayPage& ReportDocument::page(int index)
{
    for (auto it = m_expanded.begin(); it != m_expanded.end(); ++it) {
        if (it->first == index) {
            // The cache runs from least to most recently used. Asking for 5 from [2, 5, 7] leaves
            // [2, 7, 5].
            std::rotate(it, it + 1, m_expanded.end());
            return m_expanded.back().second;
        }
    }
    // When full, the least recently used page is evicted.
    if (m_expanded.size() >= kExpandedKept)
        m_expanded.erase(m_expanded.begin());
    m_expanded.emplace_back(index, m_paginator->expand(m_pages.at(static_cast<std::size_t>(index))));
    return m_expanded.back().second;
}

PageProducer ReportDocument::pages(int first, int last)
{
    // The producer captures this, so it must not outlive the document.
    return [this, first, last](const PageSink& sink) -> data::Status {
        const int end = last < 0 ? pageCount() : std::min(last, pageCount());
        // first and last count from 1, unlike page(). A first below 1 starts at page 1, and a
        // negative last runs to the final page laid out.
        for (int i = std::max(first, 1); i <= end; ++i) {
            // Expanded one at a time: a long report never sits in memory whole.
            const DisplayPage page = m_paginator->expand(m_pages[static_cast<std::size_t>(i - 1)]);
            if (auto st = sink(page); !st)
                return st;
        }
        return {};
    };
}

void ReportDocument::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    const std::size_t before = m_pages.size();
    bool more = true;
    // Each slice stops at the time limit or at the run's end, whichever comes first.
    while (more && clock.elapsed() < kSliceMs)
        more = step();
    // One pagesAdded per slice, however many pages it added.
    if (m_pages.size() != before)
        emit pagesAdded();
    if (more)
        m_timer.start();
}

bool ReportDocument::layOutNextPage()
{
    if (!step())
        return false;
    emit pagesAdded();
    return true;
}

data::Status ReportDocument::finish()
{
    // Stopped so that no slice runs after this has laid out the rest synchronously.
    m_timer.stop();
    const std::size_t before = m_pages.size();
    while (step()) {}
    if (m_pages.size() != before)
        emit pagesAdded();
    if (m_failure)
        return *m_failure;
    return {};
}

}  // namespace porutomu::reports
