// The report window's export and print runs: one at a time, on a worker
// thread so that the window keeps answering, with a progress dialog whose
// cancel stops the run, and an outcome said in words.
#pragma once

#include <QObject>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <memory>

#include "reports/export/export.h"
#include "reports/export/export_job.h"

class QProgressDialog;
class QWidget;

namespace porutomu::reports {

class ReportDocument;

class ReportJobs : public QObject {
    Q_OBJECT
public:
    // `document` and `window` outlive this object; the progress dialog and
    // failure messages are the window's.
    ReportJobs(ReportDocument& document, QWidget& window);
    ~ReportJobs() override;

    // Writes the whole report to `path` and waits: a file, or for PNG a
    // folder of NAME-0001.png, ... (`replacePageFiles`: the report's page
    // files there are replaced). The records the window shows are laid out
    // afresh, whether or not its own pagination has finished.
    ExportStatus exportTo(OutputFormat format, const QString& path, bool replacePageFiles = false);
    // The same on the worker; returns at once. False when a run is going
    // already or the report has no records.
    bool startExport(OutputFormat format, const QString& path, bool replacePageFiles = false);
    // Prints pages `first` to `last` (1-based, inclusive; -1: to the end) on
    // `printer`, set up already. False when a run is going already or the
    // report cannot be printed.
    bool startPrint(std::unique_ptr<QPrinter> printer, int first = 1, int last = -1);
    void cancel();
    // Until its outcome has been shown, so that a second run never starts beside it.
    bool running() const { return m_job != nullptr; }

signals:
    // Once per run: the outcome and the sentence the window shows.
    void finished(bool ok, const QString& message);

private:
    bool start(const QString& title, const QString& file, bool printing, BackgroundExport::Work work);
    void done(const QString& file, bool printing, const ExportStatus& status);

    ReportDocument& m_document;
    QWidget& m_window;
    // The printer of the print running now. The job is last, so it is
    // stopped and joined before the printer goes.
    std::unique_ptr<QPrinter> m_printer;
    QPointer<QProgressDialog> m_progress;
    std::unique_ptr<BackgroundExport> m_job;
};

// A failed print in a sentence: the file's own reason where a file printed
// to could not be made, else the printer's name.
QString printFailureMessage(const QString& printer, const ExportFailure& failure);

}  // namespace porutomu::reports
