// Office RC4 CryptoAPI copies of the plain Access 2007+ test files, made by
// the test-file writer and read by npm mdb-reader, an independent reader
// that decrypts them. Given the password, mdb-reader reads from each copy
// what it reads from the plain file, and so does our reader, and the two
// read the same values. No real file in this form is at hand: this is what
// holds our reading (and the writer) to the format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "data/jet/database.h"
#include "data/jet/header.h"
#include "tests/data/jet/test_files.h"
#include "tests/tools/oracles.h"
#include "tools/jetwriter/encrypt.h"

namespace porutomu::testsupport {
namespace {

namespace fs = std::filesystem;
using data::Value;
using data::ValueType;

std::vector<fs::path> plainAccdbFiles()
{
    std::vector<fs::path> files;
    for (const auto& file : test::databaseFiles()) {
        if (file.extension() != ".accdb")
            continue;
        auto header = data::jet::parseHeader(test::readAll(file));
        if (header && header->pageKey == 0)
            files.push_back(file);
    }
    return files;
}

struct OurTable {
    std::string name;
    std::vector<std::vector<Value>> rows;
    bool operator==(const OurTable&) const = default;
};

std::vector<OurTable> ourReading(const std::string& path, std::string_view password)
{
    std::vector<OurTable> tables;
    for (const auto& name : readTableNames(path, password))
        tables.push_back({name, readTable(path, password, name)});
    return tables;
}

// mdb-reader's value for one cell against ours; floating numbers as numbers.
::testing::AssertionResult sameValue(const std::string& theirs, const Value& ours)
{
    const bool floating = ours.type() == ValueType::Single || ours.type() == ValueType::Double;
    if (floating && theirs.rfind("n:", 0) == 0 && std::strtod(theirs.c_str() + 2, nullptr) == ours.asDouble())
        return ::testing::AssertionSuccess();
    const std::string want = ours.type() == ValueType::BigInt ? "n:" + std::to_string(ours.asInt()) : asMdbReader(ours);
    if (theirs == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << theirs << " is not " << want << " (" << data::describe(ours) << ")";
}

std::string copyOf(const fs::path& plain, const tools::jetwriter::OfficeRc4Options& options, const TempDir& dir)
{
    auto bytes = test::readAll(plain);
    const data::Status st = tools::jetwriter::encryptFileImageOfficeRc4(bytes, options);
    EXPECT_TRUE(st) << st.error().reason;
    const std::string path = dir.file("rc4-" + std::to_string(options.keyBits) + "-" + plain.filename().string());
    test::writeAll(path, bytes);
    return path;
}

}  // namespace

TEST(OfficeRc4Oracle, MdbReaderAndOurReaderReadTheCopiesAsThePlainFiles)
{
    std::string why;
    REQUIRE_ORACLE(ensureMdbReader(why), why);
    const auto files = plainAccdbFiles();
    ASSERT_GE(files.size(), 3u);
    TempDir dir;
    int copies = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto theirsPlain = mdbReaderDump(file.string());
        const auto oursPlain = ourReading(file.string(), "");
        ASSERT_FALSE(oursPlain.empty());
        // Ours against theirs on the plain file: names, counts, every value.
        ASSERT_EQ(theirsPlain.size(), oursPlain.size());
        std::size_t values = 0;
        for (std::size_t t = 0; t < oursPlain.size(); ++t) {
            SCOPED_TRACE(oursPlain[t].name);
            EXPECT_EQ(theirsPlain[t].name, oursPlain[t].name);
            ASSERT_EQ(theirsPlain[t].rows.size(), oursPlain[t].rows.size());
            for (std::size_t r = 0; r < oursPlain[t].rows.size(); ++r) {
                ASSERT_EQ(theirsPlain[t].rows[r].size(), oursPlain[t].rows[r].size());
                for (std::size_t c = 0; c < oursPlain[t].rows[r].size(); ++c, ++values)
                    EXPECT_TRUE(sameValue(theirsPlain[t].rows[r][c], oursPlain[t].rows[r][c]))
                        << "row " << r << " column " << c;
            }
        }
        EXPECT_GT(values, 0u);

        // Key sizes mdb-reader derives as the format does, and a password
        // beyond ASCII. Not 40 bits: mdb-reader 3.2.0 leaves a 40-bit key
        // at 5 bytes where the format pads it to 16, and so refuses every
        // password; office_crypto_test.cpp checks those keys against
        // known answers instead.
        for (const auto& [keyBits, password] : {std::pair<std::uint32_t, std::string>{128, "password"},
                                                std::pair<std::uint32_t, std::string>{56, "ぱすワード 2007"}}) {
            SCOPED_TRACE(std::to_string(keyBits) + " bits");
            const std::string copy = copyOf(file, {.password = password, .keyBits = keyBits}, dir);
            ASSERT_NE(test::readAll(copy), test::readAll(file));
            const auto theirsCopy = mdbReaderDump(copy, password);
            EXPECT_TRUE(theirsCopy == theirsPlain) << "mdb-reader reads the copy otherwise";
            EXPECT_EQ(ourReading(copy, password), oursPlain) << "our reader reads the copy otherwise";
            ++copies;
        }
    }
    EXPECT_EQ(copies, 2 * static_cast<int>(files.size()));
}

// mdb-reader refuses a wrong password to the copy, as our reader does.
TEST(OfficeRc4Oracle, BothRefuseAWrongPassword)
{
    std::string why;
    REQUIRE_ORACLE(ensureMdbReader(why), why);
    TempDir dir;
    const std::string copy = copyOf(test::testData("real/mdbreader-V2010-test.accdb"), {.password = "password"}, dir);
    const std::string script = std::string(PORUTOMU_BINARY_DIR) + "/oracle/mdbreader_dump.mjs";
    const auto theirs = runProcess({"node", script, copy, "Password"});
    EXPECT_NE(theirs.exitCode, 0);
    EXPECT_NE(theirs.err.find("password"), std::string::npos) << theirs.err;
    auto ours = data::jet::JetDatabase::open(copy, "Password");
    ASSERT_FALSE(ours);
    EXPECT_EQ(ours.error().code, data::ErrorCode::WrongPassword);
}

}  // namespace porutomu::testsupport
