/*
 * Keeps every hit of one pattern across a report that may still be paginating. A single-shot timer
 * with no delay drives scanSlice, which scans pages for up to m_sliceMs per turn of the event
 * loop; the document's pagesAdded restarts it, and reset starts the search over. Hits are appended
 * page by page in scan order, so m_hits stays sorted by page, which hitsOnPage relies on. next and
 * previous set a goal; work lays out pages ahead while the goal waits, and settle moves m_current
 * once stepCanLand says it can. hitRect maps a hit to where it is drawn.
 */
#include "reports/window/find_model.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <algorithm>
#include <utility>

#include "reports/layout/prepared_report.h"
#include "reports/window/report_document.h"

namespace porutomu::reports {

FindModel::FindModel(ReportDocument& document, QObject* parent) : QObject(parent), m_document(document)
{
    m_timer.setSingleShot(true);
    // A zero interval fires on the next turn of the event loop, after pending events, so the
    // window paints and takes input between slices.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &FindModel::scanSlice);
    // A reset drops all hits and searches again with the same pattern and start page.
    connect(&document, &ReportDocument::reset, this, &FindModel::restart);
    connect(&document, &ReportDocument::pagesAdded, this, [this] {
        if (!m_pattern.empty() && !m_cancelled)
            m_timer.start();
    });
    connect(&document, &ReportDocument::finished, this, [this] {
        // A step waiting for the end of the report lands now.
        if (m_goal != Goal::None)
            m_timer.start();
        // Emitted even with no new hit, so the "…" leaves the status once pagination ends.
        emit hitsChanged();
    });
}

void FindModel::setPattern(const QString& pattern, int fromPage)
{
    m_pattern = SearchPattern(pattern);
    // A negative start page counts as 0. A start page after the last hit gives the first hit once
    // the search ends, through pickFirst.
    m_fromPage = std::max(0, fromPage);
    restart();
}

void FindModel::restart()
{
    m_timer.stop();
    m_hits.clear();
    m_scanned = 0;
    m_goal = Goal::None;
    m_cancelled = false;
    const bool had = m_current >= 0;
    m_current = -1;
    emit hitsChanged();
    // currentChanged(-1) is sent only when a hit was current.
    if (had)
        emit currentChanged(-1);
    if (!m_pattern.empty())
        m_timer.start();
}

std::span<const FoundHit> FindModel::hitsOnPage(int page) const
{
    const auto byPage = [](const FoundHit& h, int p) { return h.page < p; };
    // The binary search needs m_hits sorted by page. With hits on pages 0, 2, 2 and 5, page 2
    // gives indexes 1 to 2, and page 3 an empty span at index 3.
    const auto first = std::lower_bound(m_hits.begin(), m_hits.end(), page, byPage);
    auto last = first;
    while (last != m_hits.end() && last->page == page)
        ++last;
    return {first, last};
}

bool FindModel::searching() const
{
    // Still searching while pagination runs, even when every page laid out so far is scanned.
    return !m_pattern.empty() && !m_cancelled && (m_scanned < m_document.pageCount() || m_document.paginating());
}

QString FindModel::status() const
{
    if (m_pattern.empty())
        return {};
    // For example, the first of 3 hits while the search goes on gives "1 / 3…"; with no current
    // hit, "0 / 3".
    return QStringLiteral("%1 / %2%3")
        .arg(m_current + 1)
        .arg(m_hits.size())
        .arg(searching() ? QStringLiteral("…") : QString());
}

QString FindModel::progress() const
{
    if (m_cancelled)
        return QStringLiteral("（中止）");
    if (!searching())
        return {};
    return QStringLiteral("（%1 / %2%3 ページ）")
        .arg(m_scanned)
        .arg(m_document.pageCount())
        .arg(m_document.paginating() ? QStringLiteral("…") : QString());
}

void FindModel::scanPage(int index)
{
    // The 0-based index becomes the 1-based page number, asked for as a range of one page.
    const auto st = m_document.pages(index + 1, index + 1)([&](const DisplayPage& page) -> data::Status {
        for (const PageHit& h : findInPage(page, m_pattern))
            m_hits.push_back({index, h});
        return {};
    });
    (void)st;  // the sink never fails
}

void FindModel::scanNow()
{
    m_timer.stop();
    const std::size_t before = m_hits.size();
    // Scans every page laid out, with no time limit, but lays out none ahead.
    while (m_scanned < m_document.pageCount())
        scanPage(m_scanned++);
    pickFirst();
    if (m_goal != Goal::None)
        m_timer.start();  // the waiting step lands in the next slice
    if (m_hits.size() != before || !searching())
        emit hitsChanged();
}

void FindModel::scanSlice()
{
    const std::size_t before = m_hits.size();
    work(m_sliceMs);
    // settle emits hitsChanged itself when it lands, so `landed` keeps a second emit from
    // following.
    const bool landed = m_goal != Goal::None && settle();
    // Otherwise the chain of slices stops until pagesAdded or finished starts the timer again.
    if (m_scanned < m_document.pageCount() || (m_goal != Goal::None && m_document.paginating()))
        m_timer.start();
    emit progressed();
    // The count changes, or the "…" goes once the last page is scanned.
    if (!landed && (m_hits.size() != before || !searching()))
        emit hitsChanged();
}

void FindModel::work(int ms)
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (m_scanned < m_document.pageCount())
            scanPage(m_scanned++);
        else if (m_goal == Goal::None || stepCanLand() || !m_document.layOutNextPage())
            break;
    } while (clock.elapsed() < ms);
    // Run after each batch, so the first hit at or after m_fromPage becomes current as soon as it
    // is found.
    pickFirst();
}

