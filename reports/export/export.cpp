/*
 * Exports one report through a sink chosen by format. makeOutputSink opens the destination first
 * and returns a FileSink subclass (PDF, text, CSV rows), a PngSink over a checked page folder, or
 * a LayoutSink over the caller's stream. runExport then drives the sink. A sink that takes pages
 * gets begin, then addPage for each page a ReportRun produces, then end. A sink that takes no
 * pages gets writeRows, then end. Afterwards runExport picks one failure cause and either abandons
 * the sink or commits it.
 */
#include "reports/export/export.h"

#include <sys/stat.h>

#include <QBuffer>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "reports/format/rows_csv.h"

namespace porutomu::reports {
namespace {

// outputFormatInfo dereferences what its search finds, so every OutputFormat needs a row here.
constexpr OutputFormatInfo kFormats[] = {
    {OutputFormat::Pdf, "--pdf", "PDF", "pdf", false, true},
    {OutputFormat::Png, "--png", "PNG (ページごと)", "png", true, false},
    {OutputFormat::Csv, "--csv", "CSV (レコード)", "csv", false, true},
    {OutputFormat::Text, "--text", "テキスト", "txt", false, true},
    {OutputFormat::Layout, "--layout", "レイアウト (JSON Lines)", "", false, true},
};

// A file of the report as one stream of bytes (PDF, text, rows as CSV):
// the checks and the failure of writing it shared.
class FileSink : public OutputSink {
public:
    // Owns the output file for the sink's whole life. Write failures and commit both read or act
    // on that one file.
    explicit FileSink(std::unique_ptr<OutputFile> file) : m_file(std::move(file)) {}
    const std::string& name() const override { return m_file->name(); }
    std::optional<ExportFailure> writeFailure() const override
    {
        if (m_file->failed())
            return outputFailure(*m_file);
        return std::nullopt;
    }
    ExportStatus commit() override
    {
        // Finish comes before commit, and a failed finish skips the commit.
        if (!m_file->finish() || !m_file->commit())
            return outputFailure(*m_file);
        return {};
    }

protected:
    // The one route by which subclasses write. The reference stays valid as long as the sink does.
    OutputFile& file() { return *m_file; }

private:
    std::unique_ptr<OutputFile> m_file;
};

class PdfSink final : public FileSink {
public:
    using FileSink::FileSink;
    // The device, writer and painting need the prepared report, so they are made here. begin must
    // therefore run before addPage or end.
    data::Status begin(const PreparedReport& report) override
    {
        m_device = std::make_unique<OutputFileDevice>(file());
        m_writer = makePdfWriter(report, *m_device);
        m_painting = std::make_unique<PagedPainting>(report, *m_writer, 1440, 1440, TextFonts::PdfExtractable);
        return {};
    }
    data::Status addPage(const DisplayPage& page) override { return m_painting->add(page); }
    data::Status end() override { return m_painting->end(); }

private:
    // Destroyed in reverse: the painting ends before its writer and device go.
    std::unique_ptr<OutputFileDevice> m_device;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<PagedPainting> m_painting;
};

class TextSink final : public FileSink {
public:
    // file() is usable here because the FileSink base is built before the members. m_buf is
    // declared before m_out, so the stream gets a buffer that is already built.
    explicit TextSink(std::unique_ptr<OutputFile> file) : FileSink(std::move(file)), m_buf(this->file()), m_out(&m_buf)
    {}
    data::Status begin(const PreparedReport& report) override
    {
        m_report = &report;  // the lines' heights, for what stands on one row
        return {};
    }
    data::Status addPage(const DisplayPage& page) override
    {
        // Form feeds separate pages rather than ending them, so three pages carry two form feeds.
        if (!m_first)
            m_out << '\f';
        m_first = false;
        writePageText(m_out, *m_report, page);
        return written();
    }
    data::Status end() override
    {
        // Flushed so that a write failing in the buffer shows in the stream's state.
        m_out.flush();
        return written();
    }

private:
    data::Status written()
    {
        if (!m_out)
            return data::makeError(data::ErrorCode::Io, "cannot write the text");
        return {};
    }
    OutputFileStreamBuf m_buf;
    std::ostream m_out;
    const PreparedReport* m_report = nullptr;
    bool m_first = true;
};

class RowsCsvSink final : public FileSink {
public:
    using FileSink::FileSink;
    // runExport skips the layout for this sink and calls writeRows instead of begin and addPage.
    bool takesPages() const override { return false; }
    data::Status writeRows(const ReportDefinition& def, const RecordList& records) override
    {
        // The stream and its buffer over the file last only for this call.
        OutputFileStreamBuf buf(file());
        std::ostream out(&buf);
        return writeRowsCsv(def, records, out);
    }
    data::Status end() override { return {}; }
};

class PngSink final : public OutputSink {
public:
    // Receives PagePngFiles after start has succeeded; the sink's name is the folder.
    PngSink(PagePngFiles files, std::string folder, double dpi)
        : m_files(std::move(files)), m_folder(std::move(folder)), m_dpi(dpi)
    {}
    const std::string& name() const override { return m_folder; }
    data::Status begin(const PreparedReport& report) override
    {
        // The painter is made from the prepared report, so begin must precede addPage.
        m_painter = std::make_unique<PagePainter>(report);
        return {};
    }
    data::Status addPage(const DisplayPage& page) override
    {
        // The page is rendered at m_dpi, and add creates, writes and finishes that page's file.
        return m_files.add(page.number, pngPageImage(*m_painter, page, m_dpi));
    }
    data::Status end() override { return {}; }
    // Holds whatever add or commit recorded, or nothing.
    std::optional<ExportFailure> writeFailure() const override { return m_files.failure(); }
    ExportStatus commit() override
    {
        if (!m_files.commit())
            return *m_files.failure();
        return {};
    }

private:
    PagePngFiles m_files;
    std::string m_folder;
    double m_dpi;
    std::unique_ptr<PagePainter> m_painter;
};

// The display list as JSON Lines on a stream the caller owns.
class LayoutSink final : public OutputSink {
public:
    // Holds a reference only; the caller keeps the stream alive and owns it.
    explicit LayoutSink(std::ostream& out) : m_out(out) {}
    const std::string& name() const override { return m_name; }
    data::Status begin(const PreparedReport& report) override
    {
        m_report = &report;
        // Cleared so that a stale errno is not taken as the reason for a later failed write.
        errno = 0;
        return {};
    }
    data::Status addPage(const DisplayPage& page) override
    {
        writeLayoutJson(m_out, *m_report, page);
        return written();
    }
    data::Status end() override
    {
        m_out.flush();
        return written();
    }
    std::optional<ExportFailure> writeFailure() const override
    {
        // m_error is set only when written() finds the stream bad.
        if (m_error != 0)
            return ExportFailure{ExportProblem::CannotWrite, m_name, m_error, {}};
        return std::nullopt;
    }
    // Nothing to put in place, because the lines already went to the caller's stream.
    ExportStatus commit() override { return {}; }

private:
    data::Status written()
    {
        if (m_out)
            return {};
        // The stream keeps no reason; errno still holds the failed write's.
        m_error = errno != 0 ? errno : EIO;
        return data::makeError(data::ErrorCode::Io, "cannot write the layout");
    }
    std::ostream& m_out;
    const PreparedReport* m_report = nullptr;
    std::string m_name = "-";
    int m_error = 0;
};

// With no cancel flag, the export can never count as cancelled.
bool cancelled(const ExportControl& control) { return control.cancel && control.cancel->load(); }

}  // namespace

std::span<const OutputFormatInfo> outputFormats() { return kFormats; }

const OutputFormatInfo& outputFormatInfo(OutputFormat format)
{
    return *std::find_if(std::begin(kFormats), std::end(kFormats),
                         [format](const OutputFormatInfo& f) { return f.format == format; });
}

ReportRun::ReportRun(const ReportDefinition& def) : m_prepared(def, m_measurer) {}

data::Result<std::unique_ptr<ReportRun>> ReportRun::create(const ReportDefinition& def,
                                                           std::shared_ptr<const RecordList> records)
{
    std::unique_ptr<ReportRun> run(new ReportRun(def));
    auto paginator = Paginator::create(run->m_prepared, std::move(records));
    if (!paginator)
        return paginator.error();
    run->m_paginator = std::move(paginator.value());
    return run;
}

// first and last come from the control held by value when the producer is called.
PageProducer ReportRun::pages(const ExportControl& control)
{
    return [this, control](const PageSink& sink) -> data::Status {
        const int first = control.firstPage;
        const int last = control.lastPage;
        DisplayPage page;
        for (;;) {
            // A negative last means no limit. Otherwise the loop stops as soon as pagesDone
            // reaches last.
            if (last >= 0 && m_paginator->pagesDone() >= last)
                return {};  // nothing more is wanted
            switch (m_paginator->next(page, control.cancel)) {
            case Paginator::Step::Page:
                // Pages before first are laid out and reported to pageDone, but are not given to
                // the sink.
                if (page.number >= first) {
                    if (auto st = sink(page); !st)
                        return st;
                }
                if (control.pageDone)
                    control.pageDone(page.number);
                break;
            case Paginator::Step::Done: return {};
            // Turned into Cancelled by runExport, which reads the flag itself.
            case Paginator::Step::Cancelled: return data::makeError(data::ErrorCode::State, "cancelled");
            case Paginator::Step::Failed: return m_paginator->error();
            }
        }
    };
}

std::string pngFileName(std::string_view report, int page)
{
    // Pads to four digits at least: page 42 of R gives R-0042.png.
    std::string number = std::to_string(page);
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    return std::string(report) + "-" + number + ".png";
}

std::vector<std::string> existingPageFiles(const std::string& dir, std::string_view report)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    const std::string prefix = std::string(report) + "-";
    // Stops quietly at the first directory error and keeps the matches found up to then.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".png") != 0)
            continue;
        const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - 4);
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            found.push_back(it->path().string());
    }
    // Sorted so that the FilesExist failure names the same file whatever the directory order.
    std::sort(found.begin(), found.end());
    return found;
}

