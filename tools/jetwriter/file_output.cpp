/*
 * Writes a PageStore to disk so that the target path gets either the complete file or nothing.
 * Pages are gathered in batches and written to a temporary file in the target's folder. With
 * Overwrite::Refuse the temporary file is hard-linked to the name, which fails if the name exists;
 * otherwise it is renamed over the target. On any failure the temporary file is removed, and the
 * error carries the path and the system's reason.
 */
#include "tools/jetwriter/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/temporary_names.h"

namespace porutomu::tools::jetwriter {

using data::ErrorCode;
using data::makeError;
using data::Status;

namespace {

// Writes all of `data` to `fd`.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    // write() may accept fewer bytes than asked, so the loop advances by what it took. An EINTR
    // interruption is retried, while any other error or a zero count ends with false.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Status saveFile(const PageStore& pages, const std::string& path, Overwrite overwrite)
{
    // An early refusal that saves writing the whole file; the link() below is what settles a name
    // created in the meantime.
    if (overwrite == Overwrite::Refuse && ::access(path.c_str(), F_OK) == 0)
        return makeError(ErrorCode::State, path + " exists already");
    // Written under a temporary name in the file's folder, which SIGINT,
    // SIGTERM or SIGHUP removes, so a stopped run leaves nothing behind.
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has no parent path, so the temporary file goes in the current folder, which
    // is where that name resolves.
    if (folder.empty())
        folder = ".";
    platform::TemporaryName temp;
    const int fd = platform::createTemporaryFile(folder, temp);
    if (fd < 0)
        return makeError(ErrorCode::Io, "cannot create a file beside " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0644);
    // Pages go out in batches of 256 (512 KiB).
    std::vector<std::uint8_t> batch;
    batch.reserve(256 * kPageSize);
    bool ok = true;
    for (std::uint32_t n = 0; n < pages.count() && ok; ++n) {
        const std::uint8_t* page = pages.page(n);
        batch.insert(batch.end(), page, page + kPageSize);
        // A batch goes out when it is full or at the last page: 300 pages make one write of 256
        // pages and one of 44.
        if (batch.size() == batch.capacity() || n + 1 == pages.count()) {
            ok = writeAll(fd, batch.data(), batch.size());
            batch.clear();
        }
    }
    // errno is saved here because close() below may change it.
    const int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
        ok = false;
    if (!ok) {
        platform::removeTemporaryFile(temp);
        return makeError(ErrorCode::Io, "cannot write " + path + ": " + std::strerror(err ? err : EIO));
    }
    if (overwrite == Overwrite::Refuse) {
        // link() refuses an existing name, so a file made meanwhile is never replaced.
        const int rc = ::link(temp.path.c_str(), path.c_str());
        const int linkErr = errno;
        // The temporary name is removed whether link() worked or not; after a successful link the
        // data lives on under path.
        platform::removeTemporaryFile(temp);
        if (rc != 0)
            return makeError(linkErr == EEXIST ? ErrorCode::State : ErrorCode::Io,
                             linkErr == EEXIST ? path + " exists already"
                                               : "cannot create " + path + ": " + std::strerror(linkErr));
        return {};
    }
    if (const int renameErr = platform::renameTemporaryFile(temp, path); renameErr != 0) {
        platform::removeTemporaryFile(temp);
        return makeError(ErrorCode::Io, "cannot create " + path + ": " + std::strerror(renameErr));
    }
    return {};
}

}  // namespace porutomu::tools::jetwriter
