// Support for the writer's tests: running the independent readers
// (mdbtools' mdb-export, npm mdb-reader) the way these tests compare with
// them, and reading a file back with our own reader.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/value.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace porutomu::testsupport {

// An independent reader that is missing fails the test in CI and skips it elsewhere.
#define REQUIRE_ORACLE(available, why)                                                                                 \
    do {                                                                                                               \
        if (!(available)) {                                                                                            \
            if (::porutomu::test::underCi())                                                                           \
                FAIL() << "oracle missing in CI: " << (why);                                                           \
            else                                                                                                       \
                GTEST_SKIP() << "oracle missing: " << (why);                                                           \
        }                                                                                                              \
    } while (0)

// Support from tests/support, under the names used here.
using test::haveProgram;
using test::runProcess;
using test::TempDir;

// Every row of `table`, read by our reader; fails the test on an error.
std::vector<std::vector<data::Value>> readTable(const std::string& path, std::string_view password,
                                                std::string_view table);
std::vector<std::string> readTableNames(const std::string& path, std::string_view password);

// mdb-export of a table (header row first), with MDB_JET3_CHARSET=CP932,
// ISO dates and hex binary. Empty when mdb-export fails.
std::vector<std::vector<std::string>> mdbExport(const std::string& path, std::string_view table, int* exitCode);
// A value as mdb-export prints it: text and binary unquoted, NULL and "" both empty.
std::string asMdbExport(const data::Value& v);

// npm mdb-reader 3.2.0, installed into the build folder on first use.
// Returns false with a reason when node or the registry is out of reach.
bool ensureMdbReader(std::string& why);

struct MdbReaderTable {
    std::string name;
    long rowCount = -1;  // as the definition records it
    std::vector<std::string> columnNames;
    std::vector<std::vector<std::string>> rows;  // encoded values, see mdbreader_dump.mjs
    bool operator==(const MdbReaderTable&) const = default;
};
// Every table of the file as mdb-reader reads it (given `password` when it
// is not empty); fails the test on an error.
std::vector<MdbReaderTable> mdbReaderDump(const std::string& path, const std::string& password = {});
// A value encoded the way mdbreader_dump.mjs encodes mdb-reader's, for the
// types it reads without code page trouble; text gives "t:" + its hex UTF-8.
std::string asMdbReader(const data::Value& v);
// What mdb-reader makes of Jet 3 text: the code page 932 bytes read as 1252.
std::string asCp1252Misread(std::string_view utf8);

}  // namespace porutomu::testsupport
