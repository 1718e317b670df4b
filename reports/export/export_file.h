// How an export fails, and the sentences that tell a person why: the
// problems of the platform's output files (platform/output_file.h), which
// every export writes through, and the export's own (page files there
// already, a cancel, a report that cannot be laid out). The sentences are
// in export_messages.cpp. Also an output file as a QIODevice, for Qt's
// writers.
#pragma once

#include <QIODevice>
#include <QString>
#include <memory>
#include <string>

#include "platform/output_file.h"
#include "platform/protected_files.h"

namespace porutomu::reports {

enum class ExportProblem {
    IsDatabase,    // the output is the database file itself
    NoFolder,      // the folder to write into does not exist
    FilesExist,    // page files of the report are there already, and replacing was not asked for
    CannotCreate,  // the file cannot be made (rights, a full folder, ...)
    NotAFile,      // a folder, a block device, a socket: destination says which
    CannotWrite,   // writing failed on the way (a full disk, ...)
    Cancelled,
    Layout,  // the report cannot be laid out (or its rows bound)
};

struct ExportFailure {
    ExportProblem problem;
    std::string file;     // as the user gave it; "-" is standard output
    int systemError = 0;  // errno, where the system said why
    std::string detail;   // Layout: the reason; NoFolder: the folder, where it is not `file`
    platform::DestinationKind destination = platform::DestinationKind::Other;  // NotAFile: what it is
};

// What an export comes to: done, or a failure a person can be told about.
class [[nodiscard]] ExportStatus {
public:
    ExportStatus() = default;
    ExportStatus(ExportFailure failure) : m_failure(std::move(failure)), m_failed(true) {}  // NOLINT: by design
    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const ExportFailure& failure() const { return m_failure; }

private:
    ExportFailure m_failure{ExportProblem::Cancelled, {}, 0, {}};
    bool m_failed = false;
};

// One plain sentence each, for the command-line tool and for the window.
std::string englishMessage(const ExportFailure& failure);
QString japaneseMessage(const ExportFailure& failure);

// The platform's output files, written by every export.
using platform::OutputFile;
using platform::OutputFileStreamBuf;
using platform::protectFromExports;

// An output file that could not be made or written, as the failure of an
// export to `file`.
ExportFailure exportFailure(const std::string& file, const platform::OutputError& error);

// OutputFile::create, with its refusal as an export failure.
std::unique_ptr<OutputFile> createOutputFile(const std::string& path, const std::string& protectedFile,
                                             ExportFailure& failure);

// Why a write to `file` failed (file.failed()).
inline ExportFailure outputFailure(const OutputFile& file) { return exportFailure(file.name(), file.error()); }

// An OutputFile as a sequential QIODevice, for QPdfWriter and QImage.
class OutputFileDevice final : public QIODevice {
public:
    explicit OutputFileDevice(OutputFile& file);
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    OutputFile& m_file;
};

}  // namespace porutomu::reports
