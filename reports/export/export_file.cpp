/*
 * Maps the platform's output-file refusals onto export failures, and lets Qt writers write through
 * an OutputFile as a write-only sequential QIODevice.
 */
#include "reports/export/export_file.h"

namespace porutomu::reports {
namespace {

// CannotWrite, and any value outside the listed ones, falls through to CannotWrite.
ExportProblem exportProblem(platform::OutputProblem problem)
{
    switch (problem) {
    case platform::OutputProblem::IsProtected: return ExportProblem::IsDatabase;
    case platform::OutputProblem::NoFolder: return ExportProblem::NoFolder;
    case platform::OutputProblem::CannotCreate: return ExportProblem::CannotCreate;
    case platform::OutputProblem::NotAFile: return ExportProblem::NotAFile;
    case platform::OutputProblem::CannotWrite: break;
    }
    return ExportProblem::CannotWrite;
}

}  // namespace

ExportFailure exportFailure(const std::string& file, const platform::OutputError& error)
{
    return ExportFailure{exportProblem(error.problem), file, error.systemError, error.folder, error.kind};
}

// On success `failure` is left as it was; only a null result means it was filled.
std::unique_ptr<OutputFile> createOutputFile(const std::string& path, const std::string& protectedFile,
                                             ExportFailure& failure)
{
    platform::OutputError error;
    auto file = OutputFile::create(path, protectedFile, error);
    if (!file)
        failure = exportFailure(path, error);
    return file;
}

// Opened at construction, so QPdfWriter or QImage can write into it at once.
OutputFileDevice::OutputFileDevice(OutputFile& file) : m_file(file) { open(QIODevice::WriteOnly); }

qint64 OutputFileDevice::writeData(const char* data, qint64 size)
{
    // All or nothing: the full size on success, -1 on failure so the Qt writer stops.
    return m_file.write(data, static_cast<std::size_t>(size)) ? size : -1;
}

}  // namespace porutomu::reports
