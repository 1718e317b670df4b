// The report window object: one per report definition for the whole run,
// made at its report's first request. bind, refresh and show are what the
// report request calls, in that order, every time.
#pragma once

#include <QIcon>
#include <QWidget>
#include <memory>

#include "data/error.h"
#include "reports/model.h"
#include "reports/record_source.h"

class QLabel;
class QSpinBox;
class QComboBox;
class QPrinter;
class QAction;

namespace porutomu::reports {

class ReportDocument;
class PageView;
class FindModel;
class FindBar;
class ThumbnailStrip;

// The preview window itself: the pages, page turning, zoom, print, export.
class ReportWindowWidget : public QWidget {
    Q_OBJECT
public:
    // `document` outlives the widget.
    ReportWindowWidget(ReportDocument& document, QWidget* parent = nullptr);

    PageView& view() { return *m_view; }
    FindModel& findModel() { return *m_find; }
    FindBar& findBar() { return *m_findBar; }
    ThumbnailStrip& thumbnails() { return *m_thumbnails; }
    // Shows or hides the thumbnail strip (hidden at first).
    void setThumbnailsVisible(bool visible);
    // "n / total"; the total ends in "…" while pagination runs.
    QString pageStatus() const;

    enum class ExportKind { Pdf, Png, Csv, Text };
    // Writes the whole report (pagination finished first) to `path`: a
    // file, or for PNG a folder of page-0001.png, ...
    data::Status exportTo(ExportKind kind, const QString& path);

public slots:
    void print();
    void exportPdf();
    // Asks where, then exports.
    void exportAs(ExportKind kind);
    void openFind();

private:
    void updatePageControls();
    void zoomChosen(int index);

    ReportDocument& m_document;
    PageView* m_view;
    FindModel* m_find;
    FindBar* m_findBar;
    ThumbnailStrip* m_thumbnails;
    QAction* m_thumbnailsAction = nullptr;
    QSpinBox* m_pageBox;
    QLabel* m_pageLabel;
    QComboBox* m_zoomBox;
    QLabel* m_message;
};

class ReportWindow {
public:
    // `def` is constant data; `icon` is the program's icon.
    ReportWindow(const ReportDefinition& def, const QIcon& icon);
    ~ReportWindow();
    ReportWindow(const ReportWindow&) = delete;
    ReportWindow& operator=(const ReportWindow&) = delete;

    // Sets the data source (DataSource). It must outlive its use by refresh.
    data::Status bind(const ReportRecordSource* source);
    // Reads the data member's records as they are now and lays out anew.
    data::Status refresh();
    // Shows the window, non-modal, and returns at once; a window already
    // open stays open and shows the refreshed report.
    data::Status show();

    ReportWindowWidget& widget() { return *m_widget; }
    ReportDocument& document() { return *m_document; }

private:
    const ReportDefinition& m_def;
    const ReportRecordSource* m_source = nullptr;
    std::unique_ptr<ReportDocument> m_document;
    std::unique_ptr<ReportWindowWidget> m_widget;
    bool m_placed = false;
};

}  // namespace porutomu::reports