bool FindModel::stepCanLand() const
{
    switch (m_goal) {
    case Goal::None: return false;
    case Goal::Next:
        // A fresh Next lands on any hit made current, as pickFirst does; otherwise it needs a hit
        // after the current one. With the last of 3 hits current, it waits for a fourth hit or for
        // the search to end.
        if (m_goalFresh ? m_current >= 0 : m_current + 1 < static_cast<int>(m_hits.size()))
            return true;
        break;
    case Goal::Previous:
        if (m_current > 0)
            return true;
        break;
    }
    // Wrapping around needs the whole report.
    return !searching();
}

bool FindModel::settle()
{
    if (!stepCanLand())
        return false;
    // The goal is cleared before setCurrent, so stepping() is already false when currentChanged is
    // seen.
    const Goal goal = std::exchange(m_goal, Goal::None);
    const int count = static_cast<int>(m_hits.size());
    // The search ended with no hit: the goal is dropped and the step did not move.
    if (count == 0) {
        emit hitsChanged();
        return false;
    }
    if (goal == Goal::Next) {
        // A fresh Next stays on the hit pickFirst made current. Otherwise it moves on and wraps:
        // with 5 hits, current 4 gives 0.
        if (!m_goalFresh || m_current < 0)
            setCurrent(m_current >= 0 && m_current + 1 < count ? m_current + 1 : 0);
    } else {
        // Wraps to the last hit: current 0 with 5 hits gives 4, the last of the whole report,
        // since stepCanLand waited for the search to end.
        setCurrent(m_current > 0 ? m_current - 1 : count - 1);
    }
    emit hitsChanged();
    return true;
}

// Makes the first hit on or after the starting page current, once there is one.
void FindModel::pickFirst()
{
    // A current hit is never replaced here, so hits found later do not move it.
    if (m_current >= 0 || m_hits.empty())
        return;
    const auto it = std::find_if(m_hits.begin(), m_hits.end(), [&](const FoundHit& h) { return h.page >= m_fromPage; });
    if (it != m_hits.end())
        setCurrent(static_cast<int>(it - m_hits.begin()));
    else if (!searching())
        setCurrent(0);
}

void FindModel::setCurrent(int index)
{
    m_current = index;
    emit currentChanged(index);
}

bool FindModel::next() { return step(Goal::Next); }

bool FindModel::previous() { return step(Goal::Previous); }

bool FindModel::step(Goal goal)
{
    if (m_pattern.empty())
        return false;
    // A step resumes a cancelled search.
    m_cancelled = false;
    m_goal = goal;
    // Read before any work, so hits found during this step do not count as current at the time it
    // was asked.
    m_goalFresh = m_current < 0;
    // Stepping back may land on a hit found already, before any more is searched.
    if (goal == Goal::Previous && settle())
        return true;
    // One slice at once, so a hit near at hand lands before this returns true.
    work(m_sliceMs);
    if (settle())
        return true;
    if (m_goal != Goal::None)
        m_timer.start();
    emit hitsChanged();
    return false;
}

void FindModel::cancel()
{
    // Nothing to cancel once the search has ended and no step waits; m_cancelled then stays false,
    // so progress shows no "（中止）".
    if (m_pattern.empty() || (!searching() && m_goal == Goal::None))
        return;
    m_timer.stop();
    m_goal = Goal::None;
    // Hits and the current hit stay; m_cancelled keeps pagesAdded from starting the scan again.
    m_cancelled = true;
    emit hitsChanged();
}

}  // namespace porutomu::reports

namespace porutomu::reports {

QRectF hitRect(const PreparedReport& report, const DisplayPage& page, const PageHit& hit)
{
    const DisplayItem& item = page.items[static_cast<std::size_t>(hit.item)];
    const ControlStyle& style = report.style(item.section, item.control);
    const QString line = page.lineText(item, static_cast<std::uint32_t>(hit.line));
    const QFontMetricsF metrics(style.qfont);
    // Where the line is drawn: aligned or narrowed captions do not start at
    // the box's left edge, and their characters are narrower.
    const double scale = item.narrowPermille / 1000.0;
    const double lineLeft = drawnLineLeft(item, metrics.horizontalAdvance(line));
    // The hit's width is the difference between the advances of the text up to its end and up to
    // its start, scaled: 800 permille gives 0.8.
    const double left = metrics.horizontalAdvance(line.left(hit.start)) * scale;
    const double right = metrics.horizontalAdvance(line.left(hit.start + hit.length)) * scale;
    return QRectF(lineLeft + left, item.y + static_cast<double>(hit.line) * style.lineHeight, right - left,
                  style.lineHeight);
}

}  // namespace porutomu::reports
