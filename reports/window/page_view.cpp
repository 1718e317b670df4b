#include "reports/window/page_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

#include "reports/window/find_model.h"

namespace porutomu::reports {

PageView::PageView(ReportDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document), m_painter(document.prepared())
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    // Always there, so that fitting the width cannot make the bar appear,
    // narrow the view and change the fit again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

double PageView::dpi() const { return logicalDpiY(); }

PageStrip PageView::strip() const
{
    const auto& p = m_document.prepared();
    return PageStrip(p.pageWidth(), p.pageHeight(), dpi(), m_zoom);
}

int PageView::currentPage() const { return strip().pageInView(verticalScrollBar()->value(), pageCount()); }

void PageView::setFindModel(const FindModel* model)
{
    m_find = model;
    viewport()->update();
}

QPointF PageView::pageOrigin(int index) const
{
    const PageStrip s = strip();
    // Centre the strip when it is narrower than the view.
    const double x =
        std::max(0.0, (viewport()->width() - s.stripWidth()) / 2.0) - horizontalScrollBar()->value() + s.gap();
    return {x, s.pageTop(index) - verticalScrollBar()->value()};
}

void PageView::showCurrentHit()
{
    viewport()->update();
    if (!m_find || m_find->current() < 0)
        return;
    const FoundHit& hit = m_find->hits()[static_cast<std::size_t>(m_find->current())];
    const double scale = dpi() * m_zoom / 1440.0;
    const QRectF r = hitRect(m_document.prepared(), m_document.page(hit.page), hit.at);
    const QPointF origin = pageOrigin(hit.page);
    const QRectF onView(origin.x() + r.x() * scale, origin.y() + r.y() * scale, r.width() * scale, r.height() * scale);
    const QRectF view(viewport()->rect());
    if (view.contains(onView))
        return;
    // Bring the hit to a third of the view's height, and its left edge in.
    const auto margin = view.height() / 3.0;
    if (onView.top() < 0 || onView.bottom() > view.height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                      static_cast<int>(std::lround(onView.top() - margin)));
    if (onView.left() < 0 || onView.right() > view.width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() +
                                        static_cast<int>(std::lround(onView.left() - view.width() / 4.0)));
}

void PageView::setZoom(double zoom)
{
    m_mode = ZoomMode::Percent;
    m_percentZoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    applyZoom(m_percentZoom);
    emit zoomChanged(m_zoom);  // the mode changed even when the zoom did not
}

void PageView::applyZoom(double zoom)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (std::abs(zoom - m_zoom) < 1e-6)
        return;
    const StripPosition position = strip().positionAt(verticalScrollBar()->value(), pageCount());
    m_zoom = zoom;
    updateScrollBars();
    verticalScrollBar()->setValue(static_cast<int>(std::floor(strip().scrollFor(position))));
    viewport()->update();
}

double PageView::zoomForMode() const
{
    const auto& p = m_document.prepared();
    return PageStrip::zoomFor(m_mode, m_percentZoom, p.pageWidth(), p.pageHeight(), dpi(), viewport()->width(),
                              viewport()->height());
}

void PageView::zoomIn() { setZoom(reports::zoomIn(m_zoom)); }
void PageView::zoomOut() { setZoom(reports::zoomOut(m_zoom)); }

void PageView::fitWidth()
{
    m_mode = ZoomMode::FitWidth;
    applyZoom(zoomForMode());
    emit zoomChanged(m_zoom);
}

void PageView::fitPage()
{
    m_mode = ZoomMode::FitPage;
    applyZoom(zoomForMode());
    // The whole page in view: its top at the top.
    goToPage(currentPage());
    emit zoomChanged(m_zoom);
}

void PageView::scrollScreen(int direction)
{
    QScrollBar* bar = verticalScrollBar();
    // A little overlap keeps the reader's line in view.
    const int step = std::max(1, viewport()->height() - bar->singleStep());
    bar->setValue(bar->value() + (direction < 0 ? -step : step));
}

void PageView::goToPage(int index)
{
    if (pageCount() == 0)
        return;
    index = std::clamp(index, 0, pageCount() - 1);
    verticalScrollBar()->setValue(static_cast<int>(std::floor(strip().scrollTopOf(index))));
}

void PageView::pagesChanged()
{
    updateScrollBars();
    viewport()->update();
    if (pageCount() == 0)
        m_lastPage = -1;
    const int page = currentPage();
    if (page != m_lastPage) {
        m_lastPage = page;
        emit currentPageChanged(page);
    }
}

void PageView::updateScrollBars()
{
    const PageStrip s = strip();
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setRange(0, s.scrollMaximum(pageCount(), view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    // Rounded, not raised: at fit width the strip is exactly the view's width.
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::lround(s.stripWidth())) - view.width()));
}

void PageView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const PageStrip s = strip();
    const QRect area = event->rect();
    const double y0 = -verticalScrollBar()->value();
    const int count = pageCount();
    const int first = s.pageAt(-y0 + area.top(), count);
    const int last = s.pageAt(-y0 + area.bottom(), count);
    for (int i = first; i <= last && i < count; ++i) {
        const QRectF pageRect(pageOrigin(i), QSizeF(s.pageWidth(), s.pageHeight()));
        if (!pageRect.intersects(area))
            continue;
        p.fillRect(pageRect.translated(3, 3), QColor(0, 0, 0, 60));
        // The painter draws vectors in logical units; on a HiDPI screen Qt
        // renders them at the device's pixel ratio, so text stays sharp.
        p.save();
        p.setClipRect(pageRect);
        m_painter.paintAt(p, m_document.page(i), pageRect.topLeft(), dpi() * m_zoom, dpi() * m_zoom);
        paintHits(p, i, pageRect.topLeft());
        p.restore();
    }
}

// Every hit on the page, over the text: translucent, so the text still
// shows; the current one in a stronger colour.
void PageView::paintHits(QPainter& p, int index, QPointF origin)
{
    if (!m_find)
        return;
    const auto hits = m_find->hitsOnPage(index);
    if (hits.empty())
        return;
    const DisplayPage& page = m_document.page(index);
    const FoundHit* current =
        m_find->current() >= 0 ? &m_find->hits()[static_cast<std::size_t>(m_find->current())] : nullptr;
    p.save();
    p.translate(origin);
    const double scale = dpi() * m_zoom / 1440.0;
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    for (const FoundHit& hit : hits) {
        const QColor colour = &hit == current ? QColor(255, 140, 0, 130) : QColor(255, 230, 0, 110);
        p.fillRect(hitRect(m_document.prepared(), page, hit.at), colour);
    }
    p.restore();
}

void PageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_mode != ZoomMode::Percent) {
        const double zoom = zoomForMode();
        if (std::abs(zoom - m_zoom) >= 1e-6) {
            applyZoom(zoom);
            emit zoomChanged(m_zoom);
        }
    }
    updateScrollBars();
}

void PageView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int delta = event->angleDelta().y();
        if (delta > 0)
            zoomIn();
        else if (delta < 0)
            zoomOut();
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PageView::scrollContentsBy(int, int)
{
    viewport()->update();
    const int page = currentPage();
    if (page != m_lastPage) {
        m_lastPage = page;
        emit currentPageChanged(page);
    }
}

}  // namespace porutomu::reports
