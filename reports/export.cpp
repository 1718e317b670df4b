/*
 * Exports one report in a chosen format. Before any layout work, exportReport makes sure the
 * destination can be written: a page folder through PagePngFiles, an OutputFile or standard output
 * for byte streams, or the caller's layout stream. Unless the format is CSV, it then builds a
 * ReportRun, whose producer pulls pages from the Paginator and feeds them to the writer that
 * kWriters pairs with the format. After writing, it picks one failure cause in a fixed order. Only
 * a fully successful export finishes and commits its files.
 */
#include "reports/export.h"

#include <sys/stat.h>

#include <QBuffer>
#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace porutomu::reports {
namespace {

// Every OutputFormat needs a row here, because outputFormatInfo dereferences whatever its search
// finds.
constexpr OutputFormatInfo kFormats[] = {
    {OutputFormat::Pdf, "--pdf", "PDF", "pdf", false, true},
    {OutputFormat::Png, "--png", "PNG (ページごと)", "png", true, false},
    {OutputFormat::Csv, "--csv", "CSV (レコード)", "csv", false, true},
    {OutputFormat::Text, "--text", "テキスト", "txt", false, true},
    {OutputFormat::Layout, "--layout", "レイアウト (JSON Lines)", "", false, true},
};

// What one writer gets: the laid-out pages (none for CSV), the records, and
// where to write.
struct WriterInput {
    const ReportDefinition& def;
    const RecordList& records;
    ReportRun* run;  // null for CSV, which needs no layout
    // Empty for CSV. Otherwise it is the producer from ReportRun::pages, and calling it runs the
    // pagination.
    PageProducer pages;
    OutputFile* file;    // Pdf, Csv, Text
    PagePngFiles* pngs;  // Png
    std::ostream* layoutOut;
    double pngDpi;
    int* layoutError;  // the system's reason when the layout stream fails
};

// Write failures of the file itself are not judged here; exportReport reads them from the file
// afterwards.
data::Status writePdfOutput(const WriterInput& in)
{
    OutputFileDevice device(*in.file);
    return writePdf(in.run->prepared(), in.pages, device);
}

// Each rendered page goes to PagePngFiles::add, which makes that page's own file. A failed add
// stops the producer with its status.
data::Status writePngOutput(const WriterInput& in)
{
    return writePngs(
        in.run->prepared(), in.pages, [&](int number, const QImage& image) { return in.pngs->add(number, image); },
        in.pngDpi);
}

// Rows come straight from the definition and the records, and in.run is never used, since CSV has
// no run.
data::Status writeCsvOutput(const WriterInput& in)
{
    OutputFileStreamBuf buf(*in.file);
    std::ostream out(&buf);
    return writeRowsCsv(in.def, in.records, out);
}

// Pages arrive from the producer, so text output also drives the pagination.
data::Status writeTextOutput(const WriterInput& in)
{
    OutputFileStreamBuf buf(*in.file);
    std::ostream out(&buf);
    return writeText(in.pages, out);
}

data::Status writeLayoutOutput(const WriterInput& in)
{
    std::ostream& out = *in.layoutOut;
    // The stream keeps no reason; errno still holds the failed write's.
    const auto failed = [&] {
        *in.layoutError = errno != 0 ? errno : EIO;
        return data::makeError(data::ErrorCode::Io, "cannot write the layout");
    };
    // Cleared so that an errno left over from earlier calls is not taken as this write's reason.
    errno = 0;
    auto st = in.pages([&](const DisplayPage& page) -> data::Status {
        writeLayoutJson(out, in.run->prepared(), page);
        // Returning a failure here also ends the pagination, because the producer passes the
        // sink's status back.
        if (!out)
            return failed();
        return {};
    });
    out.flush();
    // A failure may first show at the flush. A status that already failed keeps its own reason,
    // and layoutError then stays EIO unless failed() ran.
    if (st && !out)
        return failed();
    return st;
}

// The writers by format, in the order of kFormats.
using Writer = data::Status (*)(const WriterInput&);
// exportReport finds the writer with find_if, so every format in kFormats must also appear here.
constexpr std::pair<OutputFormat, Writer> kWriters[] = {
    {OutputFormat::Pdf, writePdfOutput},       {OutputFormat::Png, writePngOutput},
    {OutputFormat::Csv, writeCsvOutput},       {OutputFormat::Text, writeTextOutput},
    {OutputFormat::Layout, writeLayoutOutput},
};

// With no cancel flag, the export counts as never cancelled.
bool cancelled(const ExportControl& control) { return control.cancel && control.cancel->load(); }

}  // namespace

