// Where an output's bytes go, and why they could not. A regular file is
// written as a nameless file in its folder (or, where the file system cannot
// make one, under a short hidden name) and put in place by a rename only when
// complete, so a failed or cancelled output leaves no half file and an
// existing file stays as it was until then. A pipe, a character device or a
// terminal is written as it is: it is never replaced.
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/temporary_names.h"

namespace porutomu::platform {

enum class OutputProblem {
    IsProtected,   // the output is a protected file (the database)
    NoFolder,      // the folder to write into does not exist
    CannotCreate,  // the file cannot be made (rights, a full folder, ...)
    NotAFile,      // neither a file nor written as it is: OutputError::kind says what
    CannotWrite,   // writing failed on the way (a full disk, ...)
};

// What a path refused as an output is.
enum class DestinationKind { Folder, BlockDevice, Socket, Other };

struct OutputError {
    OutputProblem problem = OutputProblem::CannotWrite;
    int systemError = 0;                            // errno, where the system said why
    DestinationKind kind = DestinationKind::Other;  // NotAFile: what the path is
    std::string folder;                             // NoFolder: the folder that is not there
};

// A file being written. Not thread-safe; used by one writing thread.
class OutputFile {
public:
    // Refuses `path` when it is `protectedFile` or a file protectFromExports
    // named, in a folder that does not exist, or neither a regular file nor
    // something written as it is (a folder, a block device, a socket). A
    // regular file or a new name gets a temporary file in its folder; a pipe,
    // a character device or a terminal is opened as it is (this may wait for
    // a pipe's reader). A symbolic link is written through: its target is
    // replaced, the link stays. A link to this process's standard output or
    // error writes to it as the shell set it up (/dev/stdout).
    static std::unique_ptr<OutputFile> create(const std::string& path, const std::string& protectedFile,
                                              OutputError& error);
    // Writes straight to `fd` (standard output), named "-".
    static std::unique_ptr<OutputFile> standardOutput(int fd = 1);
    ~OutputFile();  // drops the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False once a write failed; error() then says why.
    bool write(const char* data, std::size_t size);
    // Writes out what is buffered and closes the file. A temporary file
    // gets a short hidden name here, removed again if the process is ended
    // by SIGINT, SIGTERM or SIGHUP before commit().
    bool finish();
    // Finishes the file if needed and renames it into place; nothing more
    // for a file written as it is.
    bool commit();
    bool failed() const { return m_failed; }
    OutputError error() const { return OutputError{m_problem, m_error, DestinationKind::Other, {}}; }
    const std::string& name() const { return m_name; }
    // A name that opens the file being written (empty for standard output),
    // for a writer that opens its file by name, as QPrinter does. Valid
    // until finish().
    const std::string& temporaryPath() const { return m_openPath; }

private:
    enum class Mode { Stream, InPlace, Replace };
    OutputFile() = default;
    bool flushBuffer();
    bool fail(OutputProblem problem, int error);

    Mode m_mode = Mode::Stream;
    std::string m_name;      // as given
    std::string m_final;     // Replace: where it goes (a link resolved)
    std::string m_folder;    // Replace: the folder of m_final
    TemporaryName m_temp;    // Replace: the temporary name, once it has one
    std::string m_openPath;  // see temporaryPath()
    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_finished = false;
    bool m_committed = false;
    bool m_failed = false;
    OutputProblem m_problem = OutputProblem::CannotWrite;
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

}  // namespace porutomu::platform
