#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/protected_files.h"

namespace porutomu::platform {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

// How the thing at an output path is written.
struct Destination {
    enum Way { Replace, InPlace, Refused } way = Replace;
    std::string path;  // Replace: the name the finished file takes (links resolved)
    bool exists = false;
    mode_t mode = 0;
    int duplicateOf = -1;                           // InPlace: write through this open descriptor (1 or 2)
    DestinationKind kind = DestinationKind::Other;  // Refused: what it is
};

bool sameInode(const struct stat& s, int fd)
{
    struct stat o {};
    return ::fstat(fd, &o) == 0 && o.st_dev == s.st_dev && o.st_ino == s.st_ino;
}

// This process's standard output or error, where `s` is one of them.
int standardStreamOf(const struct stat& s)
{
    for (int fd : {1, 2})
        if (sameInode(s, fd))
            return fd;
    return -1;
}

// The name a chain of symbolic links ends at, for a link to nothing yet:
// writing to it makes the file the link points at, as a shell does.
std::filesystem::path endOfLinks(std::filesystem::path p)
{
    namespace fs = std::filesystem;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)))
            return p;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec)
            return p;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

DestinationKind kindOf(mode_t mode)
{
    return S_ISDIR(mode) ? DestinationKind::Folder
        : S_ISBLK(mode)  ? DestinationKind::BlockDevice
        : S_ISSOCK(mode) ? DestinationKind::Socket
                         : DestinationKind::Other;
}

Destination destinationOf(const std::string& path)
{
    namespace fs = std::filesystem;
    Destination d;
    d.path = path;
    struct stat l {};
    if (::lstat(path.c_str(), &l) != 0)
        return d;  // a new name (or a folder that is not there: found later)
    const bool link = S_ISLNK(l.st_mode);
    struct stat s = l;
    if (link && ::stat(path.c_str(), &s) != 0) {
        d.path = endOfLinks(path).string();
        return d;
    }
    if (S_ISREG(s.st_mode)) {
        // A link to the file the shell made our standard output
        // (/dev/stdout with "> out.csv" or ">> log"): written where the
        // shell put it, not replaced under it.
        if (link && (d.duplicateOf = standardStreamOf(s)) >= 0) {
            d.way = Destination::InPlace;
            return d;
        }
        std::error_code ec;
        if (link) {
            const fs::path resolved = fs::canonical(path, ec);
            if (!ec)
                d.path = resolved.string();
        }
        d.exists = true;
        d.mode = s.st_mode & 07777;
        return d;
    }
    if (S_ISFIFO(s.st_mode) || S_ISCHR(s.st_mode) || S_ISSOCK(s.st_mode)) {
        d.duplicateOf = standardStreamOf(s);
        if (d.duplicateOf >= 0 || !S_ISSOCK(s.st_mode)) {
            d.way = Destination::InPlace;
            return d;
        }
    }
    d.way = Destination::Refused;
    d.kind = kindOf(s.st_mode);
    return d;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, const std::string& protectedFile,
                                               OutputError& error)
{
    error = OutputError{OutputProblem::CannotCreate, 0, DestinationKind::Other, {}};
    if (path.empty()) {
        error.systemError = ENOENT;
        return nullptr;
    }
    if (isProtected(path, protectedFile)) {
        error.problem = OutputProblem::IsProtected;
        return nullptr;
    }
    const Destination d = destinationOf(path);
    if (d.way == Destination::Refused) {
        error.problem = OutputProblem::NotAFile;
        error.kind = d.kind;
        return nullptr;
    }
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->m_name = path;
    file->m_ownsFd = true;
    file->m_buffer.reserve(kBufferSize);

    if (d.way == Destination::InPlace) {
        // Opened for writing only: no O_CREAT, no O_TRUNC, no change of mode.
        const int fd = d.duplicateOf >= 0 ? ::fcntl(d.duplicateOf, F_DUPFD_CLOEXEC, 3)
                                          : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error.problem = OutputProblem::CannotWrite;
            error.systemError = errno;
            return nullptr;
        }
        file->m_mode = Mode::InPlace;
        file->m_fd = fd;
        file->m_openPath = "/proc/self/fd/" + std::to_string(fd);
        return file;
    }

    namespace fs = std::filesystem;
    const fs::path target(d.path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        error.problem = OutputProblem::NoFolder;
        error.folder = folder.string();
        return nullptr;
    }
    file->m_mode = Mode::Replace;
    file->m_final = d.path;
    file->m_folder = folder.string();
    // A nameless file where the file system makes one; it gets a name only
    // when finished.
    int fd = ::open(file->m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 && ::access("/proc/self/fd", X_OK) != 0) {
        ::close(fd);  // it could not be named later
        fd = -1;
        errno = EOPNOTSUPP;
    }
    if (fd >= 0) {
        file->m_openPath = "/proc/self/fd/" + std::to_string(fd);
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        fd = createTemporaryFile(file->m_folder, file->m_temp);
        file->m_openPath = file->m_temp.path;
    }
    if (fd < 0) {
        error.systemError = errno;
        return nullptr;
    }
    // The permissions the file has, or a new file's usual ones.
    mode_t mode = d.mode;
    if (!d.exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    file->m_fd = fd;
    return file;
}