std::span<const OutputFormatInfo> outputFormats() { return kFormats; }

const OutputFormatInfo& outputFormatInfo(OutputFormat format)
{
    return *std::find_if(std::begin(kFormats), std::end(kFormats),
                         [format](const OutputFormatInfo& f) { return f.format == format; });
}

// The prepared report is bound to this run's own measurer. Runs are made through create, which
// also attaches a paginator.
ReportRun::ReportRun(const ReportDefinition& def) : m_prepared(def, m_measurer) {}

data::Result<std::unique_ptr<ReportRun>> ReportRun::create(const ReportDefinition& def,
                                                           std::shared_ptr<const RecordList> records)
{
    std::unique_ptr<ReportRun> run(new ReportRun(def));
    // A failing Paginator::create returns its error, and the run made so far is dropped with the
    // unique_ptr.
    auto paginator = Paginator::create(run->m_prepared, std::move(records));
    if (!paginator)
        return paginator.error();
    run->m_paginator = std::move(paginator.value());
    return run;
}

PageProducer ReportRun::pages(const ExportControl& control, int first, int last)
{
    // Captures this run by pointer, so the producer must not outlive it. The paginator's progress
    // is never reset, so a second call continues where the first stopped.
    return [this, control, first, last](const PageSink& sink) -> data::Status {
        DisplayPage page;
        for (;;) {
            // A negative last means no limit. Otherwise the loop stops once pagesDone reaches
            // last, before laying out another page.
            if (last >= 0 && m_paginator->pagesDone() >= last)
                return {};  // nothing more is wanted
            switch (m_paginator->next(page, control.cancel)) {
            case Paginator::Step::Page:
                // Pages numbered below first are still laid out and reported to pageDone, but the
                // sink never sees them.
                if (page.number >= first) {
                    if (auto st = sink(page); !st)
                        return st;
                }
                if (control.pageDone)
                    control.pageDone(page.number);
                break;
            case Paginator::Step::Done: return {};
            // Reported as a State error here; exportReport turns it into Cancelled by reading the
            // flag itself.
            case Paginator::Step::Cancelled: return data::makeError(data::ErrorCode::State, "cancelled");
            case Paginator::Step::Failed: return m_paginator->error();
            }
        }
    };
}

// Zero-pads to at least four digits: page 7 of report R gives R-0007.png, and page 12345 gives
// R-12345.png.
std::string pngFileName(std::string_view report, int page)
{
    std::string number = std::to_string(page);
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    return std::string(report) + "-" + number + ".png";
}

std::vector<std::string> existingPageFiles(const std::string& dir, std::string_view report)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    // A folder that cannot be opened or read yields whatever was found before the error, possibly
    // nothing.
    std::error_code ec;
    const std::string prefix = std::string(report) + "-";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".png") != 0)
            continue;
        const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - 4);
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            found.push_back(it->path().string());
    }
    // Sorted so that the file named in a FilesExist failure does not depend on directory order.
    std::sort(found.begin(), found.end());
    return found;
}

PagePngFiles::PagePngFiles(std::string dir, std::string report, std::string protectedFile)
    : m_dir(std::move(dir)), m_report(std::move(report)), m_protected(std::move(protectedFile))
{}

