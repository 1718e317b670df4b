// Read-only page access to a database file. The file is opened O_RDONLY and
// read with pread; nothing is ever written, locked or created beside it.
//
// Pages are read ahead in runs: a scan walks its pages mostly in file order,
// so one pread of a run serves the pages after it too. A run that meets the
// end of a file truncated since it was opened keeps what it got, and a page
// past that end fails like any read past the end; nothing is mapped, so a
// shrinking file can never fault. Not for use from several threads at once.
//
// An encrypted file's pages are decoded in the run that holds them by the
// file's page codec (crypto/page_codec.h), each the first time it is asked
// for, so every reader above sees plain pages, whatever the encryption.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/jet/crypto/page_codec.h"
#include "data/table_source.h"

namespace porutomu::data::jet {

class PageFile {
public:
    static Result<PageFile> open(const std::string& path);

    PageFile(PageFile&& other) noexcept;
    PageFile& operator=(PageFile&& other) noexcept;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    ~PageFile();

    std::uint64_t fileSize() const { return m_size; }
    std::uint32_t pageSize() const { return m_pageSize; }
    // Whole pages in the file. A partial last page does not count.
    std::uint32_t pageCount() const { return m_pageCount; }
    void setPageSize(std::uint32_t pageSize);
    // How pages are stored (by default plain: the identity codec). Drops
    // the runs read so far.
    void setCodec(std::unique_ptr<const PageCodec> codec);

    // The file's identity and change times as they are now; none when fstat fails.
    std::optional<DataStamp> stamp() const;
    // The same for whatever file `path` names now (links followed), so that a
    // file replaced by rename or rewritten since it was opened can be told;
    // none when there is nothing there to stat.
    static std::optional<DataStamp> stampAt(const std::string& path);

    // Reads `length` bytes at `offset` as stored, not decrypted (the header
    // page is never encrypted); fails unless all of them exist.
    Status readAt(std::uint64_t offset, std::size_t length, std::uint8_t* out) const;
    // Reads page `page` into `out` (resized to the page size), from a run
    // read ahead when it holds the page; decoded when the file is encrypted.
    Status readPage(std::uint32_t page, std::vector<std::uint8_t>& out) const;
    // Drops the runs read ahead, so that the next reads see the file as it is
    // now. A new scan starts with this.
    void forgetReadAhead() const;

private:
    // Pages [first, first + count) as one pread read them.
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::uint64_t lastUse = 0;
        std::vector<std::uint8_t> bytes;
        // Per page of the run: already decoded in `bytes`.
        std::vector<std::uint8_t> decoded;
    };
    // A scan reads its data pages and, between them, long values and
    // overflow rows elsewhere: a run for each keeps them from evicting each other.
    static constexpr std::size_t kRuns = 4;
    static constexpr std::size_t kRunBytes = 128 * 1024;

    PageFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size), m_codec(makeIdentityCodec()) {}
    Result<Run*> runHolding(std::uint32_t page) const;
    bool encrypted() const { return m_codec->encrypted(); }
    Status decode(Run& run, std::size_t index) const;

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint32_t m_pageSize = 0;
    std::uint32_t m_pageCount = 0;
    std::unique_ptr<const PageCodec> m_codec;
    mutable std::array<Run, kRuns> m_runs;
    mutable std::uint64_t m_useClock = 0;
};

}  // namespace porutomu::data::jet
