#include "reports/export/export_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

namespace porutomu::reports {

// One temporary name that SIGINT, SIGTERM or SIGHUP removes before the
// process ends. Entries are never freed, only reused, so that a signal
// handler walking the list never meets freed memory.
struct TemporaryNameEntry {
    enum State : int { Free, Writing, Live };
    std::atomic<int> state{Writing};
    char* path = nullptr;  // written only while Writing; old buffers are kept, never freed
    std::size_t capacity = 0;
    TemporaryNameEntry* next = nullptr;
};

namespace {

std::atomic<TemporaryNameEntry*> g_temporaryNames{nullptr};

extern "C" void removeTemporaryNamesAndEnd(int sig)
{
    const int saved = errno;
    for (TemporaryNameEntry* e = g_temporaryNames.load(std::memory_order_acquire); e; e = e->next)
        if (e->state.load(std::memory_order_acquire) == TemporaryNameEntry::Live)
            ::unlink(e->path);
    errno = saved;
    // The handler was reset on entry (SA_RESETHAND): once this returns, the
    // signal ends the process as it would have without us.
    ::raise(sig);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only where the signal would end the process as things are: a program
// that handles or ignores one of them has its own plan for it.
void installSignalCleanup()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : kEndingSignals) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction act {};
            act.sa_handler = removeTemporaryNamesAndEnd;
            act.sa_flags = SA_RESETHAND;
            sigemptyset(&act.sa_mask);
            for (int other : kEndingSignals)
                sigaddset(&act.sa_mask, other);
            ::sigaction(sig, &act, nullptr);
        }
    });
}

// Holds the ending signals off this thread, so that a name is made and
// registered, or renamed and forgotten, as one step.
class SignalBlock {
public:
    SignalBlock()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kEndingSignals)
            sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t m_old{};
};

TemporaryNameEntry* rememberTemporaryName(const std::string& path)
{
    installSignalCleanup();
    TemporaryNameEntry* entry = nullptr;
    for (TemporaryNameEntry* e = g_temporaryNames.load(std::memory_order_acquire); e && !entry; e = e->next) {
        int expected = TemporaryNameEntry::Free;
        if (e->state.compare_exchange_strong(expected, TemporaryNameEntry::Writing))
            entry = e;
    }
    const bool fresh = entry == nullptr;
    if (fresh)
        entry = new TemporaryNameEntry;  // state Writing
    if (entry->capacity < path.size() + 1) {
        entry->capacity = std::max<std::size_t>(path.size() + 1, 128);
        entry->path = new char[entry->capacity];
    }
    std::memcpy(entry->path, path.c_str(), path.size() + 1);
    entry->state.store(TemporaryNameEntry::Live, std::memory_order_release);
    if (fresh) {
        entry->next = g_temporaryNames.load(std::memory_order_relaxed);
        while (!g_temporaryNames.compare_exchange_weak(entry->next, entry, std::memory_order_release,
                                                       std::memory_order_relaxed)) {}
    }
    return entry;
}

void forgetTemporaryName(TemporaryNameEntry* entry)
{
    if (entry)
        entry->state.store(TemporaryNameEntry::Free, std::memory_order_release);
}

// A short hidden name in `folder`, whatever the length of the output's own
// name: ".porutomu." and six letters or digits.
std::string temporaryNameIn(const std::string& folder)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = ".porutomu.";
    for (int i = 0; i < 6; ++i)
        name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    return (std::filesystem::path(folder) / name).string();
}

constexpr int kNameAttempts = 100;

// Where no nameless file can be made: a new file under a short temporary
// name, registered for removal. -1 with errno set when it cannot be made.
int openNamedTemporary(const std::string& folder, std::string& name, TemporaryNameEntry*& registered)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = temporaryNameIn(folder);
        const SignalBlock block;
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            registered = rememberTemporaryName(name);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return -1;
}

// Gives the nameless file `fd` a short temporary name in `folder`, registered
// for removal; rename() then puts it in place in one step (a link cannot
// replace a file). 0, or the errno that stopped it.
int linkTemporary(int fd, const std::string& folder, std::string& name, TemporaryNameEntry*& registered)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int error = 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = temporaryNameIn(folder);
        const SignalBlock block;
        int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        error = rc == 0 ? 0 : errno;
        if (rc != 0 && error != EEXIST)
            rc = ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);  // without /proc, where allowed
        if (rc == 0) {
            registered = rememberTemporaryName(name);
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return error ? error : EEXIST;
}

constexpr std::size_t kBufferSize = 1 << 16;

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

std::string shownName(const std::string& file) { return file == "-" ? std::string("standard output") : file; }

QString shownNameJa(const std::string& file)
{
    return file == "-" ? QStringLiteral("標準出力") : QStringLiteral("「%1」").arg(QString::fromStdString(file));
}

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

// What a refused output is (its English detail), as a Japanese sentence.
QString kindJa(const std::string& what)
{
    if (what == "a folder")
        return QStringLiteral("フォルダーです");
    if (what == "a block device")
        return QStringLiteral("ブロックデバイスです");
    if (what == "a socket")
        return QStringLiteral("ソケットです");
    return QStringLiteral("通常のファイルではありません");
}

std::string systemReason(int error) { return error ? std::string(std::strerror(error)) : std::string("unknown error"); }

}  // namespace

