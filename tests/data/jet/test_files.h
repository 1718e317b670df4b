// Paths and small helpers shared by the reader tests.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace porutomu::test {

inline std::filesystem::path testData(const std::string& relative)
{
    return std::filesystem::path(PORUTOMU_TESTDATA) / relative;
}

// The real database files of the test data (tests/data/files: "real" from
// other programs, "independent" written by another writer), sorted.
inline std::vector<std::filesystem::path> databaseFiles()
{
    std::vector<std::filesystem::path> files;
    for (const char* sub : {"real", "independent"}) {
        const std::filesystem::path dir = std::filesystem::path(PORUTOMU_TESTDATA) / sub;
        if (!std::filesystem::is_directory(dir))
            continue;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const auto ext = e.path().extension().string();
            if (ext == ".mdb" || ext == ".accdb")
                files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The password of a test-data file; most have none.
inline std::string passwordFor(const std::filesystem::path& file)
{
    static const std::map<std::string, std::string> passwords = {
        {"mdbreader-V2000-with-password.mdb", "password"},
        {"mdbreader-office-agile-4.4.accdb", "password"},
        {"jet3-cp932-types.mdb", "ぱすワード"},
    };
    const auto it = passwords.find(file.filename().string());
    return it == passwords.end() ? std::string() : it->second;
}

inline std::vector<unsigned char> readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::filesystem::path& p, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A change made to a database file while a reader has it open; `apply`
// says whether it could be made.
struct FileChange {
    const char* name;
    std::function<bool()> apply;
};

// The changes every reader must notice, made on `path`: none (the read must
// end well), a new modification time alone, and the file rewritten in place
// with `other` bytes.
inline std::vector<FileChange> changesUnderAReader(const std::filesystem::path& path, std::vector<unsigned char> other)
{
    return {
        {"none", [] { return true; }},
        {"modification time",
         [path] {
             const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
             return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
         }},
        {"rewritten with other rows",
         [path, other = std::move(other)] {
             writeAll(path, other);
             return true;
         }},
    };
}

}  // namespace porutomu::test
