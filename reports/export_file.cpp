/*
 * Writes one export file so that its name only ever points at a whole file: bytes go to a hidden
 * temporary in the target's folder, which is renamed over the target on commit. Standard output,
 * by contrast, is written straight to a descriptor it does not own. OutputFile groups writes in a
 * 64 KiB buffer and keeps the first failure with its errno. A stream buffer and a QIODevice feed
 * it for std::ostream and Qt writers. The calls go create, write, optionally finish, then commit;
 * destroying the object without a commit deletes the temporary and leaves any old file as it was.
 * A process-wide list of protected paths keeps exports off the database, and failures become
 * English or Japanese messages.
 */
#include "reports/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace porutomu::reports {
namespace {

// 65536 bytes: smaller writes gather up to this size, and one write this large or larger goes out
// on its own.
constexpr std::size_t kBufferSize = 1 << 16;

// Built on the first call; it guards the protected list, because paths may be added while other
// threads check them.
std::mutex& protectedMutex()
{
    static std::mutex m;
    return m;
}

std::vector<std::string>& protectedFiles()
{
    static std::vector<std::string> files;
    return files;
}

// The caller's own protected file is checked before the lock is taken. Because sameFile compares
// device and inode, another spelling or a hard link of the database still matches.
bool isProtected(const std::string& path, const std::string& alsoProtected)
{
    if (sameFile(path, alsoProtected))
        return true;
    const std::lock_guard lock(protectedMutex());
    for (const std::string& p : protectedFiles())
        if (sameFile(path, p))
            return true;
    return false;
}

// "-" is the name given to standard output.
std::string shownName(const std::string& file) { return file == "-" ? std::string("standard output") : file; }

QString shownNameJa(const std::string& file)
{
    return file == "-" ? QStringLiteral("標準出力") : QStringLiteral("「%1」").arg(QString::fromStdString(file));
}

// Common errno values get a plain Japanese reason; any other code shows its number.
QString systemReasonJa(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("ディスクに空きがありません");
    case EDQUOT: return QStringLiteral("使える容量の上限を超えました");
    case EACCES:
    case EPERM: return QStringLiteral("書き込む権限がありません");
    case EROFS: return QStringLiteral("読み取り専用の場所です");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("フォルダーがありません");
    case EISDIR: return QStringLiteral("同じ名前のフォルダーがあります");
    case ENAMETOOLONG: return QStringLiteral("名前が長すぎます");
    case EIO: return QStringLiteral("装置の読み書きに失敗しました");
    case EPIPE: return QStringLiteral("出力先が閉じられました");
    default: return QStringLiteral("システムのエラー %1 です").arg(error);
    }
}

// errno 0 reads "unknown error" instead of strerror's text for zero.
std::string systemReason(int error) { return error ? std::string(std::strerror(error)) : std::string("unknown error"); }

}  // namespace

// The return after the switch is reached only for a value outside the enum.
std::string englishMessage(const ExportFailure& f)
{
    // One sentence in the tool's style: lower case, no closing full stop.
    const std::string file = shownName(f.file);
    switch (f.problem) {
    case ExportProblem::IsDatabase: return file + " is the database itself; choose another output";
    case ExportProblem::NoFolder:
        // Detail holds the folder that create() could not find; without it, the name itself is
        // taken as the missing folder.
        if (!f.detail.empty())
            return "cannot write " + file + ": the folder " + f.detail + " does not exist";
        return "the folder " + file + " does not exist";
    case ExportProblem::FilesExist: return file + " already exists; --force replaces it";
    case ExportProblem::CannotCreate: return "cannot create " + file + ": " + systemReason(f.systemError);
    case ExportProblem::CannotWrite: return "cannot write " + file + ": " + systemReason(f.systemError);
    case ExportProblem::Cancelled: return "the export of " + file + " was cancelled";
    case ExportProblem::Layout: return "cannot lay the report out for " + file + ": " + f.detail;
    }
    return {};
}

// Unlike the English text, the Layout message leaves out the detail and FilesExist does not name
// --force.
QString japaneseMessage(const ExportFailure& f)
{
    const QString file = shownNameJa(f.file);
    switch (f.problem) {
    case ExportProblem::IsDatabase:
        return QStringLiteral("%1はデータベースのファイルそのものです。別の名前を選んでください。").arg(file);
    case ExportProblem::NoFolder:
        if (!f.detail.empty())
            return QStringLiteral("%1に書き込めません: フォルダー「%2」がありません。")
                .arg(file, QString::fromStdString(f.detail));
        return QStringLiteral("フォルダー%1がありません。").arg(file);
    case ExportProblem::FilesExist: return QStringLiteral("%1はすでにあります。").arg(file);
    case ExportProblem::CannotCreate:
        return QStringLiteral("%1を作れません: %2。").arg(file, systemReasonJa(f.systemError));
    case ExportProblem::CannotWrite:
        return QStringLiteral("%1に書き込めません: %2。").arg(file, systemReasonJa(f.systemError));
    case ExportProblem::Cancelled: return QStringLiteral("%1の書き出しを取り消しました。").arg(file);
    case ExportProblem::Layout:
        return QStringLiteral("%1に書き出せません: レポートをレイアウトできませんでした。").arg(file);
    }
    return {};
}

// Paths are stored as given and compared with stat only at check time. A file protected before it
// exists therefore matches once it has been created.
void protectFromExports(const std::string& path)
{
    const std::lock_guard lock(protectedMutex());
    protectedFiles().push_back(path);
}

