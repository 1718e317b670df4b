// Small hand-damaged Jet 3 files: a table whose memo is a chain of three
// long-value rows, patched the ways a hostile or broken file can be.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/value.h"
#include "tests/data/jet/test_files.h"
#include "tools/jetwriter/jet_writer.h"

namespace porutomu::test {

enum class MemoDamage {
    None,
    ChainLoops,        // the second row points at itself
    ChainEndsEarly,    // the second row ends the chain before the length is reached
    ChainRunsOn,       // the last row points on after the declared length
    ChainHoldsMore,    // the declared length is shorter than the rows
    LengthBeyondFile,  // the declared length is more than the file holds
    DataPageDisowned,  // the table's data page names another table as its owner
    ChainShared,       // row 2's memo is a second reference to row 1's chain
};

inline constexpr std::size_t kChunk = 2028;  // the writer's chain row payload
inline constexpr std::uint32_t kMemoLength = 2 * kChunk + 1001;
inline constexpr int kFixtureRows = 5;
// Row 2's own chained memo, before ChainShared points it at row 1's chain.
inline constexpr std::uint32_t kSecondMemoLength = 2 * kChunk + 7;

// The memo of row 1: three chunks, each starting with its own marker.
inline std::string chainedMemo()
{
    std::string s;
    for (int k = 1; k <= 3; ++k) {
        std::string chunk = "<CHUNK" + std::to_string(k) + ">";
        const std::size_t size = k < 3 ? kChunk : kMemoLength - 2 * kChunk;
        while (chunk.size() < size)
            chunk += static_cast<char>('a' + chunk.size() % 26);
        s += chunk.substr(0, size);
    }
    return s;
}

namespace fixture_detail {

inline std::size_t find(const std::vector<unsigned char>& bytes, const std::string& what)
{
    const std::vector<unsigned char> needle(what.begin(), what.end());
    auto it = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    EXPECT_NE(it, bytes.end()) << ::testing::PrintToString(what);
    if (it == bytes.end())
        return 0;
    EXPECT_EQ(std::search(it + 1, bytes.end(), needle.begin(), needle.end()), bytes.end())
        << ::testing::PrintToString(what) << " twice";
    return static_cast<std::size_t>(it - bytes.begin());
}

inline std::string le32(std::uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

inline void put32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

inline std::uint32_t get32(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
        static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace fixture_detail

// Writes table "Notes" (ID, Body) with kFixtureRows rows, row 1 holding the
// chained memo, to `path` with `damage` applied. No password.
inline void writeDamagedNotes(const std::filesystem::path& path, MemoDamage damage)
{
    using namespace tools::jetwriter;
    using data::Value;
    namespace d = fixture_detail;
    {
        auto w = JetWriter::create();
        ASSERT_TRUE(w.ok());
        auto t = (*w)->addTable("Notes", {{"ID", ColumnType::Long}, {"Body", ColumnType::Memo}});
        ASSERT_TRUE(t.ok());
        for (int id = 1; id <= kFixtureRows; ++id) {
            std::string body = id == 1 ? chainedMemo() : "short note";
            if (id == 2 && damage == MemoDamage::ChainShared)
                body.assign(kSecondMemoLength, 'z');
            ASSERT_TRUE((*w)->addRow(*t, {Value::longInt(id), Value::text(body)}).ok());
        }
        ASSERT_TRUE((*w)->write(path.string(), "", Overwrite::Replace).ok());
    }
    auto bytes = readAll(path);
    // Each chain row is [pointer to the next row][chunk].
    const std::size_t row1 = d::find(bytes, "<CHUNK1>") - 4;
    const std::size_t row2 = d::find(bytes, "<CHUNK2>") - 4;
    const std::size_t row3 = d::find(bytes, "<CHUNK3>") - 4;
    const std::uint32_t row2Pointer = d::get32(bytes, row1);
    // The memo's header in the table row: the length (storage kind 0, a chain), then the first row.
    const std::size_t header = d::find(bytes, d::le32(kMemoLength));
    switch (damage) {
    case MemoDamage::None: break;
    case MemoDamage::ChainLoops: d::put32(bytes, row2, row2Pointer); break;
    case MemoDamage::ChainEndsEarly: d::put32(bytes, row2, 0); break;
    case MemoDamage::ChainRunsOn: d::put32(bytes, row3, row2Pointer); break;
    case MemoDamage::ChainHoldsMore: d::put32(bytes, header, kMemoLength - 500); break;
    case MemoDamage::LengthBeyondFile: d::put32(bytes, header, 0x00FFFFFF); break;
    case MemoDamage::DataPageDisowned: {
        // The table row holds the memo header; its page is the table's data page.
        constexpr std::size_t kPage = 2048;
        const std::size_t page = header / kPage * kPage;
        ASSERT_EQ(bytes[page], 0x01);
        d::put32(bytes, page + 4, d::get32(bytes, page + 4) + 1);
        break;
    }
    case MemoDamage::ChainShared: {
        // The whole 12-byte reference: length, first chain row, unused.
        const std::size_t second = d::find(bytes, d::le32(kSecondMemoLength));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(header), 12,
                    bytes.begin() + static_cast<std::ptrdiff_t>(second));
        break;
    }
    }
    writeAll(path, bytes);
}

}  // namespace porutomu::test
