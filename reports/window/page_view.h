// The pages of a report, one below the other, scrolled continuously and
// drawn on demand: only the pages in view are painted. A drag over a page
// selects the lines of text under it, which Ctrl+C (or the context menu)
// copies.
#pragma once

#include <QAbstractScrollArea>
#include <optional>
#include <vector>

#include "reports/paint/paint.h"
#include "reports/window/page_selection.h"
#include "reports/window/report_document.h"
#include "reports/window/view_geometry.h"

class QAction;

namespace porutomu::reports {

class FindModel;

class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // `document` outlives the view.
    explicit PageView(ReportDocument& document, QWidget* parent = nullptr);

    double zoom() const { return m_zoom; }
    // Fit width and fit page keep fitting as the view's size changes, until
    // a percentage is chosen. The view opens at fit width.
    ZoomMode zoomMode() const { return m_mode; }
    int currentPage() const;  // 0-based: the page at the top of the view
    PageStrip strip() const;
    // Highlights the model's hits (null: none). The model outlives the view.
    void setFindModel(const FindModel* model);
    // Where page `index`'s top-left corner is drawn in the viewport.
    QPointF pageOrigin(int index) const;
    // A rectangle of page `index`, in twips, as drawn in the viewport.
    QRectF onViewport(int index, const QRectF& twips) const;
    // The page under a point of the viewport and the point on it in twips.
    std::optional<std::pair<int, QPoint>> pageAt(QPointF viewportPoint) const;

    // Every line of text on page `index`, in reading order.
    std::vector<PageLine> linesOfPage(int index);
    // The selected lines, in reading order, all on selectionPage() (-1: none).
    const std::vector<PageLine>& selection() const { return m_selection; }
    int selectionPage() const { return m_selectionPage; }
    QString selectedText() const { return copiedText(m_selection); }
    // Selects the lines of page `index` that `twips` touches (none: clears).
    void selectLinesIn(int index, const QRect& twips);
    // Selects `lines` of page `index` (none: clears).
    void setSelection(int index, std::vector<PageLine> lines);
    ReportDocument& document() { return m_document; }

public slots:
    // A fixed percentage (1.0 = 100 %); ends a fit mode.
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void fitPage();
    void goToPage(int index);  // 0-based, clamped
    // Scrolls by most of a view's height, as Space and Shift+Space do.
    void scrollScreen(int direction);
    void pagesChanged();  // the document gained or lost pages
    // Scrolls the find model's current hit into view and selects its line,
    // so that the hit can be copied.
    void showCurrentHit();
    void clearSelection();
    // The whole page in view (Ctrl+A).
    void selectCurrentPage();
    // Puts the selected text on the clipboard (Ctrl+C).
    void copySelection();

signals:
    void zoomChanged(double zoom);
    void currentPageChanged(int index);
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    double dpi() const;
    void updateScrollBars();
    // Applies `zoom`, keeping the page at the top of the view (and how far
    // into it) where it was.
    void applyZoom(double zoom);
    // The zoom of the current mode for the view's present size.
    double zoomForMode() const;
    void paintHits(QPainter& p, int index, QPointF origin);
    void paintSelection(QPainter& p, int index);
    // The current page changed: tell the page's listeners.
    void pageTurned(int page);
    int pageCount() const { return m_document.pageCount(); }

    ReportDocument& m_document;
    PagePainter m_painter;
    const FindModel* m_find = nullptr;
    double m_zoom = 1.0;
    double m_percentZoom = 1.0;  // the zoom of the Percent mode
    ZoomMode m_mode = ZoomMode::FitWidth;
    int m_lastPage = -1;
    std::vector<PageLine> m_selection;
    int m_selectionPage = -1;
    // A drag that selects: where it started (page, twips), while the button is down.
    std::optional<std::pair<int, QPoint>> m_dragStart;
    bool m_dragged = false;
    QPoint m_pressedAt;
    QAction* m_copy;
    QAction* m_selectAll;
};

}  // namespace porutomu::reports
