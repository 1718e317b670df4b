/*
 * Shows a report's pages stacked in one vertical strip whose geometry PageStrip derives from the
 * page size, the screen's DPI and the zoom. The scroll bars' values are pixel offsets into that
 * strip. pageOrigin, onViewport and pageAt convert between twips on a page and viewport pixels at
 * dpi × zoom / 1440 pixels per twip. Pages are expanded from the document only when they are
 * painted or their lines are asked for. Every change of selection passes through setSelection,
 * which keeps the copy action, the repaint, the signal and assistive technology in step.
 */
#include "reports/window/page_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

#include "reports/window/find_model.h"
#include "reports/window/page_accessible.h"

namespace porutomu::reports {

PageView::PageView(ReportDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document), m_painter(document.prepared())
{
    // Before anything below tells assistive technology about the view: the
    // interface it is then given stays the view's.
    installAccessibleInterfaces();
    // The dark background is what shows in the gaps around and between the pages.
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    // Always there, so that fitting the width cannot make the bar appear,
    // narrow the view and change the fit again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAccessibleName(QStringLiteral("レポートのページ"));
    verticalScrollBar()->setAccessibleName(QStringLiteral("ページの縦スクロール"));
    horizontalScrollBar()->setAccessibleName(QStringLiteral("ページの横スクロール"));

    // The view's own keys, not the window's: with the find bar's field
    // focused, Ctrl+C and Ctrl+A stay the field's.
    m_copy = new QAction(QStringLiteral("コピー"), this);
    m_copy->setObjectName(QStringLiteral("copy"));
    m_copy->setShortcut(QKeySequence::Copy);
    // Scoped to the view and its children, so the shortcuts fire only while focus is inside the
    // view.
    m_copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Stays disabled until setSelection holds at least one line.
    m_copy->setEnabled(false);
    connect(m_copy, &QAction::triggered, this, &PageView::copySelection);
    addAction(m_copy);
    m_selectAll = new QAction(QStringLiteral("ページ全体を選択"), this);
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    m_selectAll->setShortcut(QKeySequence::SelectAll);
    m_selectAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_selectAll, &QAction::triggered, this, &PageView::selectCurrentPage);
    addAction(m_selectAll);
}

// The vertical logical DPI serves both axes; onViewport and paintAt use the same scale for x and
// y.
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

QRectF PageView::onViewport(int index, const QRectF& twips) const
{
    // 1440 twips make an inch. At 96 DPI and zoom 1.0 the scale is 96 / 1440, so 1440 twips are
    // drawn as 96 pixels.
    const double scale = dpi() * m_zoom / 1440.0;
    const QPointF origin = pageOrigin(index);
    return {origin.x() + twips.x() * scale, origin.y() + twips.y() * scale, twips.width() * scale,
            twips.height() * scale};
}

std::optional<std::pair<int, QPoint>> PageView::pageAt(QPointF viewportPoint) const
{
    const int count = pageCount();
    if (count == 0)
        return std::nullopt;
    const PageStrip s = strip();
    // Adding the scroll value turns the viewport y into a position on the whole strip.
    const int index = s.pageAt(viewportPoint.y() + verticalScrollBar()->value(), count);
    if (index < 0 || index >= count)
        return std::nullopt;
    const QPointF origin = pageOrigin(index);
    // A point in a gap beside or between pages is on no page.
    if (!QRectF(origin, QSizeF(s.pageWidth(), s.pageHeight())).contains(viewportPoint))
        return std::nullopt;
    const double scale = dpi() * m_zoom / 1440.0;
    const QPointF twips = (viewportPoint - origin) / scale;
    // floor keeps a point inside a pixel's twips on that twip rather than rounding to the next
    // one.
    return std::pair{index, QPoint(static_cast<int>(std::floor(twips.x())), static_cast<int>(std::floor(twips.y())))};
}

std::vector<PageLine> PageView::linesOfPage(int index)
{
    if (index < 0 || index >= pageCount())
        return {};
    const PreparedReport& report = m_document.prepared();
    return pageLines(m_document.page(index), [&report](const DisplayItem& item) {
        return report.style(item.section, item.control).lineHeight;
    });
}

