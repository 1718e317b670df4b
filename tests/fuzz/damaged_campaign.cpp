// The damaged-file campaign: mutated and truncated copies of real database
// files, each opened and read to the end in a child process of its own. Every
// copy must either read fully or fail with a reason, within the time bound;
// a crash, a hang, an empty reason or a changed copy is counted as a failure.
//
//   porutomu-damaged-campaign [--copies N] [--seed S] [--seconds T]
//                             [--office-rc4 KEYBITS] FILE[=PASSWORD]...
//
// --office-rc4 KEYBITS makes the next FILE (a plain Access 2007+ file) into
// its RC4 CryptoAPI encrypted copy under PASSWORD, in memory, and damages
// that. An Office-encrypted source (agile or RC4 CryptoAPI) also gets
// damage aimed at its EncryptionInfo and its encoding key, and an RC4
// CryptoAPI one damage done to its plain pages before they are encrypted,
// so that the decrypted pages hold damaged structures rather than noise.
//
// Copies are written to a fresh folder under the system temp folder, never
// beside the originals. Exit status 0 when every copy behaved, 1 otherwise.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/jet/crypto/office_crypto.h"
#include "data/jet/crypto/rc4.h"
#include "data/jet/database.h"
#include "data/jet/format.h"
#include "data/jet/header.h"
#include "tools/jetwriter/encrypt.h"

namespace fs = std::filesystem;
using namespace porutomu::data;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool writeAll(const fs::path& p, const Bytes& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Child exit codes.
constexpr int kRead = 0;
constexpr int kRefused = 10;  // + the ErrorCode
constexpr int kNoReason = 40;

int readEverything(const std::string& path, const std::string& password)
{
    auto fail = [](const Error& e) { return e.reason.empty() ? kNoReason : kRefused + static_cast<int>(e.code); };
    auto db = jet::JetDatabase::open(path, password);
    if (!db)
        return fail(db.error());
    std::vector<Value> row;
    for (const auto& name : (*db)->tableNames()) {
        auto rows = (*db)->openRows(name);
        if (!rows)
            return fail(rows.error());
        while (true) {
            auto more = (*rows)->next(row);
            if (!more)
                return fail(more.error());
            if (!*more)
                break;
        }
    }
    return kRead;
}

enum class Outcome { Read, Refused, NoReason, Crash, Hang, Changed };

Outcome runChild(const fs::path& copy, const std::string& password, std::chrono::milliseconds bound, int& detail)
{
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0)
        ::_exit(readEverything(copy.string(), password));
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return Outcome::Hang;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(status)) {
        detail = WTERMSIG(status);
        return Outcome::Crash;
    }
    detail = WEXITSTATUS(status);
    if (detail == kRead)
        return Outcome::Read;
    if (detail >= kRefused && detail < kNoReason)
        return Outcome::Refused;
    return detail == kNoReason ? Outcome::NoReason : Outcome::Crash;  // a sanitizer's exit code
}

// One damaged copy of `original`; `kind` names what was done.
Bytes damage(const Bytes& original, std::mt19937& rng, std::string& kind)
{
    Bytes copy = original;
    const std::size_t page = copy.size() >= 4096 && copy[0x14] != 0 ? 4096 : 2048;
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    switch (below(6)) {
    case 0:  // cut anywhere
        kind = "truncated";
        copy.resize(below(copy.size() + 1));
        break;
    case 1:  // cut at a page boundary, keeping the header
        kind = "truncated-at-page";
        copy.resize(std::min(copy.size(), page * (1 + below(std::max<std::size_t>(1, copy.size() / page)))));
        break;
    case 2:  // random bytes, mostly in the first pages where the structure lies
    case 3: {
        kind = "bytes";
        const std::size_t span = below(2) ? std::min(copy.size(), 8 * page) : copy.size();
        const std::size_t n = 1 + below(32);
        for (std::size_t k = 0; k < n; ++k)
            copy[below(span)] = static_cast<unsigned char>(rng());
        break;
    }
    case 4: {  // a page zeroed or filled with 0xFF
        kind = "page-filled";
        const std::size_t p = below(copy.size() / page);
        std::fill_n(copy.begin() + static_cast<std::ptrdiff_t>(p * page), page,
                    static_cast<unsigned char>(below(2) ? 0x00 : 0xFF));
        break;
    }
    default: {  // one page copied over another
        kind = "page-copied";
        const std::size_t pages = copy.size() / page;
        const std::size_t from = below(pages), to = below(pages);
        std::copy_n(original.begin() + static_cast<std::ptrdiff_t>(from * page), page,
                    copy.begin() + static_cast<std::ptrdiff_t>(to * page));
        break;
    }
    }
    return copy;
}

