/*
 * Runs the report window's print and export jobs one at a time on a BackgroundExport, behind a
 * window-modal progress dialog whose cancel button calls cancel(). startPrint and startExport
 * check the document, then pass start() a work function that captures the definition by reference
 * and copies the records' shared pointer, so the worker keeps that record list alive for the whole
 * run. start() builds the dialog and the job; the job's progress callback updates the dialog and
 * its completion callback is done(). done() drops the job, turns the status into a sentence,
 * releases the printer of a print, and emits finished.
 */
#include "reports/window/report_jobs.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QWidget>
#include <algorithm>

#include "reports/window/finished_message.h"
#include "reports/window/print.h"
#include "reports/window/report_document.h"

namespace porutomu::reports {

ReportJobs::ReportJobs(ReportDocument& document, QWidget& window)
    : QObject(&window), m_document(document), m_window(window)
{}

// The run is stopped and joined before the printer it prints on goes.
ReportJobs::~ReportJobs() { m_job.reset(); }

// Connected to the progress dialog's cancel button and called from the window; with no run going
// it does nothing.
void ReportJobs::cancel()
{
    if (m_job)
        m_job->cancel();
}

// The Layout problem gets its own sentence. Any problem other than CannotWrite and Cancelled is
// told in japaneseMessage's words. The two left over name the destination when one is known.
QString printFailureMessage(const QString& printer, const ExportFailure& failure)
{
    if (failure.problem == ExportProblem::Layout)
        return QStringLiteral("印刷できませんでした: レポートをレイアウトできませんでした。");
    // Printed to a file that cannot be made there: the file's own reason.
    if (failure.problem != ExportProblem::CannotWrite && failure.problem != ExportProblem::Cancelled)
        return QStringLiteral("印刷できませんでした: ") + japaneseMessage(failure);
    // `printer` is the `where` that startPrint chose: the output file name when printing to a
    // file, else the printer name; an empty one gives the sentence without a name.
    if (!printer.isEmpty())
        return QStringLiteral("印刷できませんでした: プリンター「%1」に送れませんでした。").arg(printer);
    return QStringLiteral("印刷できませんでした: プリンターに送れませんでした。");
}

bool ReportJobs::startPrint(std::unique_ptr<QPrinter> printer, int first, int last)
{
    // Refused while a run is going, without a printer, before a successful refresh, or when
    // pagination stopped early, since those pages would be only part of the report.
    if (running() || !printer || !m_document.records() || m_document.failure())
        return false;
    m_printer = std::move(printer);
    const ReportDefinition& def = m_document.prepared().definition();
    // A raw pointer, because m_printer keeps ownership for the whole run; the job is reset before
    // the printer in both done() and the destructor.
    QPrinter* target = m_printer.get();
    const QString where =
        m_printer->outputFileName().isEmpty() ? m_printer->printerName() : m_printer->outputFileName();
    // The printer is one more output of the export run: a file printed to
    // appears only when whole, a cancel or a failure prints nothing more.
    const bool started =
        start(QStringLiteral("印刷しています…"), where, true,
              [&def, records = m_document.records(), target, first, last](const ExportControl& given) -> ExportStatus {
                  ExportFailure failure;
                  auto sink = PrinterSink::create(*target, {}, failure);
                  if (!sink)
                      return failure;
                  // The given control is const, so a copy carries the page range the dialog chose.
                  ExportControl control = given;
                  control.firstPage = first;
                  control.lastPage = last;
                  return runExport(*sink, def, records, control);
              });
    // A refused start makes no job, so done() will never run to release the printer; it is dropped
    // here.
    if (!started)
        m_printer.reset();
    return started;
}

ExportStatus ReportJobs::exportTo(OutputFormat kind, const QString& path, bool replacePageFiles)
{
    // Runs on the calling thread and blocks until written. It does not go through m_job, so a
    // background run going on does not stop it.
    if (!m_document.records())
        return ExportFailure{ExportProblem::Layout, path.toStdString(), 0, "the report has no records"};
    ExportTarget target;
    target.path = path.toStdString();
    target.replacePageFiles = replacePageFiles;
    return exportReport(kind, m_document.prepared().definition(), m_document.records(), target);
}

bool ReportJobs::startExport(OutputFormat kind, const QString& path, bool replacePageFiles)
{
    // The check for a run already going is left to start().
    if (!m_document.records() || m_document.failure())
        return false;
    ExportTarget target;
    target.path = path.toStdString();
    target.replacePageFiles = replacePageFiles;
    const ReportDefinition& def = m_document.prepared().definition();
    return start(QStringLiteral("書き出しています…"), path, false,
                 [kind, &def, records = m_document.records(), target](const ExportControl& control) {
                     return exportReport(kind, def, records, target, control);
                 });
}

bool ReportJobs::start(const QString& title, const QString& file, bool printing, BackgroundExport::Work work)
{
    if (running())
        return false;
    // A 0..0 range shows a busy indicator until a page total is set.
    m_progress = new QProgressDialog(title, QStringLiteral("キャンセル"), 0, 0, &m_window);
    m_progress->setWindowTitle(m_window.windowTitle());
    // Wide enough for the report's title: the bare dialog would elide it.
    m_progress->setMinimumWidth(m_progress->fontMetrics().horizontalAdvance(m_window.windowTitle()) + 160);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumDuration(300);
    // With autoClose and autoReset off, reaching the maximum neither hides nor resets the dialog;
    // only done() hides it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, &ReportJobs::cancel);
    // The total is known once the window has laid every page out.
    const int total = m_document.paginating() ? 0 : m_document.pageCount();
    if (total > 0)
        m_progress->setRange(0, total);
    m_job = std::make_unique<BackgroundExport>(
        this, std::move(work),
        [this, total, title](int pages) {
            // The QPointer turns null once done() has deleted the dialog, so late progress calls
            // do nothing.
            if (!m_progress)
                return;
            if (total > 0)
                m_progress->setValue(std::min(pages, total));
            m_progress->setLabelText(QStringLiteral("%1\n%2 ページ").arg(title).arg(pages));
        },
        [this, file, printing](const ExportStatus& status) { done(file, printing, status); });
    return true;
}

void ReportJobs::done(const QString& file, bool printing, const ExportStatus& status)
{
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
    }
    // Read before the reset below destroys the job.
    const int pages = m_job ? m_job->pagesDone() : 0;
    // running() is false from here, so a handler of finished may start the next run.
    m_job.reset();
    QString message;
    // For a print, m_printer is still set here, since startPrint filled it and only this method
    // and a failed start clear it.
    if (status) {
        // Exported to a folder: the PNG pages.
        const FinishedOutput output = printing
            ? (m_printer->outputFileName().isEmpty() ? FinishedOutput::Printer : FinishedOutput::PrintedFile)
            : (QFileInfo(file).isDir() ? FinishedOutput::PageFolder : FinishedOutput::File);
        message = finishedMessage(output, file, pages);
    } else if (status.failure().problem == ExportProblem::Cancelled) {
        message = printing ? QStringLiteral("印刷を取り消しました。") : QStringLiteral("書き出しを取り消しました。");
    } else {
        message = printing ? printFailureMessage(file, status.failure()) : japaneseMessage(status.failure());
        // Only real failures get a dialog; a cancel is told in the status line alone.
        QMessageBox::warning(&m_window, printing ? QStringLiteral("印刷") : QStringLiteral("書き出し"), message);
    }
    if (printing)
        m_printer.reset();
    emit finished(status.ok(), message);
}

}  // namespace porutomu::reports
