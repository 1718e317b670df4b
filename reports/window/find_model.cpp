#include "reports/window/find_model.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <algorithm>

#include "reports/prepared_report.h"
#include "reports/window/report_document.h"

namespace porutomu::reports {

FindModel::FindModel(ReportDocument& document, QObject* parent) : QObject(parent), m_document(document)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &FindModel::scanSlice);
    connect(&document, &ReportDocument::reset, this, &FindModel::restart);
    connect(&document, &ReportDocument::pagesAdded, this, [this] {
        if (!m_pattern.empty())
            m_timer.start();
    });
    connect(&document, &ReportDocument::finished, this, [this] { emit hitsChanged(); });
}

void FindModel::setPattern(const QString& pattern, int fromPage)
{
    m_pattern = SearchPattern(pattern);
    m_fromPage = std::max(0, fromPage);
    restart();
}

void FindModel::restart()
{
    m_timer.stop();
    m_hits.clear();
    m_scanned = 0;
    const bool had = m_current >= 0;
    m_current = -1;
    emit hitsChanged();
    if (had)
        emit currentChanged(-1);
    if (!m_pattern.empty())
        m_timer.start();
}

std::span<const FoundHit> FindModel::hitsOnPage(int page) const
{
    const auto byPage = [](const FoundHit& h, int p) { return h.page < p; };
    const auto first = std::lower_bound(m_hits.begin(), m_hits.end(), page, byPage);
    auto last = first;
    while (last != m_hits.end() && last->page == page)
        ++last;
    return {first, last};
}

bool FindModel::searching() const
{
    return !m_pattern.empty() && (m_scanned < m_document.pageCount() || m_document.paginating());
}

QString FindModel::status() const
{
    if (m_pattern.empty())
        return {};
    return QStringLiteral("%1 / %2%3")
        .arg(m_current + 1)
        .arg(m_hits.size())
        .arg(searching() ? QStringLiteral("…") : QString());
}

void FindModel::scanPage(int index)
{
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
    while (m_scanned < m_document.pageCount())
        scanPage(m_scanned++);
    pickFirst();
    if (m_hits.size() != before || !searching())
        emit hitsChanged();
}

void FindModel::scanSlice()
{
    QElapsedTimer clock;
    clock.start();
    const std::size_t before = m_hits.size();
    while (m_scanned < m_document.pageCount() && clock.elapsed() < kSliceMs)
        scanPage(m_scanned++);
    pickFirst();
    if (m_scanned < m_document.pageCount())
        m_timer.start();
    // The count changes, or the "…" goes once the last page is scanned.
    if (m_hits.size() != before || !searching())
        emit hitsChanged();
}

// Makes the first hit on or after the starting page current, once there is one.
void FindModel::pickFirst()
{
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

bool FindModel::next()
{
    if (m_pattern.empty())
        return false;
    const bool fresh = m_current < 0;
    scanNow();
    if (fresh && m_current >= 0)
        return true;  // the first hit of a new search
    // Past the last hit found so far: lay out pages ahead until one more
    // turns up or the report ends.
    const auto hasNext = [this] {
        if (m_current >= 0)
            return m_current + 1 < static_cast<int>(m_hits.size());
        return std::any_of(m_hits.begin(), m_hits.end(), [&](const FoundHit& h) { return h.page >= m_fromPage; });
    };
    while (!hasNext() && m_document.layOutNextPage()) {
        scanNow();
        if (fresh && m_current >= 0)
            return true;
    }
    if (m_hits.empty())
        return false;
    if (fresh) {
        pickFirst();
        if (m_current < 0)
            setCurrent(0);
    } else {
        setCurrent(m_current + 1 < static_cast<int>(m_hits.size()) ? m_current + 1 : 0);
    }
    emit hitsChanged();
    return true;
}

bool FindModel::previous()
{
    if (m_pattern.empty())
        return false;
    scanNow();
    if (m_current <= 0) {
        // Wrapping to the last hit needs the whole report. If laying it
        // out fails, the window shows why when pagination ends, and the
        // hits on the pages laid out before the failure still count.
        static_cast<void>(m_document.finish());
        scanNow();
    }
    if (m_hits.empty())
        return false;
    setCurrent(m_current > 0 ? m_current - 1 : static_cast<int>(m_hits.size()) - 1);
    emit hitsChanged();
    return true;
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
    const double left = metrics.horizontalAdvance(line.left(hit.start)) * scale;
    const double right = metrics.horizontalAdvance(line.left(hit.start + hit.length)) * scale;
    return QRectF(lineLeft + left, item.y + static_cast<double>(hit.line) * style.lineHeight, right - left,
                  style.lineHeight);
}

}  // namespace porutomu::reports
