// The pages of a report, one below the other, scrolled continuously and
// drawn on demand: only the pages in view are painted.
#pragma once

#include <QAbstractScrollArea>

#include "reports/paint.h"
#include "reports/window/report_document.h"
#include "reports/window/view_geometry.h"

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
    void pagesChanged();    // the document gained or lost pages
    void showCurrentHit();  // scrolls the find model's current hit into view

signals:
    void zoomChanged(double zoom);
    void currentPageChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double dpi() const;
    void updateScrollBars();
    // Applies `zoom`, keeping the page at the top of the view (and how far
    // into it) where it was.
    void applyZoom(double zoom);
    // The zoom of the current mode for the view's present size.
    double zoomForMode() const;
    void paintHits(QPainter& p, int index, QPointF origin);
    int pageCount() const { return m_document.pageCount(); }

    ReportDocument& m_document;
    PagePainter m_painter;
    const FindModel* m_find = nullptr;
    double m_zoom = 1.0;
    double m_percentZoom = 1.0;  // the zoom of the Percent mode
    ZoomMode m_mode = ZoomMode::FitWidth;
    int m_lastPage = -1;
};

}  // namespace porutomu::reports