std::size_t below(std::mt19937& rng, std::size_t n)
{
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

// A file to damage: the bytes given to the reader and, for an RC4 CryptoAPI
// copy made here, the plain file and how it was encrypted.
struct Source {
    fs::path path;
    std::string password;
    std::uint32_t officeRc4Bits = 0;  // non-zero: `bytes` is the RC4 CryptoAPI copy of `plain`
    Bytes plain;
    Bytes bytes;
    // An Office-encrypted file: where its EncryptionInfo (u16 length, then
    // the structure) lies on the header page; end == 0 for any other file.
    std::size_t infoBegin = 0, infoEnd = 0;
    std::uint32_t pageSize = 0;
};

bool encryptOfficeRc4(Bytes& file, const Source& source)
{
    return porutomu::tools::jetwriter::encryptFileImageOfficeRc4(
               file, {.password = source.password, .keyBits = source.officeRc4Bits})
        .ok();
}

// Finds the EncryptionInfo of an Office-encrypted source.
void locateEncryptionInfo(Source& source)
{
    auto header = jet::parseHeader(source.bytes);
    if (!header || !header->isAce() || header->pageKey == 0)
        return;
    const std::size_t length = source.bytes[jet::kAceEncryptionInfoOffset] |
        static_cast<std::size_t>(source.bytes[jet::kAceEncryptionInfoOffset + 1]) << 8;
    source.pageSize = header->pageSize;
    source.infoBegin = jet::kAceEncryptionInfoOffset;
    source.infoEnd = std::min<std::size_t>(source.infoBegin + 2 + length, header->pageSize);
}

// The header's encoding key set to `key`: it lies inside the obfuscated
// block, so the block is undone, changed and redone.
void setEncodingKey(Bytes& file, std::uint32_t key)
{
    auto header = jet::parseHeader(file);
    if (!header)
        return;
    const std::span<std::uint8_t> block(file.data() + jet::kHeaderMaskStart, header->format->headerMaskLength);
    jet::rc4Apply(jet::kHeaderKey, block);
    for (int i = 0; i < 4; ++i)
        file[jet::kHeaderPageKeyOffset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(key >> (8 * i));
    jet::rc4Apply(jet::kHeaderKey, block);
}

// Damage aimed at what only an Office-encrypted file has.
Bytes damageOffice(const Source& source, std::mt19937& rng, std::string& kind)
{
    Bytes copy = source.bytes;
    const std::size_t span = source.infoEnd - source.infoBegin;
    switch (below(rng, 4)) {
    case 0: {  // a few bytes of the EncryptionInfo, its length word included
        kind = "encryption-info-bytes";
        const std::size_t n = 1 + below(rng, 4);
        for (std::size_t k = 0; k < n; ++k)
            copy[source.infoBegin + below(rng, span)] = static_cast<unsigned char>(rng());
        break;
    }
    case 1: {  // one 16- or 32-bit field (a size, an id, a length) set to a telling value
        kind = "encryption-info-field";
        static const std::uint32_t values[] = {
            0,   1,   2,   3,   15,     16,     17,     20,      39,         40,          41,         127,
            128, 129, 255, 256, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
        std::uint32_t v = values[below(rng, std::size(values))];
        if (below(rng, 4) == 0)
            v = static_cast<std::uint32_t>(source.pageSize + below(rng, 3)) - 1;
        const std::size_t width = below(rng, 2) ? 4 : 2;
        const std::size_t at = source.infoBegin + 2 * below(rng, std::max<std::size_t>(1, (span - width) / 2));
        for (std::size_t i = 0; i < width; ++i)
            copy[at + i] = static_cast<unsigned char>(v >> (8 * i));
        break;
    }
    case 2: {  // the EncryptionInfo cut short: zeros from somewhere on
        kind = "encryption-info-cut";
        std::fill(copy.begin() + static_cast<std::ptrdiff_t>(source.infoBegin + 2 + below(rng, span - 2)),
                  copy.begin() + static_cast<std::ptrdiff_t>(source.infoEnd), 0);
        break;
    }
    default: {  // the encoding key: zero (the pages read as plain) or another one (wrong block keys)
        kind = "encoding-key";
        setEncodingKey(copy, below(rng, 3) == 0 ? 0 : static_cast<std::uint32_t>(rng()));
        break;
    }
    }
    return copy;
}

// One damaged copy of a source.
Bytes mutate(const Source& source, std::mt19937& rng, std::string& kind)
{
    if (source.infoEnd != 0 && below(rng, 3) == 0)
        return damageOffice(source, rng, kind);
    if (source.officeRc4Bits != 0 && below(rng, 2) == 0) {
        // Damage to the plain pages, then encrypted; if the damage leaves
        // nothing the writer can encrypt (a cut header, say), the damaged
        // plain file itself is read: the password must then fail with a reason.
        Bytes copy = damage(source.plain, rng, kind);
        kind += "-then-encrypted";
        if (!encryptOfficeRc4(copy, source))
            kind += "-failed";
        return copy;
    }
    return damage(source.bytes, rng, kind);
}

}  // namespace

int main(int argc, char** argv)
{
    int copies = 1000;
    unsigned seed = 20261213u;
    double seconds = 2.0;
    std::vector<Source> sources;
    std::uint32_t officeRc4Bits = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--copies" && i + 1 < argc)
            copies = std::atoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--office-rc4" && i + 1 < argc)
            officeRc4Bits = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else {
            const auto eq = a.find('=');
            Source& source = sources.emplace_back();
            source.path = a.substr(0, eq);
            source.password = eq == std::string::npos ? "" : a.substr(eq + 1);
            source.officeRc4Bits = std::exchange(officeRc4Bits, 0);
        }
    }
    if (sources.empty() || copies < 1) {
        std::cerr << "usage: porutomu-damaged-campaign [--copies N] [--seed S] [--seconds T] [--office-rc4 KEYBITS] "
                     "FILE[=PASSWORD]...\n";
        return 2;
    }

    std::string tmpl = (fs::temp_directory_path() / "porutomu-campaign-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const auto bound = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::mt19937 rng(seed);
    std::map<Outcome, int> counts;
    std::map<std::string, int> refusedBy;
    // Office-encrypted sources: per kind of damage, how the copies ended.
    std::map<std::string, std::map<std::string, int>> officeKinds;
    double slowest = 0;
    int failures = 0;

    const fs::path dir = tmpl;
    for (auto& source : sources) {
        source.bytes = readAll(source.path);
        if (source.bytes.size() < 4096) {
            std::cerr << "campaign: cannot read " << source.path << "\n";
            fs::remove_all(dir);
            return 2;
        }
        if (source.officeRc4Bits != 0) {
            source.plain = source.bytes;
            if (!encryptOfficeRc4(source.bytes, source)) {
                std::cerr << "campaign: cannot make an RC4 CryptoAPI copy of " << source.path << "\n";
                fs::remove_all(dir);
                return 2;
            }
        }
        locateEncryptionInfo(source);
        // The unchanged file must read (or, for a format we refuse, be refused),
        // else its password is wrong and the campaign would prove little.
        const fs::path original = dir / "original.accdb";
        if (!writeAll(original, source.bytes)) {
            std::cerr << "campaign: cannot write " << original << "\n";
            fs::remove_all(dir);
            return 2;
        }
        int detail = 0;
        const Outcome o = runChild(original, source.password, bound * 10, detail);
        if (o != Outcome::Read &&
            !(o == Outcome::Refused && detail == kRefused + static_cast<int>(ErrorCode::Unsupported))) {
            std::cerr << "campaign: the original " << source.path << (source.officeRc4Bits ? " (RC4 CryptoAPI)" : "")
                      << " does not read (" << detail << ")\n";
            fs::remove_all(dir);
            return 2;
        }
    }

    static const char* const kCodeNames[] = {"NotFound", "Io",       "NotJet", "Unsupported", "WrongPassword",
                                             "Damaged",  "Encoding", "Syntax", "Semantic",    "State"};
    for (int i = 0; i < copies; ++i) {
        const Source& source = sources[static_cast<std::size_t>(i) % sources.size()];
        std::string kind;
        const Bytes copy = mutate(source, rng, kind);
        const fs::path file = dir / "copy.mdb";
        if (!writeAll(file, copy)) {
            std::cerr << "campaign: cannot write " << file << "\n";
            return 2;
        }
        int detail = 0;
        const auto start = std::chrono::steady_clock::now();
        Outcome outcome = runChild(file, source.password, bound, detail);
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (outcome != Outcome::Hang && outcome != Outcome::Crash && readAll(file) != copy)
            outcome = Outcome::Changed;
        ++counts[outcome];
        const int code = detail - kRefused;
        const std::string ending = outcome == Outcome::Read ? "read"
            : outcome == Outcome::Refused                   ? (code >= 0 && code < 10 ? kCodeNames[code] : "?")
                                                            : "FAILED";
        if (source.infoEnd != 0)
            ++officeKinds[kind][ending];
        if (outcome == Outcome::Refused) {
            ++refusedBy[ending];
        } else if (outcome != Outcome::Read) {
            ++failures;
            const fs::path keep = dir / ("failure-" + std::to_string(i) + ".mdb");
            fs::copy_file(file, keep, fs::copy_options::overwrite_existing);
            std::cerr << "campaign: copy " << i << " of " << source.path.filename().string()
                      << (source.officeRc4Bits ? " as RC4 CryptoAPI" : "") << " (" << kind << "): "
                      << (outcome == Outcome::Crash         ? "crash "
                              : outcome == Outcome::Hang    ? "hang"
                              : outcome == Outcome::Changed ? "file changed"
                                                            : "error without a reason ")
                      << (outcome == Outcome::Crash ? std::to_string(detail) : "") << ", kept as " << keep << "\n";
        }
    }

    std::cout << "copies:              " << copies << " of " << sources.size() << " files (seed " << seed << ")\n"
              << "read fully:          " << counts[Outcome::Read] << "\n"
              << "refused with reason: " << counts[Outcome::Refused];
    const char* sep = " (";
    for (const auto& [name, n] : refusedBy) {
        std::cout << sep << name << " " << n;
        sep = ", ";
    }
    std::cout << (refusedBy.empty() ? "" : ")") << "\n"
              << "no reason:           " << counts[Outcome::NoReason] << "\n"
              << "crashed:             " << counts[Outcome::Crash] << "\n"
              << "over " << seconds << " s:            " << counts[Outcome::Hang] << "\n"
              << "file changed:        " << counts[Outcome::Changed] << "\n"
              << "slowest copy:        " << slowest << " s\n";
    if (!officeKinds.empty())
        std::cout << "Office-encrypted sources, by damage:\n";
    for (const auto& [kind, endings] : officeKinds) {
        std::cout << "  " << kind << ":";
        for (const auto& [ending, n] : endings)
            std::cout << " " << ending << " " << n;
        std::cout << "\n";
    }
    if (failures == 0) {
        fs::remove_all(dir);
        return 0;
    }
    std::cout << "failing copies kept in " << dir << "\n";
    return 1;
}