bool PagePngFiles::start(bool replace)
{
    struct stat st {};
    // The folder must already exist as a directory; nothing is created here.
    if (m_dir.empty() || ::stat(m_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        m_failure = ExportFailure{ExportProblem::NoFolder, m_dir, 0, {}};
        return false;
    }
    // Without replace, any existing page file of this report stops the export before layout
    // starts. With replace, existing files are not looked at.
    if (!replace) {
        const auto existing = existingPageFiles(m_dir, m_report);
        if (!existing.empty()) {
            m_failure = ExportFailure{ExportProblem::FilesExist, existing.front(), 0, {}};
            return false;
        }
    }
    return true;
}

// Each page gets its own OutputFile, which is created, written and finished here. Commit happens
// only later, all files together, in commit.
data::Status PagePngFiles::add(int pageNumber, const QImage& image)
{
    const std::string path = (std::filesystem::path(m_dir) / pngFileName(m_report, pageNumber)).string();
    ExportFailure failure;
    auto file = OutputFile::create(path, m_protected, failure);
    if (!file) {
        m_failure = failure;
        return data::makeError(data::ErrorCode::Io, englishMessage(failure));
    }
    {
        // The device's scope ends before finish is called on the file.
        OutputFileDevice device(*file);
        // Quality 80 is zlib level 1 in Qt's PNG writer: pages are 1-bit
        // images, which compress well at the fastest level.
        if (!image.save(&device, "PNG", 80) && !file->failed()) {
            m_failure = ExportFailure{ExportProblem::CannotWrite, path, EIO, {}};
            return data::makeError(data::ErrorCode::Io, englishMessage(*m_failure));
        }
    }
    if (!file->finish()) {
        m_failure = file->failure();
        return data::makeError(data::ErrorCode::Io, englishMessage(*m_failure));
    }
    // Kept so that commit can reach every page file.
    m_files.push_back(std::move(file));
    return {};
}

// Commits in page order and stops at the first failure. Files committed before that failure stay
// committed.
bool PagePngFiles::commit()
{
    for (auto& file : m_files) {
        if (!file->commit()) {
            m_failure = file->failure();
            return false;
        }
    }
    return true;
}

ExportStatus exportReport(OutputFormat format, const ReportDefinition& def,
                          const std::shared_ptr<const RecordList>& records, const ExportTarget& target,
                          const ExportControl& control)
{
    const OutputFormatInfo& info = outputFormatInfo(format);
    // Checked before the destination is touched, so a missing record list creates no file.
    if (!records)
        return ExportFailure{ExportProblem::Layout, target.path, 0, "no records"};

    // Where it goes, checked before any layout work.
    std::unique_ptr<OutputFile> file;
    std::optional<PagePngFiles> pngs;
    if (format == OutputFormat::Png) {
        pngs.emplace(target.path, def.name, target.protectedFile);
        if (!pngs->start(target.replacePageFiles))
            return *pngs->failure();
    } else if (format != OutputFormat::Layout) {
        // "-" means standard output only for formats whose info allows it. For any other format, a
        // file named "-" is created.
        if (target.path == "-" && info.standardOutput) {
            file = OutputFile::standardOutput(control.standardOutputFd);
        } else {
            ExportFailure failure;
            file = OutputFile::create(target.path, target.protectedFile, failure);
            if (!file)
                return failure;
        }
    } else if (!control.layoutOut) {
        // The layout stream belongs to the caller. If there is none, the export fails on "-" with
        // EBADF before any layout.
        return ExportFailure{ExportProblem::CannotWrite, "-", EBADF, {}};
    }

    std::unique_ptr<ReportRun> run;
    PageProducer pages;
    // CSV needs no layout, so run stays null and pages stays empty.
    if (format != OutputFormat::Csv) {
        auto made = ReportRun::create(def, records);
        if (!made)
            return ExportFailure{ExportProblem::Layout, target.path, 0, made.error().reason};
        run = std::move(made.value());
        pages = run->pages(control);
    }
    // Stays EIO unless writeLayoutOutput records the failed write's errno.
    int layoutError = EIO;
    const WriterInput input{
        def,         *records, run.get(), pages, file.get(), pngs ? &*pngs : nullptr, control.layoutOut, control.pngDpi,
        &layoutError};
    const Writer writer = std::find_if(std::begin(kWriters), std::end(kWriters), [format](const auto& w) {
                              return w.first == format;
                          })->second;
    const data::Status written = writer(input);

    // The first cause wins: a failed write, then a cancel, then the layout.
    if (file && file->failed())
        return file->failure();
    // Set by start or add, each of which records its failure before returning.
    if (pngs && pngs->failure())
        return *pngs->failure();
    if (cancelled(control))
        return ExportFailure{ExportProblem::Cancelled, target.path, 0, {}};
    // For layout, the failure carries the stream's errno on "-". For any other format, an error
    // status means the layout itself failed.
    if (!written) {
        if (format == OutputFormat::Layout)
            return ExportFailure{ExportProblem::CannotWrite, "-", layoutError, {}};
        return ExportFailure{ExportProblem::Layout, target.path, 0, written.error().reason};
    }
    // Finish and commit happen only after everything else succeeded; finish comes first, and a
    // failed finish is never committed.
    if (file && (!file->finish() || !file->commit()))
        return file->failure();
    // All page files are committed together, and only now.
    if (pngs && !pngs->commit())
        return *pngs->failure();
    return {};
}

}  // namespace porutomu::reports
