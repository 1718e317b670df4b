// Where an export's bytes go, and how an export fails. A regular file is
// written as a nameless file in its folder (or, where the file system cannot
// make one, under a short hidden name) and put in place by a rename only when
// complete, so a failed or cancelled export leaves no half file and an
// existing file stays as it was until then. A pipe, a character device or a
// terminal is written as it is: it is never replaced.
#pragma once

#include <QIODevice>
#include <QString>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace porutomu::reports {

enum class ExportProblem {
    IsDatabase,    // the output is the database file itself
    NoFolder,      // the folder to write into does not exist
    FilesExist,    // page files of the report are there already, and replacing was not asked for
    CannotCreate,  // the file cannot be made (rights, a full folder, ...)
    NotAFile,      // a folder, a block device, a socket: detail says which
    CannotWrite,   // writing failed on the way (a full disk, ...)
    Cancelled,
    Layout,  // the report cannot be laid out (or its rows bound)
};

struct ExportFailure {
    ExportProblem problem;
    std::string file;     // as the user gave it; "-" is standard output
    int systemError = 0;  // errno, where the system said why
    std::string detail;   // Layout: the reason; NotAFile: what it is ("a folder")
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

// Adds a file no export writes, whatever path leads to it (the database
// the program reads). Any thread.
void protectFromExports(const std::string& path);

// True when both paths name one file (same device and inode), through any
// symbolic or hard links. False when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

// A temporary name that a fatal signal removes (in export_file.cpp).
struct TemporaryNameEntry;

// A file being written. Not thread-safe; used by one exporting thread.
class OutputFile {
public:
    // Refuses `path` when it is `protectedFile`, in a folder that does not
    // exist, or neither a regular file nor something written as it is (a
    // folder, a block device, a socket). A regular file or a new name gets a
    // temporary file in its folder; a pipe, a character device or a terminal
    // is opened as it is (this may wait for a pipe's reader). A symbolic link
    // is written through: its target is replaced, the link stays. A link to
    // this process's standard output or error writes to it as the shell set
    // it up (/dev/stdout).
    static std::unique_ptr<OutputFile> create(const std::string& path, const std::string& protectedFile,
                                              ExportFailure& failure);
    // Writes straight to `fd` (standard output), named "-" in messages.
    static std::unique_ptr<OutputFile> standardOutput(int fd = 1);
    ~OutputFile();  // drops the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False once a write failed; failure() then says why.
    bool write(const char* data, std::size_t size);
    // Writes out what is buffered and closes the file. A temporary file
    // gets a short hidden name here, removed again if the process is ended
    // by SIGINT, SIGTERM or SIGHUP before commit().
    bool finish();
    // Finishes the file if needed and renames it into place; nothing more
    // for a file written as it is.
    bool commit();
    bool failed() const { return m_failed; }
    ExportFailure failure() const;
    const std::string& name() const { return m_name; }
    // A name that opens the file being written (empty for standard output),
    // for a writer that opens its file by name, as QPrinter does. Valid
    // until finish().
    const std::string& temporaryPath() const { return m_openPath; }

private:
    enum class Mode { Stream, InPlace, Replace };
    OutputFile() = default;
    bool flushBuffer();
    bool fail(ExportProblem problem, int error);
    bool nameTemporary();

    Mode m_mode = Mode::Stream;
    std::string m_name;                          // as given
    std::string m_final;                         // Replace: where it goes (a link resolved)
    std::string m_folder;                        // Replace: the folder of m_final
    std::string m_temp;                          // Replace: the temporary name, once it has one
    std::string m_openPath;                      // see temporaryPath()
    TemporaryNameEntry* m_registered = nullptr;  // m_temp, while it is ours
    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_finished = false;
    bool m_committed = false;
    bool m_failed = false;
    ExportProblem m_problem = ExportProblem::CannotWrite;
    int m_error = 0;
    std::vector<char> m_buffer;
};

// An OutputFile as a stream, for the text and CSV writers.
class OutputFileStreamBuf final : public std::streambuf {
public:
    explicit OutputFileStreamBuf(OutputFile& file) : m_file(file) {}

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    OutputFile& m_file;
};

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