PagePngFiles::PagePngFiles(std::string dir, std::string report, std::string protectedFile)
    : m_dir(std::move(dir)), m_report(std::move(report)), m_protected(std::move(protectedFile))
{}

bool PagePngFiles::start(bool replace)
{
    struct stat st {};
    if (m_dir.empty() || ::stat(m_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        m_failure = ExportFailure{ExportProblem::NoFolder, m_dir, 0, {}};
        return false;
    }
    // Without replace, an existing page file of this report ends the export before layout. With
    // replace, no check is made.
    if (!replace) {
        const auto existing = existingPageFiles(m_dir, m_report);
        if (!existing.empty()) {
            m_failure = ExportFailure{ExportProblem::FilesExist, existing.front(), 0, {}};
            return false;
        }
    }
    return true;
}

data::Status PagePngFiles::add(int pageNumber, const QImage& image)
{
    const std::string path = (std::filesystem::path(m_dir) / pngFileName(m_report, pageNumber)).string();
    ExportFailure failure;
    // Each page is a separate output file. It is finished here but committed only in commit,
    // together with the others.
    auto file = createOutputFile(path, m_protected, failure);
    if (!file) {
        m_failure = failure;
        return data::makeError(data::ErrorCode::Io, englishMessage(failure));
    }
    {
        OutputFileDevice device(*file);
        // Quality 80 is zlib level 1 in Qt's PNG writer: pages are 1-bit
        // images, which compress well at the fastest level.
        if (!image.save(&device, "PNG", 80) && !file->failed()) {
            m_failure = ExportFailure{ExportProblem::CannotWrite, path, EIO, {}};
            return data::makeError(data::ErrorCode::Io, englishMessage(*m_failure));
        }
    }
    if (!file->finish()) {
        m_failure = outputFailure(*file);
        return data::makeError(data::ErrorCode::Io, englishMessage(*m_failure));
    }
    m_files.push_back(std::move(file));
    return {};
}

bool PagePngFiles::commit()
{
    // Commits in page order, stopping at the first failure; earlier pages stay committed.
    for (auto& file : m_files) {
        if (!file->commit()) {
            m_failure = outputFailure(*file);
            return false;
        }
    }
    return true;
}

// Defaults for the steps a sink ignores: sinks that take pages write no rows, and row sinks need
// no begin or addPage.
data::Status OutputSink::begin(const PreparedReport&) { return {}; }

data::Status OutputSink::addPage(const DisplayPage&) { return {}; }

data::Status OutputSink::writeRows(const ReportDefinition&, const RecordList&) { return {}; }

std::unique_ptr<OutputSink> makeOutputSink(OutputFormat format, const ReportDefinition& def, const ExportTarget& target,
                                           const ExportControl& control, ExportFailure& failure)
{
    // The folder check and the existing-file check run before any layout work. On failure, the
    // reason goes to failure.
    if (format == OutputFormat::Png) {
        PagePngFiles files(target.path, def.name, target.protectedFile);
        if (!files.start(target.replacePageFiles)) {
            failure = *files.failure();
            return nullptr;
        }
        return std::make_unique<PngSink>(std::move(files), target.path, control.pngDpi);
    }
    if (format == OutputFormat::Layout) {
        if (!control.layoutOut) {
            failure = ExportFailure{ExportProblem::CannotWrite, "-", EBADF, {}};
            return nullptr;
        }
        return std::make_unique<LayoutSink>(*control.layoutOut);
    }
    std::unique_ptr<OutputFile> file;
    // "-" is standard output only where the format's info allows it.
    if (target.path == "-" && outputFormatInfo(format).standardOutput)
        file = OutputFile::standardOutput(control.standardOutputFd);
    else
        file = createOutputFile(target.path, target.protectedFile, failure);
    if (!file)
        return nullptr;
    // Png and Layout were handled above, so the nullptr after the switch is never reached for
    // them.
    switch (format) {
    case OutputFormat::Pdf: return std::make_unique<PdfSink>(std::move(file));
    case OutputFormat::Csv: return std::make_unique<RowsCsvSink>(std::move(file));
    case OutputFormat::Text: return std::make_unique<TextSink>(std::move(file));
    case OutputFormat::Png:
    case OutputFormat::Layout: break;
    }
    return nullptr;
}

ExportStatus runExport(OutputSink& sink, const ReportDefinition& def, const std::shared_ptr<const RecordList>& records,
                       const ExportControl& control)
{
    if (!records)
        return ExportFailure{ExportProblem::Layout, sink.name(), 0, "no records"};
    data::Status written;
    std::unique_ptr<ReportRun> run;
    // Sinks that take pages need a run and the pagination. A row sink reads the records directly.
    if (sink.takesPages()) {
        auto made = ReportRun::create(def, records);
        if (!made)
            return ExportFailure{ExportProblem::Layout, sink.name(), 0, made.error().reason};
        run = std::move(made.value());
        // If begin fails, pagination is skipped and that failure is kept in written.
        written = sink.begin(run->prepared());
        if (written)
            written = run->pages(control)([&](const DisplayPage& page) { return sink.addPage(page); });
    } else {
        written = sink.writeRows(def, *records);
    }
    // end runs only when everything written so far succeeded and no cancel was seen.
    if (written && !cancelled(control))
        written = sink.end();

    // The first cause wins: a failed write, then a cancel, then the layout.
    ExportStatus outcome;
    // A sink's own write failure comes first, because it holds the system's reason. For example, a
    // layout write that fails is reported with its errno here rather than as the generic Io status
    // below.
    if (auto failure = sink.writeFailure())
        outcome = *failure;
    else if (cancelled(control))
        outcome = ExportFailure{ExportProblem::Cancelled, sink.name(), 0, {}};
    else if (!written && written.error().code == data::ErrorCode::Io)
        outcome = ExportFailure{ExportProblem::CannotWrite, sink.name(), EIO, written.error().reason};
    else if (!written)
        outcome = ExportFailure{ExportProblem::Layout, sink.name(), 0, written.error().reason};
    // Any cause found means the sink is abandoned and that cause returned. Only an export without
    // failure reaches commit.
    if (!outcome) {
        sink.abandon();
        return outcome;
    }
    return sink.commit();
}

ExportStatus exportReport(OutputFormat format, const ReportDefinition& def,
                          const std::shared_ptr<const RecordList>& records, const ExportTarget& target,
                          const ExportControl& control)
{
    // Checked here as well, so that a missing record list never reaches makeOutputSink, which
    // could create a file.
    if (!records)
        return ExportFailure{ExportProblem::Layout, target.path, 0, "no records"};
    // Preset so that any path out of makeOutputSink that returns nullptr without setting a reason
    // still reports CannotCreate on the target.
    ExportFailure failure{ExportProblem::CannotCreate, target.path, 0, {}};
    auto sink = makeOutputSink(format, def, target, control, failure);
    if (!sink)
        return failure;
    return runExport(*sink, def, records, control);
}

}  // namespace porutomu::reports
