// One way out of a laid-out report: the list of output formats and the one
// function that writes a report in any of them. The report window and
// porutomu-export both come through here; adding a format is one entry in
// the list and one writer in export.cpp.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reports/export/export_file.h"
#include "reports/export/output.h"
#include "reports/layout/layout.h"
#include "reports/layout/prepared_report.h"
#include "reports/layout/text_measure.h"
#include "reports/model/record_source.h"

namespace porutomu::reports {

enum class OutputFormat { Pdf, Png, Csv, Text, Layout };

struct OutputFormatInfo {
    OutputFormat format;
    std::string_view option;  // the tool's option, "--pdf"
    std::string_view title;   // for the window's menu and dialogs
    std::string_view suffix;  // the file name's ending; empty for a folder or a stream
    bool folder;              // one file per page, into a folder
    bool standardOutput;      // "-" as the path means standard output
};

// Every format, in the order menus and usage texts show them.
std::span<const OutputFormatInfo> outputFormats();
const OutputFormatInfo& outputFormatInfo(OutputFormat format);

struct ExportTarget {
    std::string path;               // the file, or the folder for PNG; "-" where standardOutput allows
    std::string protectedFile;      // the database: never written, whatever link leads to it
    bool replacePageFiles = false;  // PNG: replace the report's page files already in the folder
};

struct ExportControl {
    const std::atomic<bool>* cancel = nullptr;  // read once per band laid out
    // Called after each page, on the exporting thread.
    std::function<void(int pagesDone)> pageDone;
    int standardOutputFd = 1;           // where "-" writes
    std::ostream* layoutOut = nullptr;  // where Layout writes (JSON Lines)
    double pngDpi = 150;
    // The pages wanted, from 1; -1: to the end. The layout stops after `lastPage`.
    int firstPage = 1;
    int lastPage = -1;
};

// Where one run's output goes: a PDF, a folder of PNG pages, a text, the
// layout stream, the report's rows as CSV, or a printer. A sink takes the
// laid-out pages one by one (or, for the rows, the records) and puts what it
// made in place only at commit(); dropped before that, it leaves nothing.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // The output's name in messages: the file, the folder, or the printer.
    virtual const std::string& name() const = 0;
    // False for the rows as CSV, which need no layout: writeRows then.
    virtual bool takesPages() const { return true; }
    // Before the first page; `report` outlives the pages.
    virtual data::Status begin(const PreparedReport& report);
    virtual data::Status addPage(const DisplayPage& page);
    virtual data::Status writeRows(const ReportDefinition& def, const RecordList& records);
    // After the last page (or the rows): writes out what is left.
    virtual data::Status end() = 0;
    // A write that failed, with the system's reason: it outranks every
    // other cause of a failed run.
    virtual std::optional<ExportFailure> writeFailure() const = 0;
    // The run did not end well: nothing of it may remain or be printed.
    virtual void abandon() {}
    // Puts the finished output in place.
    virtual ExportStatus commit() = 0;
};

// The sink of every format but the printer's (that one is the report
// window's), with its target checked before any layout work: the folder
// exists, the file can be made and is not the database, no page files
// would be replaced unasked.
std::unique_ptr<OutputSink> makeOutputSink(OutputFormat format, const ReportDefinition& def, const ExportTarget& target,
                                           const ExportControl& control, ExportFailure& failure);

// The one run of every export and print: lays the report out afresh over
// `records` (the rows as CSV need no layout), hands the pages in
// control.firstPage..lastPage to `sink`, reports progress, stops on a
// cancel, and names the first cause of a failure (a failed write, then a
// cancel, then the layout). Everything it uses is its own (its text
// measurer included), so it may run on any thread while the window lays
// the same records out for the screen; the records are only read. The
// output is put in place only when the run ends well.
ExportStatus runExport(OutputSink& sink, const ReportDefinition& def, const std::shared_ptr<const RecordList>& records,
                       const ExportControl& control = {});

// makeOutputSink and runExport: a report written in one of the formats.
ExportStatus exportReport(OutputFormat format, const ReportDefinition& def,
                          const std::shared_ptr<const RecordList>& records, const ExportTarget& target,
                          const ExportControl& control = {});

// A fresh layout of a report, for one export or one print run.
class ReportRun {
public:
    // `def` outlives the run. Fails when the records lack a field the
    // definition names.
    static data::Result<std::unique_ptr<ReportRun>> create(const ReportDefinition& def,
                                                           std::shared_ptr<const RecordList> records);
    const PreparedReport& prepared() const { return m_prepared; }
    // The pages control.firstPage to lastPage, each reported to
    // control.pageDone; the layout stops after the last one wanted.
    PageProducer pages(const ExportControl& control);

private:
    explicit ReportRun(const ReportDefinition& def);
    TextMeasurer m_measurer;
    PreparedReport m_prepared;
    std::unique_ptr<Paginator> m_paginator;
};

// "日記-0001.png": the report's name and the page number.
std::string pngFileName(std::string_view report, int page);
// The report's page files already in `dir` (NAME-digits.png), sorted.
std::vector<std::string> existingPageFiles(const std::string& dir, std::string_view report);

// A report's page images as DIR/NAME-0001.png, ...: each written to a
// temporary file beside its name, all renamed into place by commit(), none
// when the run fails or is cancelled.
class PagePngFiles {
public:
    PagePngFiles(std::string dir, std::string report, std::string protectedFile);
    // Checks the folder (it must exist) and, unless replacing, that no page
    // file of the report is there.
    bool start(bool replace);
    data::Status add(int pageNumber, const QImage& image);
    bool commit();
    const std::optional<ExportFailure>& failure() const { return m_failure; }

private:
    std::string m_dir;
    std::string m_report;
    std::string m_protected;
    std::vector<std::unique_ptr<OutputFile>> m_files;
    std::optional<ExportFailure> m_failure;
};

}  // namespace porutomu::reports
