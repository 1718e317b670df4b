#include "reports/window/page_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace porutomu::reports {

PageView::PageView(ReportDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document), m_painter(document.prepared())
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

double PageView::dpi() const
{
    return logicalDpiY();
}

PageStrip PageView::strip() const
{
    const auto& p = m_document.prepared();
    return PageStrip(p.pageWidth(), p.pageHeight(), dpi(), m_zoom);
}

int PageView::currentPage() const
{
    return strip().pageAt(verticalScrollBar()->value() + 1, pageCount());
}

void PageView::setZoom(double zoom)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (std::abs(zoom - m_zoom) < 1e-6)
        return;
    // Keep the same place of the strip at the top of the view.
    const double oldHeight = std::max(1.0, strip().stripHeight(pageCount()));
    const double fraction = verticalScrollBar()->value() / oldHeight;
    m_zoom = zoom;
    updateScrollBars();
    verticalScrollBar()->setValue(static_cast<int>(std::lround(fraction * strip().stripHeight(pageCount()))));
    viewport()->update();
    emit zoomChanged(m_zoom);
}

void PageView::zoomIn() { setZoom(reports::zoomIn(m_zoom)); }
void PageView::zoomOut() { setZoom(reports::zoomOut(m_zoom)); }

void PageView::fitWidth()
{
    const auto& p = m_document.prepared();
    setZoom(PageStrip::fitWidth(p.pageWidth(), dpi(), viewport()->width()));
}

void PageView::fitPage()
{
    const auto& p = m_document.prepared();
    setZoom(PageStrip::fitPage(p.pageWidth(), p.pageHeight(), dpi(), viewport()->width(), viewport()->height()));
    goToPage(currentPage());
}

void PageView::goToPage(int index)
{
    if (pageCount() == 0)
        return;
    index = std::clamp(index, 0, pageCount() - 1);
    verticalScrollBar()->setValue(static_cast<int>(std::floor(strip().pageTop(index) - strip().gap() / 2.0)));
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
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(s.stripHeight(pageCount()))) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(s.stripWidth())) - view.width()));
}

void PageView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const PageStrip s = strip();
    const QRect area = event->rect();
    // Centre the strip when it is narrower than the view.
    const double x0 = std::max(0.0, (viewport()->width() - s.stripWidth()) / 2.0) - horizontalScrollBar()->value() + s.gap();
    const double y0 = -verticalScrollBar()->value();
    const int count = pageCount();
    const int first = s.pageAt(-y0 + area.top(), count);
    const int last = s.pageAt(-y0 + area.bottom(), count);
    for (int i = first; i <= last && i < count; ++i) {
        const QRectF pageRect(x0, y0 + s.pageTop(i), s.pageWidth(), s.pageHeight());
        if (!pageRect.intersects(area))
            continue;
        p.fillRect(pageRect.translated(3, 3), QColor(0, 0, 0, 60));
        // The painter draws vectors in logical units; on a HiDPI screen Qt
        // renders them at the device's pixel ratio, so text stays sharp.
        p.save();
        p.setClipRect(pageRect);
        m_painter.paintAt(p, m_document.page(i), pageRect.topLeft(), dpi() * m_zoom,
                          dpi() * m_zoom);
        p.restore();
    }
}

void PageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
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