void PageView::selectLinesIn(int index, const QRect& twips)
{
    if (index < 0 || index >= pageCount()) {
        clearSelection();
        return;
    }
    const PreparedReport& report = m_document.prepared();
    setSelection(index,
                 linesIn(
                     m_document.page(index),
                     [&report](const DisplayItem& item) { return report.style(item.section, item.control).lineHeight; },
                     twips));
}

void PageView::setSelection(int index, std::vector<PageLine> lines)
{
    // An empty list always means page -1. Clearing twice therefore compares equal, and the second
    // call returns early.
    if (lines.empty())
        index = -1;
    // An unchanged selection, common while a drag moves within the same lines, sends no repaint,
    // signal or accessibility notice.
    if (index == m_selectionPage && lines == m_selection)
        return;
    m_selectionPage = index;
    m_selection = std::move(lines);
    m_copy->setEnabled(!m_selection.empty());
    viewport()->update();
    emit selectionChanged();
    notifySelectionChanged(*this);
}

void PageView::clearSelection() { setSelection(-1, {}); }

void PageView::selectCurrentPage()
{
    const int page = currentPage();
    // A page with no text, or no pages at all, gives no lines, and that clears the selection.
    setSelection(page, linesOfPage(page));
}

void PageView::copySelection()
{
    if (m_selection.empty())
        return;
    QGuiApplication::clipboard()->setText(selectedText());
}

void PageView::showCurrentHit()
{
    // Repaints first so that the hit highlighting follows the model even when there is no current
    // hit.
    viewport()->update();
    if (!m_find || m_find->current() < 0)
        return;
    const FoundHit& hit = m_find->hits()[static_cast<std::size_t>(m_find->current())];
    std::vector<PageLine> hitLine;
    // Only the line holding the hit is selected, matched by its item and line index.
    for (PageLine& line : linesOfPage(hit.page))
        if (line.item == hit.at.item && line.line == hit.at.line)
            hitLine.push_back(std::move(line));
    setSelection(hit.page, std::move(hitLine));
    const double scale = dpi() * m_zoom / 1440.0;
    const QRectF r = hitRect(m_document.prepared(), m_document.page(hit.page), hit.at);
    const QPointF origin = pageOrigin(hit.page);
    const QRectF onView(origin.x() + r.x() * scale, origin.y() + r.y() * scale, r.width() * scale, r.height() * scale);
    const QRectF view(viewport()->rect());
    if (view.contains(onView))
        return;
    // Bring the hit to a third of the view's height, and its left edge in.
    const auto margin = view.height() / 3.0;
    // With a view 600 high the margin is 200. A hit whose top is at 700 scrolls by 500 and lands
    // at 200.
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
    // A change below 1e-6 is treated as none and leaves the scroll position untouched.
    if (std::abs(zoom - m_zoom) < 1e-6)
        return;
    // The position is read while strip() still has the old zoom. The range is then updated before
    // setValue, so the new value is not clamped by the old maximum.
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

// Steps from the zoom shown, which can be a fit zoom, and switches to the Percent mode.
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
    // An empty document forgets the page it last reported.
    if (pageCount() == 0)
        m_lastPage = -1;
    // A selection on a page that no longer exists is dropped.
    if (m_selectionPage >= pageCount())
        clearSelection();
    // New pages can change the range and therefore the page at the top.
    pageTurned(currentPage());
}

