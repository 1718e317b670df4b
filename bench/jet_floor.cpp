// The floor of a table dump: the least work any reader must do to turn a
// table into text. One pass over the table's pages, read in large runs, and
// a table-driven CP932 (the file's code page) to UTF-8 decode of every live
// row on them, written to standard output. Nothing is parsed into fields,
// formatted or quoted, so a dump cannot be faster than this.
//
//   jet_floor TABLE --db FILE [--password-stdin]
//
// The pass covers the pages from the table's first data page to its last:
// its data pages and the long-value pages written among them (a memo's text
// is stored beside the row that holds it). Every byte of a row goes through
// the decoder, a little more than the text alone. Prints the row count and
// the decoded bytes to stderr.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "data/jet/bytes.h"
#include "data/jet/codepage.h"
#include "data/jet/database.h"
#include "data/jet/usage_map.h"

namespace {

using namespace porutomu::data;
using namespace porutomu::data::jet;

constexpr std::uint32_t kRunPages = 256;

int usage()
{
    std::fputs("usage: jet_floor TABLE --db FILE [--password-stdin]\n", stderr);
    return 2;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a benchmark; running out of memory may end it.
int main(int argc, char** argv)
{
    std::string table, dbPath;
    bool passwordStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--db" && i + 1 < argc)
            dbPath = argv[++i];
        else if (a == "--password-stdin")
            passwordStdin = true;
        else if (table.empty())
            table = a;
        else
            return usage();
    }
    if (table.empty() || dbPath.empty())
        return usage();
    std::string password;
    if (passwordStdin)
        std::getline(std::cin, password);

    auto db = JetDatabase::open(dbPath, password);
    if (!db) {
        std::fprintf(stderr, "jet_floor: %s\n", db.error().reason.c_str());
        return 1;
    }
    auto def = (*db)->tableDefinition(table);
    if (!def) {
        std::fprintf(stderr, "jet_floor: %s\n", def.error().reason.c_str());
        return 1;
    }
    const bool jet3 = (*db)->version() == JetVersion::Jet3;
    const std::uint32_t pageSize = (*db)->pageSize();
    const std::uint32_t rowCountOffset = jet3 ? 8 : 12;
    auto codec = CodePageCodec::forCodePage((*db)->codePage() ? (*db)->codePage() : 1252);
    if (!codec)
        return 1;

    // The table's data pages, from its owned-pages map: the span to pass over.
    const int fd = ::open(dbPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    std::uint32_t first = 0, last = 0;
    {
        auto file = PageFile::open(dbPath);
        if (!file)
            return 1;
        file->setPageSize(pageSize);
        auto pages = readUsageMap(*file, jet3 ? kJet3 : kJet4, (*def)->ownedMap);
        if (!pages || pages->empty()) {
            std::fprintf(stderr, "jet_floor: the table has no pages\n");
            return 1;
        }
        first = pages->front();
        last = pages->back();
    }

    std::vector<std::uint8_t> run(static_cast<std::size_t>(kRunPages) * pageSize);
    std::string out;
    out.reserve(1 << 17);
    std::uint64_t rows = 0, bytes = 0;
    for (std::uint32_t page = first; page <= last; page += kRunPages) {
        const std::uint32_t count = std::min(kRunPages, last - page + 1);
        const std::size_t want = static_cast<std::size_t>(count) * pageSize;
        const ssize_t got = ::pread(fd, run.data(), want, static_cast<off_t>(page) * pageSize);
        if (got != static_cast<ssize_t>(want)) {
            std::fprintf(stderr, "jet_floor: short read\n");
            return 1;
        }
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint8_t* p = run.data() + static_cast<std::size_t>(k) * pageSize;
            if (p[0] != 0x01)
                continue;
            const std::uint32_t owner = u32le(p + 4);
            if (owner != (*def)->page && owner != kLongValueOwner)
                continue;
            const std::uint32_t slots = u16le(p + rowCountOffset);
            std::uint32_t end = pageSize;
            for (std::uint32_t i = 0; i < slots && rowCountOffset + 2 + 2 * i + 2 <= pageSize; ++i) {
                const std::uint32_t raw = u16le(p + rowCountOffset + 2 + 2 * i);
                const std::uint32_t start = raw & 0x1FFF;
                if ((raw & 0x8000) == 0 && start < end) {
                    const Bytes row(p + start, end - start);
                    if (jet3)
                        (*codec)->decodeAppend(row, out);
                    else
                        jet4TextAppend(row, out);
                    if (owner != kLongValueOwner)
                        ++rows;
                }
                end = start;
            }
            if (out.size() >= (1 << 16)) {
                bytes += out.size();
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
    }
    bytes += out.size();
    std::fwrite(out.data(), 1, out.size(), stdout);
    ::close(fd);
    std::fprintf(stderr, "jet_floor: %llu rows, %llu bytes decoded\n", static_cast<unsigned long long>(rows),
                 static_cast<unsigned long long>(bytes));
    return 0;
}