// An empty path, or one that stat cannot reach (such as an output not yet created), never counts
// as the same file. stat follows links, so a link to the database does match.
bool sameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, const std::string& protectedFile,
                                               ExportFailure& failure)
{
    // Every early return starts from CannotCreate for the given path and changes only the field
    // that differs.
    failure = ExportFailure{ExportProblem::CannotCreate, path, 0, {}};
    if (path.empty()) {
        failure.systemError = ENOENT;
        return nullptr;
    }
    if (isProtected(path, protectedFile)) {
        failure.problem = ExportProblem::IsDatabase;
        return nullptr;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // Through a link to an existing file: replace the file, keep the link.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        // A dangling link fails to resolve, so target stays the link path, and the rename then
        // replaces the link itself.
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // An existing folder of that name is reported as CannotCreate with EISDIR.
    if (exists && S_ISDIR(existing.st_mode)) {
        failure.systemError = EISDIR;
        return nullptr;
    }
    // A bare name such as "out.pdf" has no parent path and uses ".". "/tmp/a.pdf" uses "/tmp".
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        failure.problem = ExportProblem::NoFolder;
        failure.detail = folder.string();
        return nullptr;
    }
    // The temporary sits in the same folder so the final rename stays within one file system. For
    // "a.pdf" it is ".a.pdf.XXXXXX"; mkstemp fills in the X's in place and creates the file
    // exclusively.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        failure.systemError = errno;
        return nullptr;
    }
    // The permissions the file has, or a new file's usual ones.
    mode_t mode = 0;
    // An existing file keeps all its permission bits. umask can only be read by setting it, so it
    // is set and put straight back: with mask 022 a new file gets 0644.
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->m_name = path;
    // m_final is where the rename lands (the resolved target), while m_name is the path as given,
    // used in messages.
    file->m_final = target.string();
    file->m_temp = std::move(temp);
    file->m_fd = fd;
    file->m_ownsFd = true;
    file->m_buffer.reserve(kBufferSize);
    return file;
}

// There is no temporary and the descriptor is not owned. finish only flushes, commit reports just
// whether a write failed, and the destructor leaves the descriptor open.
std::unique_ptr<OutputFile> OutputFile::standardOutput(int fd)
{
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->m_name = "-";
    file->m_fd = fd;
    file->m_buffer.reserve(kBufferSize);
    return file;
}

// Without a commit the temporary is removed, so an abandoned or failed export never touches the
// target.
OutputFile::~OutputFile()
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty() && !m_committed)
        ::unlink(m_temp.c_str());
}

// The first failure wins, so later errors do not hide the cause. It returns false so callers can
// return its result directly.
bool OutputFile::fail(ExportProblem problem, int error)
{
    if (!m_failed) {
        m_failed = true;
        m_problem = problem;
        m_error = error;
    }
    return false;
}

ExportFailure OutputFile::failure() const { return ExportFailure{m_problem, m_name, m_error, {}}; }

// Loops because write may take only part of the buffer, and retries on EINTR. On an error the
// unwritten bytes are dropped.
bool OutputFile::flushBuffer()
{
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_buffer.clear();
            return fail(ExportProblem::CannotWrite, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
    return true;
}

// Example: with 60000 bytes buffered, a 10000-byte write flushes the 60000 first and then buffers
// its own bytes. A 100000-byte write flushes and then goes out at once.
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
    // A second finish on a file returns true, because the descriptor is already closed. A failed
    // file, or standard output with a negative descriptor, returns false.
    if (m_failed || m_fd < 0)
        return !m_failed && m_fd < 0 && !m_temp.empty();
    if (!flushBuffer())
        return false;
    if (!m_ownsFd)
        return true;
    // On the disk before the rename, so that the name never points at a
    // file that is not whole.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return fail(ExportProblem::CannotWrite, errno);
    const int fd = m_fd;
    m_fd = -1;
    // Swapping frees the buffer's capacity, which clear() alone would keep.
    std::vector<char>().swap(m_buffer);  // a PNG export keeps thousands of finished files
    // The descriptor is marked closed before close, so the destructor never closes it a second
    // time, even when close fails.
    if (::close(fd) != 0)
        return fail(ExportProblem::CannotWrite, errno);
    return true;
}

bool OutputFile::commit()
{
    if (m_temp.empty())
        return !m_failed;
    // Finishes a file that is still open. The rename then replaces the target in one step, and
    // m_committed stops the destructor from deleting what is now the real file.
    if (m_failed || (m_fd >= 0 && !finish()))
        return false;
    if (::rename(m_temp.c_str(), m_final.c_str()) != 0)
        return fail(ExportProblem::CannotWrite, errno);
    m_committed = true;
    return true;
}

OutputFileStreamBuf::int_type OutputFileStreamBuf::overflow(int_type ch)
{
    // An end-of-file argument only asks for a flush; it is answered as success without writing.
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return m_file.write(&c, 1) ? ch : traits_type::eof();
}

std::streamsize OutputFileStreamBuf::xsputn(const char* s, std::streamsize n)
{
    // All or nothing: a failed write reports 0 characters, which the stream takes as an error.
    return m_file.write(s, static_cast<std::size_t>(n)) ? n : 0;
}

// Opened for writing at construction, so a PDF writer can write to it at once.
OutputFileDevice::OutputFileDevice(OutputFile& file) : m_file(file) { open(QIODevice::WriteOnly); }

qint64 OutputFileDevice::writeData(const char* data, qint64 size)
{
    // -1 is how QIODevice signals a write error.
    return m_file.write(data, static_cast<std::size_t>(size)) ? size : -1;
}

}  // namespace porutomu::reports