std::unique_ptr<OutputFile> OutputFile::standardOutput(int fd)
{
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->m_name = "-";
    file->m_fd = fd;
    file->m_buffer.reserve(kBufferSize);
    return file;
}

OutputFile::~OutputFile()
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    removeTemporaryFile(m_temp);  // none is left once committed
}

bool OutputFile::fail(OutputProblem problem, int error)
{
    if (!m_failed) {
        m_failed = true;
        m_problem = problem;
        m_error = error;
    }
    return false;
}

bool OutputFile::flushBuffer()
{
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_buffer.clear();
            return fail(OutputProblem::CannotWrite, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
    return true;
}

bool OutputFile::write(const char* data, std::size_t size)
{
    if (m_failed || m_fd < 0)
        return false;
    if (m_buffer.size() + size > kBufferSize && !flushBuffer())
        return false;
    if (size >= kBufferSize) {
        m_buffer.assign(data, data + size);
        return flushBuffer();
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
    return true;
}

bool OutputFile::finish()
{
    if (m_failed)
        return false;
    if (m_finished)
        return true;
    if (!flushBuffer())
        return false;
    if (!m_ownsFd)
        return true;
    if (m_mode == Mode::Replace) {
        // On the disk before it is named, so that a name never points at a
        // file that is not whole.
        if (::fsync(m_fd) != 0 && errno != EINVAL)
            return fail(OutputProblem::CannotWrite, errno);
        if (m_temp.path.empty()) {
            if (const int error = nameTemporaryFile(m_fd, m_folder, m_temp); error != 0)
                return fail(OutputProblem::CannotWrite, error);
        }
    }
    m_finished = true;
    const int fd = m_fd;
    m_fd = -1;
    m_openPath.clear();
    std::vector<char>().swap(m_buffer);  // a PNG export keeps thousands of finished files
    if (::close(fd) != 0)
        return fail(OutputProblem::CannotWrite, errno);
    return true;
}

bool OutputFile::commit()
{
    if (!finish())
        return false;
    if (m_mode != Mode::Replace || m_committed)
        return true;
    if (const int error = renameTemporaryFile(m_temp, m_final); error != 0)
        return fail(OutputProblem::CannotWrite, error);
    m_committed = true;
    return true;
}

OutputFileStreamBuf::int_type OutputFileStreamBuf::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return m_file.write(&c, 1) ? ch : traits_type::eof();
}

std::streamsize OutputFileStreamBuf::xsputn(const char* s, std::streamsize n)
{
    return m_file.write(s, static_cast<std::size_t>(n)) ? n : 0;
}

}  // namespace porutomu::platform
