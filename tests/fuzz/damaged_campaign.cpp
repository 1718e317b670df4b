// The damaged-file campaign: mutated and truncated copies of real database
// files, each opened and read to the end in a child process of its own. Every
// copy must either read fully or fail with a reason, within the time bound;
// a crash, a hang, an empty reason or a changed copy is counted as a failure.
//
//   porutomu-damaged-campaign [--copies N] [--seed S] [--seconds T] FILE[=PASSWORD]...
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
#include <string>
#include <thread>
#include <vector>

#include "data/jet/database.h"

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
Bytes mutate(const Bytes& original, std::mt19937& rng, std::string& kind)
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

}  // namespace

int main(int argc, char** argv)
{
    int copies = 1000;
    unsigned seed = 20261213u;
    double seconds = 2.0;
    std::vector<std::pair<fs::path, std::string>> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--copies" && i + 1 < argc)
            copies = std::atoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (const auto eq = a.find('='); eq != std::string::npos)
            sources.emplace_back(a.substr(0, eq), a.substr(eq + 1));
        else
            sources.emplace_back(a, "");
    }
    if (sources.empty() || copies < 1) {
        std::cerr << "usage: porutomu-damaged-campaign [--copies N] [--seed S] [--seconds T] FILE[=PASSWORD]...\n";
        return 2;
    }

    std::string tmpl = (fs::temp_directory_path() / "porutomu-campaign-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = tmpl;
    const auto bound = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::mt19937 rng(seed);
    std::map<Outcome, int> counts;
    std::map<std::string, int> refusedBy;
    double slowest = 0;
    int failures = 0;

    std::vector<Bytes> originals;
    for (const auto& [path, password] : sources) {
        originals.push_back(readAll(path));
        if (originals.back().size() < 4096) {
            std::cerr << "campaign: cannot read " << path << "\n";
            return 2;
        }
        // The unchanged file must read (or, for a format we refuse, be refused),
        // else its password is wrong and the campaign would prove little.
        int detail = 0;
        const Outcome o = runChild(path, password, bound * 10, detail);
        if (o != Outcome::Read &&
            !(o == Outcome::Refused && detail == kRefused + static_cast<int>(ErrorCode::Unsupported))) {
            std::cerr << "campaign: the original " << path << " does not read (" << detail << ")\n";
            return 2;
        }
    }

    static const char* const kCodeNames[] = {"NotFound", "Io",       "NotJet", "Unsupported", "WrongPassword",
                                             "Damaged",  "Encoding", "Syntax", "Semantic",    "State"};
    for (int i = 0; i < copies; ++i) {
        const std::size_t s = static_cast<std::size_t>(i) % sources.size();
        std::string kind;
        const Bytes copy = mutate(originals[s], rng, kind);
        const fs::path file = dir / "copy.mdb";
        if (!writeAll(file, copy)) {
            std::cerr << "campaign: cannot write " << file << "\n";
            return 2;
        }
        int detail = 0;
        const auto start = std::chrono::steady_clock::now();
        Outcome outcome = runChild(file, sources[s].second, bound, detail);
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (outcome != Outcome::Hang && outcome != Outcome::Crash && readAll(file) != copy)
            outcome = Outcome::Changed;
        ++counts[outcome];
        if (outcome == Outcome::Refused) {
            const int code = detail - kRefused;
            ++refusedBy[code >= 0 && code < 10 ? kCodeNames[code] : "?"];
        } else if (outcome != Outcome::Read) {
            ++failures;
            const fs::path keep = dir / ("failure-" + std::to_string(i) + ".mdb");
            fs::copy_file(file, keep, fs::copy_options::overwrite_existing);
            std::cerr << "campaign: copy " << i << " of " << sources[s].first.filename().string() << " (" << kind
                      << "): "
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
    if (failures == 0) {
        fs::remove_all(dir);
        return 0;
    }
    std::cout << "failing copies kept in " << dir << "\n";
    return 1;
}
