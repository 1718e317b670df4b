/*
 * Opens a database file read-only and serves its pages through four read-ahead runs. open makes
 * sure the path names a regular file and records its size. setPageSize then fixes the page count,
 * and it must come before readPage, because every readPage fails while the count is zero. readPage
 * finds the run holding the page, or reads a new one into the least recently used run
 * (runHolding). When the codec encrypts, it decodes the page in place the first time it is asked
 * for (decode), then copies it out. setCodec and setPageSize drop all runs, since those were read
 * under the old settings.
 */
#include "data/jet/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace porutomu::data::jet {
namespace {

// Names the kind of a non-regular file for the error message of open.
const char* fileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "a special file";
}

// Copies the fields that tell one file or one version of it from another: device and inode for
// identity, size, and modification and status-change times to the nanosecond.
DataStamp stampOf(const struct stat& st)
{
    DataStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.modifiedSeconds = st.st_mtim.tv_sec;
    s.modifiedNanoseconds = st.st_mtim.tv_nsec;
    s.changedSeconds = st.st_ctim.tv_sec;
    s.changedNanoseconds = st.st_ctim.tv_nsec;
    return s;
}

}  // namespace

Result<PageFile> PageFile::open(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer or a
    // carrier; only a regular file is read, and the flag is cleared for it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return makeFileError(ErrorCode::NotFound, "database file not found: " + path);
        return makeFileError(ErrorCode::Io, "cannot open " + path + ": " + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return makeFileError(ErrorCode::Io, "cannot open " + path + ": " + std::strerror(err));
    }
    // Only a regular file is read; anything else is NotJet, not an I/O error.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return makeFileError(ErrorCode::NotJet, path + " is " + fileKind(st.st_mode) + ", not a regular file");
    }
    // Clears O_NONBLOCK again, so that later preads block normally; failing that, the descriptor
    // is closed and the open fails.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return makeFileError(ErrorCode::Io, "cannot open " + path + ": " + std::strerror(err));
    }
    return PageFile(fd, static_cast<std::uint64_t>(st.st_size));
}

// The moved-from object gets descriptor -1, so its destructor closes nothing.
PageFile::PageFile(PageFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size), m_pageSize(other.m_pageSize),
      m_pageCount(other.m_pageCount), m_codec(std::move(other.m_codec)), m_runs(std::move(other.m_runs)),
      m_useClock(other.m_useClock)
{}

PageFile& PageFile::operator=(PageFile&& other) noexcept
{
    // Self-move is skipped; otherwise this object's own descriptor is closed before it takes the
    // other one.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_pageSize = other.m_pageSize;
        m_pageCount = other.m_pageCount;
        m_codec = std::move(other.m_codec);
        m_runs = std::move(other.m_runs);
        m_useClock = other.m_useClock;
    }
    return *this;
}

PageFile::~PageFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PageFile::setPageSize(std::uint32_t pageSize)
{
    m_pageSize = pageSize;
    // Only whole pages count, and a zero size gives no pages. For example, a 10000-byte file with
    // 4096-byte pages has 2 pages.
    const std::uint64_t count = pageSize ? m_size / pageSize : 0;
    // Clamped so that a huge file with small pages still fits in 32 bits.
    m_pageCount = count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(count);
    forgetReadAhead();
}

void PageFile::setCodec(std::unique_ptr<const PageCodec> codec)
{
    // A null codec means plain pages, so m_codec is never null.
    m_codec = codec ? std::move(codec) : makeIdentityCodec();
    forgetReadAhead();
}

void PageFile::forgetReadAhead() const
{
    // A run with count 0 matches no page, so the next read refills it; its buffers are kept for
    // reuse.
    for (Run& run : m_runs)
        run.count = 0;
}