std::string englishMessage(const ExportFailure& f)
{
    // One sentence in the tool's style: lower case, no closing full stop.
    const std::string file = shownName(f.file);
    switch (f.problem) {
    case ExportProblem::IsDatabase: return file + " is the database itself; choose another output";
    case ExportProblem::NoFolder:
        if (!f.detail.empty())
            return "cannot write " + file + ": the folder " + f.detail + " does not exist";
        return "the folder " + file + " does not exist";
    case ExportProblem::FilesExist: return file + " already exists; --force replaces it";
    case ExportProblem::CannotCreate: return "cannot create " + file + ": " + systemReason(f.systemError);
    case ExportProblem::NotAFile:
        return "cannot write " + file + ": it is " + f.detail + "; choose a file, a pipe or a terminal";
    case ExportProblem::CannotWrite: return "cannot write " + file + ": " + systemReason(f.systemError);
    case ExportProblem::Cancelled: return "the export of " + file + " was cancelled";
    case ExportProblem::Layout: return "cannot lay the report out for " + file + ": " + f.detail;
    }
    return {};
}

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
    case ExportProblem::NotAFile:
        return QStringLiteral("%1に書き込めません: %2。ファイルを選んでください。").arg(file, kindJa(f.detail));
    case ExportProblem::Cancelled: return QStringLiteral("%1の書き出しを取り消しました。").arg(file);
    case ExportProblem::Layout:
        return QStringLiteral("%1に書き出せません: レポートをレイアウトできませんでした。").arg(file);
    }
    return {};
}

void protectFromExports(const std::string& path)
{
    const std::lock_guard lock(protectedMutex());
    protectedFiles().push_back(path);
}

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

namespace {

// How the thing at an output path is written.
struct Destination {
    enum Kind { Replace, InPlace, Refused } kind = Replace;
    std::string path;  // Replace: the name the finished file takes (links resolved)
    bool exists = false;
    mode_t mode = 0;
    int duplicateOf = -1;   // InPlace: write through this open descriptor (1 or 2)
    const char* what = "";  // Refused: what it is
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
            d.kind = Destination::InPlace;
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
            d.kind = Destination::InPlace;
            return d;
        }
    }
    d.kind = Destination::Refused;
    d.what = S_ISDIR(s.st_mode) ? "a folder"
        : S_ISBLK(s.st_mode)    ? "a block device"
        : S_ISSOCK(s.st_mode)   ? "a socket"
                                : "not a regular file";
    return d;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, const std::string& protectedFile,
                                               ExportFailure& failure)
{
    failure = ExportFailure{ExportProblem::CannotCreate, path, 0, {}};
    if (path.empty()) {
        failure.systemError = ENOENT;
        return nullptr;
    }
    if (isProtected(path, protectedFile)) {
        failure.problem = ExportProblem::IsDatabase;
        return nullptr;
    }
    const Destination d = destinationOf(path);
    if (d.kind == Destination::Refused) {
        failure.problem = ExportProblem::NotAFile;
        failure.detail = d.what;
        return nullptr;
    }
    std::unique_ptr<OutputFile> file(new OutputFile);
    file->m_name = path;
    file->m_ownsFd = true;
    file->m_buffer.reserve(kBufferSize);

    if (d.kind == Destination::InPlace) {
        // Opened for writing only: no O_CREAT, no O_TRUNC, no change of mode.
        const int fd = d.duplicateOf >= 0 ? ::fcntl(d.duplicateOf, F_DUPFD_CLOEXEC, 3)
                                          : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            failure.problem = ExportProblem::CannotWrite;
            failure.systemError = errno;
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
        failure.problem = ExportProblem::NoFolder;
        failure.detail = folder.string();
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
        fd = openNamedTemporary(file->m_folder, file->m_temp, file->m_registered);
        file->m_openPath = file->m_temp;
    }
    if (fd < 0) {
        failure.systemError = errno;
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
    if (m_registered && !m_committed) {
        const SignalBlock block;
        ::unlink(m_temp.c_str());
        forgetTemporaryName(m_registered);
    }
}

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

bool OutputFile::nameTemporary()
{
    const int error = linkTemporary(m_fd, m_folder, m_temp, m_registered);
    return error == 0 || fail(ExportProblem::CannotWrite, error);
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
            return fail(ExportProblem::CannotWrite, errno);
        if (m_temp.empty() && !nameTemporary())
            return false;
    }
    m_finished = true;
    const int fd = m_fd;
    m_fd = -1;
    m_openPath.clear();
    std::vector<char>().swap(m_buffer);  // a PNG export keeps thousands of finished files
    if (::close(fd) != 0)
        return fail(ExportProblem::CannotWrite, errno);
    return true;
}

bool OutputFile::commit()
{
    if (!finish())
        return false;
    if (m_mode != Mode::Replace || m_committed)
        return true;
    const SignalBlock block;
    if (::rename(m_temp.c_str(), m_final.c_str()) != 0)
        return fail(ExportProblem::CannotWrite, errno);
    forgetTemporaryName(m_registered);
    m_registered = nullptr;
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

OutputFileDevice::OutputFileDevice(OutputFile& file) : m_file(file) { open(QIODevice::WriteOnly); }

qint64 OutputFileDevice::writeData(const char* data, qint64 size)
{
    return m_file.write(data, static_cast<std::size_t>(size)) ? size : -1;
}

}  // namespace porutomu::reports
