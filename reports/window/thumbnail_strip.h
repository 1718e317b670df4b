// A column of page thumbnails beside the report window's pages. Thumbnails
// are drawn lazily: a page is rendered only when its thumbnail comes into
// view, and a bounded number of rendered ones is kept.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <vector>

#include "reports/paint/paint.h"
#include "reports/window/view_geometry.h"

namespace porutomu::reports {

class ReportDocument;

class ThumbnailStrip : public QAbstractScrollArea {
    Q_OBJECT
public:
    // `document` outlives the strip.
    explicit ThumbnailStrip(ReportDocument& document, QWidget* parent = nullptr);

    // Width of a thumbnail in logical pixels.
    static constexpr int kThumbnailWidth = 110;
    static constexpr std::size_t kKept = 48;

    // The layout of the thumbnails, as the page view's strip at a small zoom.
    PageStrip strip() const;
    // Pages rendered so far (each rendering counts), for tests.
    int renderCount() const { return m_renders; }
    int currentPage() const { return m_current; }

    QSize sizeHint() const override;

public slots:
    void setCurrentPage(int index);  // highlights it and scrolls it into view
    void pagesChanged();
    void reset();  // a new layout: every thumbnail goes

signals:
    void pageClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const QImage& thumbnail(int index);
    void updateScrollBar();
    double left() const;

    ReportDocument& m_document;
    PagePainter m_painter;
    // Rendered thumbnails, most recently used last.
    std::vector<std::pair<int, QImage>> m_cache;
    int m_current = 0;
    int m_renders = 0;
    int m_gap = 0;  // between thumbnails, with room for the page number
};

}  // namespace porutomu::reports
