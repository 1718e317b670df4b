// The report window object: one per report definition for the whole run,
// made at its report's first request. bind, refresh and show are what the
// report request calls, in that order, every time.
#pragma once

#include <QIcon>
#include <QPrinter>
#include <QWidget>
#include <memory>

#include "data/error.h"
#include "reports/export/export.h"
#include "reports/model/model.h"
#include "reports/model/record_source.h"
#include "reports/window/window_commands.h"

class QLabel;
class QSpinBox;
class QComboBox;
class QPrinter;
class QAction;
class QStackedWidget;
class QToolBar;
class QMenuBar;
class QToolButton;
class QProgressDialog;

namespace porutomu::reports {

class ReportDocument;
class PageView;
class FindModel;
class FindBar;
class ThumbnailStrip;
class ReportJobs;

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

    using ExportKind = OutputFormat;
    // Writes the whole report to `path` and waits: a file, or for PNG a
    // folder of NAME-0001.png, ... (`replacePageFiles`: the report's page
    // files there are replaced). The records the window shows are laid out
    // afresh, whether or not its own pagination has finished.
    ExportStatus exportTo(ExportKind kind, const QString& path, bool replacePageFiles = false);
    // The same on a worker thread with a progress dialog and cancel; returns
    // at once. The outcome shows in a message box (failure) or the status
    // (done), and through exportFinished. False when a run is going already
    // or the report has no records.
    bool startExport(ExportKind kind, const QString& path, bool replacePageFiles = false);
    // Prints pages `first` to `last` (1-based, inclusive; -1: to the end) on
    // `printer`, set up already, the same way: the print command comes here
    // once its dialog is accepted. False when a run is going already or the
    // report cannot be printed.
    bool startPrint(std::unique_ptr<QPrinter> printer, int first = 1, int last = -1);
    // Cancels a running export or print, as the dialog's cancel button does.
    void cancelRunningJob();
    bool jobRunning() const;

public slots:
    void print();
    // Asks where, then exports.
    void exportAs(ExportKind kind);
    void openFind();
    // Ctrl+G: the page box when the toolbar shows it, else a small dialog.
    void goToPageAsked();
    // Gives the keyboard to the pages, or to the explanation that stands in
    // their place.
    void focusPages();

signals:
    // Once per export or print run, with the sentence the status bar shows;
    // also when one is asked for and cannot start (why, in the sentence).
    void exportFinished(bool ok, const QString& message);

private:
    // The constructor's steps.
    void makePagesAndFind();
    void makeCommands();
    void makeToolBar();
    void makePageBoxAndCount();
    void makeZoomBox();
    void makeExportButton();
    void makeJobs();
    void makeFailureLabels();
    void layOut();
    void connectFind();
    void connectThumbnails();
    void connectPageControls();
    void connectDocument();

    void updatePageControls();
    void zoomChosen(int index);
    void zoomTyped();
    // The zoom box shows the view's mode or percentage.
    void showZoom();
    void runCommand(WindowCommand command, bool checked);
    // Why an export or print cannot run now (empty: it can).
    QString jobRefusal(bool printing) const;
    // Says why in the status bar, through exportFinished and in a message box.
    void refuseJob(bool printing, const QString& why);

    ReportDocument& m_document;
    PageView* m_view;
    FindModel* m_find;
    FindBar* m_findBar;
    ThumbnailStrip* m_thumbnails;
    std::unique_ptr<WindowCommands> m_commands;
    ReportJobs* m_jobs;  // a child of this widget
    QSpinBox* m_pageBox;
    QLabel* m_pageLabel;
    QComboBox* m_zoomBox;
    QToolButton* m_exportButton;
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
