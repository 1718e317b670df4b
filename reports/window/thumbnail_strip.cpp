/*
 * Draws a scrollable column of page thumbnails, laid out by a PageStrip whose zoom makes every
 * page kThumbnailWidth pixels wide, with each page's number in the gap beneath it. paintEvent asks
 * thumbnail for each visible page. thumbnail renders that page through the PagePainter into an
 * image and keeps up to kKept of them, dropping the least recently used first. setCurrentPage
 * moves the highlight and scrolls, and a click on a page emits pageClicked. reset empties the
 * cache for a new layout, while pagesChanged only refits the scroll range and repaints.
 */
#include "reports/window/thumbnail_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "reports/window/report_document.h"

namespace porutomu::reports {
namespace {

constexpr int kGap = 10;
constexpr int kNumberGap = 2;  // between a thumbnail and its page number

}  // namespace

ThumbnailStrip::ThumbnailStrip(ReportDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document), m_painter(document.prepared())
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAccessibleName(QStringLiteral("サムネイル"));
    verticalScrollBar()->setSingleStep(20);
    // Room under every thumbnail for its page number.
    m_gap = kGap + kNumberGap + fontMetrics().height();
}

// Worked out afresh from the document's current page size on every call, so nothing is stored. For
// a page 1440 twips wide: zoom = 110·1440/(1440·96) ≈ 1.146, and 1440·96/1440·1.146 ≈ 110 pixels.
PageStrip ThumbnailStrip::strip() const
{
    const auto& p = m_document.prepared();
    // Zoom such that a page is kThumbnailWidth pixels wide at 96 dpi.
    const double zoom = kThumbnailWidth * 1440.0 / (p.pageWidth() * 96.0);
    return PageStrip(p.pageWidth(), p.pageHeight(), 96.0, zoom, m_gap);
}

QSize ThumbnailStrip::sizeHint() const
{
    return {kThumbnailWidth + 2 * kGap + verticalScrollBar()->sizeHint().width(), 300};
}

// Centres the thumbnails; a viewport narrower than a thumbnail puts them at the left edge rather
// than at a negative x.
double ThumbnailStrip::left() const { return std::max(0.0, (viewport()->width() - strip().pageWidth()) / 2.0); }

void ThumbnailStrip::setCurrentPage(int index)
{
    // The same index does nothing, not even scroll; reset sets the index to 0 without scrolling.
    if (index == m_current)
        return;
    m_current = index;
    const PageStrip s = strip();
    // Scrolls only as far as needed: kGap above the page leaves room for the highlight, and the
    // whole following gap below keeps the page number in view.
    const int top = static_cast<int>(std::floor(s.pageTop(index))) - kGap;
    const int bottom = static_cast<int>(std::ceil(s.pageTop(index) + s.pageHeight())) + m_gap;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
    viewport()->update();
}

void ThumbnailStrip::pagesChanged()
{
    updateScrollBar();
    viewport()->update();
}

void ThumbnailStrip::reset()
{
    m_cache.clear();
    m_current = 0;
    pagesChanged();
}

void ThumbnailStrip::updateScrollBar()
{
    // The maximum is the strip's height minus the viewport's, at least 0, so a strip shorter than
    // the view does not scroll.
    const int height = static_cast<int>(std::ceil(strip().stripHeight(m_document.pageCount())));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
}

const QImage& ThumbnailStrip::thumbnail(int index)
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->first == index) {
            // A hit is rotated to the back, the most recently used end. The returned reference
            // holds only until the next call, which may move, drop or reallocate entries.
            std::rotate(it, it + 1, m_cache.end());
            return m_cache.back().second;
        }
    }
    // When the cache is full, the least recently used entry at the front is dropped before the new
    // one is rendered.
    if (m_cache.size() >= kKept)
        m_cache.erase(m_cache.begin());
    const PageStrip s = strip();
    // The image is sized in device pixels so the thumbnail is sharp on high-density screens, while
    // the painter still works in logical pixels.
    const qreal ratio = devicePixelRatioF();
    QImage image(static_cast<int>(std::lround(s.pageWidth() * ratio)),
                 static_cast<int>(std::lround(s.pageHeight() * ratio)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // A dpi of 96 times the strip's zoom draws the page at thumbnail size. The page range is
        // 1-based, so index 0 asks for page 1 alone. The returned status is ignored, so a page not
        // delivered leaves the image white.
        const double dpi = 96.0 * s.zoom();
        // Expanded without the document's cache of recent pages, which the
        // page view uses.
        (void)m_document.pages(index + 1, index + 1)([&](const DisplayPage& page) -> data::Status {
            m_painter.paintAt(p, page, QPointF(0, 0), dpi, dpi);
            return {};
        });
    }
    // Counts every rendering, including one that left the image white.
    ++m_renders;
    m_cache.emplace_back(index, std::move(image));
    return m_cache.back().second;
}

void ThumbnailStrip::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const PageStrip s = strip();
    const int count = m_document.pageCount();
    // With no pages, only the viewport's own background fill shows.
    if (count == 0)
        return;
    // Adding y0 turns strip coordinates into viewport coordinates.
    const double y0 = -verticalScrollBar()->value();
    const QRect area = event->rect();
    // One page more above: the number under a page stands in the next one's gap.
    const int first = std::max(0, s.pageAt(-y0 + area.top(), count) - 1);
    const int last = s.pageAt(-y0 + area.bottom(), count);
    const double x = left();
    const int numberHeight = fontMetrics().height();
    for (int i = first; i <= last; ++i) {
        const QRectF r(x, y0 + s.pageTop(i), s.pageWidth(), s.pageHeight());
        const QRectF number(0, r.bottom() + kNumberGap, viewport()->width(), numberHeight);
        if (number.intersects(area)) {
            p.setPen(palette().color(QPalette::BrightText));
            p.drawText(number, Qt::AlignHCenter | Qt::AlignTop, QString::number(i + 1));
        }
        // A page number is drawn even when only it, and not its page, lies in the repainted area.
        if (!r.intersects(area))
            continue;
        if (i == m_current)
            p.fillRect(r.adjusted(-4, -4, 4, 4), palette().highlight());
        p.drawImage(r.topLeft(), thumbnail(i));
        p.setPen(palette().color(QPalette::Text));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void ThumbnailStrip::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The base class runs first, so the viewport has its new height before the range is worked
    // out.
    updateScrollBar();
}

void ThumbnailStrip::mousePressEvent(QMouseEvent* event)
{
    const int count = m_document.pageCount();
    if (count == 0 || event->button() != Qt::LeftButton)
        return;
    const PageStrip s = strip();
    // This y is in strip coordinates. pageAt returns the nearest band, and the test below drops
    // clicks in the gaps, the page number's area included.
    const double y = event->position().y() + verticalScrollBar()->value();
    const int index = s.pageAt(y, count);
    if (y >= s.pageTop(index) && y <= s.pageTop(index) + s.pageHeight())
        emit pageClicked(index);
}

}  // namespace porutomu::reports
