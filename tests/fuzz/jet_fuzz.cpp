// libFuzzer target for the Jet reader: every input is a database file. It is
// opened, its catalog and table definitions read, and every row of every
// table read to the end. The bytes live in an anonymous memory file (memfd),
// so nothing is ever written to a disk folder.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/jet/database.h"

namespace {

using namespace porutomu::data;

// One memory file for the whole run, rewritten for each input.
int memoryFile()
{
    static const int fd = [] {
        const int f = ::memfd_create("jet_fuzz", MFD_CLOEXEC);
        if (f < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        return f;
    }();
    return fd;
}

bool load(const std::uint8_t* data, std::size_t size)
{
    const int fd = memoryFile();
    if (::ftruncate(fd, 0) != 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A damaged file must fail with a reason, never with an empty error.
void checkReason(const Error& e)
{
    if (e.reason.empty())
        std::abort();
}

void readEverything(const jet::JetDatabase& db)
{
    for (const auto& entry : db.catalog())
        if (auto def = db.tableDefinition(entry.name); !def)
            checkReason(def.error());
    std::vector<Value> row;
    for (const auto& name : db.tableNames()) {
        if (auto cols = db.columns(name); !cols)
            checkReason(cols.error());
        auto rows = db.openRows(name);
        if (!rows) {
            checkReason(rows.error());
            continue;
        }
        while (true) {
            auto more = (*rows)->next(row);
            if (!more)
                checkReason(more.error());
            if (!more || !*more)
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!load(data, size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(memoryFile());
    // The seeds' passwords, so that mutants of protected files get past the check.
    for (const char* password : {"", "zumra", "password", "ぱすワード"}) {
        auto db = jet::JetDatabase::open(path, password);
        if (db) {
            readEverything(**db);
            break;
        }
        checkReason(db.error());
        if (db.error().code != ErrorCode::WrongPassword)
            break;
    }
    return 0;
}