void PageView::pageTurned(int page)
{
    // scrollContentsBy calls this on every scroll, but listeners hear only of real page changes.
    if (page == m_lastPage)
        return;
    m_lastPage = page;
    emit currentPageChanged(page);
    notifyPageTurned(*this);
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
    // Only the pages that the exposed rectangle's rows reach are painted, found by position in the
    // strip.
    const int first = s.pageAt(-y0 + area.top(), count);
    const int last = s.pageAt(-y0 + area.bottom(), count);
    for (int i = first; i <= last && i < count; ++i) {
        const QRectF pageRect(pageOrigin(i), QSizeF(s.pageWidth(), s.pageHeight()));
        // A page in those rows but beside the exposed area needs no paint.
        if (!pageRect.intersects(area))
            continue;
        // A translucent shadow offset by 3 pixels behind the page.
        p.fillRect(pageRect.translated(3, 3), QColor(0, 0, 0, 60));
        // The painter draws vectors in logical units; on a HiDPI screen Qt
        // renders them at the device's pixel ratio, so text stays sharp.
        p.save();
        // The clip keeps hits and selection from spilling past the page's edge.
        p.setClipRect(pageRect);
        m_painter.paintAt(p, m_document.page(i), pageRect.topLeft(), dpi() * m_zoom, dpi() * m_zoom);
        paintHits(p, i, pageRect.topLeft());
        // The selection is drawn after the hits, so it lies over them.
        paintSelection(p, i);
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
    // After this scale, hitRect's twips can be filled directly.
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    for (const FoundHit& hit : hits) {
        // The current hit is matched by address, not by value.
        const QColor colour = &hit == current ? QColor(255, 140, 0, 130) : QColor(255, 230, 0, 110);
        p.fillRect(hitRect(m_document.prepared(), page, hit.at), colour);
    }
    p.restore();
}

void PageView::paintSelection(QPainter& p, int index)
{
    // Only one page carries a selection.
    if (index != m_selectionPage)
        return;
    QColor colour = palette().color(QPalette::Highlight);
    colour.setAlpha(90);
    for (const PageLine& line : m_selection)
        p.fillRect(onViewport(index, QRectF(line.box)), colour);
}

void PageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Only the fit modes follow the size, and zoomChanged is emitted only when the fitted zoom
    // really changes.
    if (m_mode != ZoomMode::Percent) {
        const double zoom = zoomForMode();
        if (std::abs(zoom - m_zoom) >= 1e-6) {
            applyZoom(zoom);
            emit zoomChanged(m_zoom);
        }
    }
    // Always run, because the page steps and the ranges depend on the viewport's new size.
    updateScrollBars();
}

void PageView::wheelEvent(QWheelEvent* event)
{
    // Each Ctrl+wheel event zooms one step in the direction of its sign, whatever the delta's
    // size; a zero delta does nothing.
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

// dx and dy are ignored: pages are drawn from the scroll values, so the whole viewport is
// repainted.
void PageView::scrollContentsBy(int, int)
{
    viewport()->update();
    pageTurned(currentPage());
}

void PageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A press off every page leaves m_dragStart empty, so the moves that follow go to the base
    // class.
    m_dragStart = pageAt(event->position());
    m_pressedAt = event->position().toPoint();
    m_dragged = false;
    event->accept();
}

void PageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_dragStart) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Below the platform's drag distance, measured as a Manhattan length, the press still counts
    // as a click.
    if (!m_dragged && (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragged = true;
    // The drag selects on the page it started on; past its edges, up to them.
    const auto& [page, start] = *m_dragStart;
    const double scale = dpi() * m_zoom / 1440.0;
    // The end is measured on the start page and clamped inside it. On a page 11906 twips wide, a
    // pointer past the right edge gives x 11905.
    const QPointF at = (event->position() - pageOrigin(page)) / scale;
    const DisplayPage& shown = m_document.page(page);
    const QPoint end(std::clamp(static_cast<int>(std::floor(at.x())), 0, std::max(0, shown.width - 1)),
                     std::clamp(static_cast<int>(std::floor(at.y())), 0, std::max(0, shown.height - 1)));
    // Normalised because a drag can run up or left of its start.
    selectLinesIn(page, QRect(start, end).normalized());
    event->accept();
}

void PageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    if (!m_dragged)
        clearSelection();  // a click
    else if (QClipboard* clipboard = QGuiApplication::clipboard();
             clipboard->supportsSelection() && !m_selection.empty())
        clipboard->setText(selectedText(), QClipboard::Selection);  // X11's middle-button paste
    // Ends the drag, so later moves without a press select nothing.
    m_dragStart.reset();
    m_dragged = false;
    event->accept();
}

void PageView::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click on a line outside the selection selects that line. (It
    // comes through the viewport, in its coordinates; the menu key does not.)
    const auto at = event->reason() == QContextMenuEvent::Mouse ? pageAt(event->pos()) : std::nullopt;
    if (at) {
        const bool inSelection = at->first == m_selectionPage &&
            std::any_of(m_selection.begin(), m_selection.end(),
                        [&](const PageLine& line) { return line.box.contains(at->second); });
        if (!inSelection)
            selectLinesIn(at->first, QRect(at->second, QSize(1, 1)));
    }
    auto* menu = new QMenu(this);
    // Deleted when closed. popup does not block, so the menu outlives this handler.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(m_copy);
    menu->addAction(m_selectAll);
    menu->popup(event->globalPos());
    event->accept();
}

}  // namespace porutomu::reports
