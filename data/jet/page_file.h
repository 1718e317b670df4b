// Read-only page access to a database file. The file is opened O_RDONLY and
// read with pread; nothing is ever written, locked or created beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/error.h"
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

    // The file's identity and change times as they are now; none when fstat fails.
    std::optional<DataStamp> stamp() const;

    // Reads `length` bytes at `offset`; fails unless all of them exist.
    Status readAt(std::uint64_t offset, std::size_t length, std::uint8_t* out) const;
    // Reads page `page` into `out` (resized to the page size).
    Status readPage(std::uint32_t page, std::vector<std::uint8_t>& out) const;

private:
    PageFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint32_t m_pageSize = 0;
    std::uint32_t m_pageCount = 0;
};

}  // namespace porutomu::data::jet
