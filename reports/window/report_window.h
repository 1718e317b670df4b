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
class QStackedWidget;
class QToolBar;
class QMenuBar;

namespace porutomu::reports {

class ReportDocument;
class PageView;
class FindModel;
class FindBar;
class ThumbnailStrip;

// What the window says in place of the pages when a report's rows cannot
// be read (or, with `pagesShown`, above the pages when reading stopped
// part-way): Japanese, without the internal names the reason holds.
QString failureExplanation(const data::Error& error, bool pagesShown);

// The preview window itself: the pages, page turning, zoom, print, export.
// Every command is an action of the menu bar, with its shortcut; the
// toolbar shows the common ones and folds what does not fit into its
// overflow button.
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
    // The explanation shown instead of the pages (empty while there are pages).
    QString failureText() const;
    QToolBar& toolBar() { return *m_toolBar; }
    QMenuBar& menuBar() { return *m_menuBar; }
    QComboBox& zoomBox() { return *m_zoomBox; }
    QSpinBox& pageBox() { return *m_pageBox; }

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
    // Ctrl+G: the page box when the toolbar shows it, else a small dialog.
    void goToPageAsked();

private:
    void updatePageControls();
    void zoomChosen(int index);
    void zoomTyped();
    // The zoom box shows the view's mode or percentage.
    void showZoom();

    ReportDocument& m_document;
    PageView* m_view;
    FindModel* m_find;
    FindBar* m_findBar;
    ThumbnailStrip* m_thumbnails;
    QAction* m_thumbnailsAction = nullptr;
    QSpinBox* m_pageBox;
    QLabel* m_pageLabel;
    QComboBox* m_zoomBox;
    QLabel* m_message;  // the status bar's message
    QToolBar* m_toolBar;
    QMenuBar* m_menuBar;
    QStackedWidget* m_pagesOrFailure;
    QLabel* m_failure;         // in place of the pages
    QLabel* m_partialFailure;  // above the pages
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