std::optional<DataStamp> PageFile::stamp() const
{
    struct stat st {};
    // A moved-from file (descriptor -1) has no stamp.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

std::optional<DataStamp> PageFile::stampAt(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

Status PageFile::readAt(std::uint64_t offset, std::size_t length, std::uint8_t* out) const
{
    // The check is written so it cannot overflow: offset is tested first, then length against what
    // is left after it.
    if (offset > m_size || length > m_size - offset)
        return makeError(ErrorCode::Damaged, "read past the end of the file");
    std::size_t done = 0;
    while (done < length) {
        // pread can return fewer bytes than asked, so the loop continues from where it stopped and
        // retries when a signal interrupts it.
        ssize_t n = ::pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before `length` bytes means the file got shorter after open measured it.
        if (n <= 0)
            return makeError(ErrorCode::Io,
                             n < 0 ? std::string("read failed: ") + std::strerror(errno)
                                   : std::string("file shrank while reading"));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Status PageFile::readPage(std::uint32_t page, std::vector<std::uint8_t>& out) const
{
    // Also rejects every page while setPageSize has not been called, since the count is then 0.
    if (page >= m_pageCount)
        return makeError(ErrorCode::Damaged, "page " + std::to_string(page) + " is beyond the end of the file");
    auto run = runHolding(page);
    if (!run)
        return run.error();
    // The page's position within the run, used for both the decoded flag and the byte offset.
    const std::size_t index = page - (*run)->first;
    // Plain files skip the decoded flags entirely; they stay empty for them.
    if (encrypted() && !(*run)->decoded[index])
        if (Status st = decode(**run, index); !st)
            return st;
    out.resize(m_pageSize);
    std::memcpy(out.data(), (*run)->bytes.data() + index * m_pageSize, m_pageSize);
    return {};
}

// Decodes page `index` of `run` and, with it, the pages after it not decoded
// yet, as many as the codec does at once faster than one by one: a scan
// asks for them next.
Status PageFile::decode(Run& run, std::size_t index) const
{
    // Extends the span to the end of the run, up to pagesAtOnce pages, and stops at the first page
    // already decoded. For example, with 4 at once, index 2, and page 4 already decoded, pages 2
    // and 3 are decoded.
    const std::size_t atOnce = m_codec->pagesAtOnce();
    std::size_t end = index + 1;
    while (end < run.count && end - index < atOnce && !run.decoded[end])
        ++end;
    const std::span<std::uint8_t> pages(run.bytes.data() + index * m_pageSize, (end - index) * m_pageSize);
    if (Status st = m_codec->decodePages(run.first + static_cast<std::uint32_t>(index), pages, m_pageSize); !st) {
        run.count = 0;  // part-decoded: read again on the next try
        return st;
    }
    // Marked only after success, so a page is never decoded twice, which would scramble it.
    std::fill(run.decoded.begin() + static_cast<std::ptrdiff_t>(index),
              run.decoded.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t{1});
    return {};
}

Result<PageFile::Run*> PageFile::runHolding(std::uint32_t page) const
{
    // Every lookup ticks the clock, so lastUse orders runs by most recent use.
    ++m_useClock;
    // One pass both searches for the page and finds the least recently used run to refill on a
    // miss.
    Run* oldest = &m_runs[0];
    for (Run& run : m_runs) {
        if (page >= run.first && page - run.first < run.count) {
            run.lastUse = m_useClock;
            return &run;
        }
        if (run.lastUse < oldest->lastUse)
            oldest = &run;
    }
    // Read a run starting at the page, as far as the file went when opened.
    const std::uint32_t wanted = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kRunBytes / m_pageSize));
    // readPage has checked page < m_pageCount, so this cannot underflow. With 4096-byte pages a
    // run is 32 pages, fewer near the end.
    const std::uint32_t count = std::min(wanted, m_pageCount - page);
    Run& run = *oldest;
    // Emptied before reading, so a failed read leaves no run that claims stale bytes.
    run.count = 0;
    run.bytes.resize(static_cast<std::size_t>(count) * m_pageSize);
    const std::uint64_t offset = static_cast<std::uint64_t>(page) * m_pageSize;
    std::size_t done = 0;
    while (done < run.bytes.size()) {
        ssize_t n = ::pread(m_fd, run.bytes.data() + done, run.bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return makeError(ErrorCode::Io, std::string("read failed: ") + std::strerror(errno));
        if (n == 0)
            break;  // the file is shorter now than when it was opened
        done += static_cast<std::size_t>(n);
    }
    // Whole pages only; the asked-for page must be among them.
    if (done < m_pageSize)
        return makeError(ErrorCode::Io, "file shrank while reading");
    // A short read near a shrunk end keeps only the whole pages it got, so count can be smaller
    // than planned.
    run.first = page;
    run.count = static_cast<std::uint32_t>(done / m_pageSize);
    // A fresh run starts with no page decoded.
    if (encrypted())
        run.decoded.assign(run.count, 0);
    run.lastUse = m_useClock;
    return &run;
}

}  // namespace porutomu::data::jet
