// Access 2007-and-later fixtures made from the real files: a column retyped
// or marked in place, for the types and columns no public test file holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "data/jet/bytes.h"
#include "data/jet/database.h"
#include "tests/data/jet/test_files.h"

namespace porutomu::test {

// The 2016 file with the type byte of its Large Number column `Numeric`
// changed to `typeCode`, written to `path`.
inline void writeRetyped(const std::string& path, std::uint8_t typeCode)
{
    const auto original = testData("real/mdbreader-V2016-bigint.accdb");
    auto db = data::jet::JetDatabase::open(original.string(), "");
    ASSERT_TRUE(db) << db.error().reason;
    auto def = (*db)->tableDefinition("Table");
    ASSERT_TRUE(def) << def.error().reason;
    auto bytes = readAll(original);
    const std::size_t page = std::size_t{(*def)->page} * data::jet::kJet4.pageSize;
    const std::size_t realIndexes = data::jet::u32le(bytes.data() + page + data::jet::kJet4.tdefNumRealIndexes);
    const std::size_t first = page + data::jet::kJet4.tdefColumnsStart + realIndexes * data::jet::kJet4.realIndexSlot;
    int found = 0;
    for (std::size_t i = 0; i < (*def)->columns.size(); ++i) {
        std::uint8_t& type = bytes[first + i * data::jet::kJet4.columnDescriptorSize + data::jet::kJet4.colType];
        if (type == data::jet::kTypeLargeNumber) {
            type = typeCode;
            ++found;
        }
    }
    ASSERT_EQ(found, 1);
    writeAll(path, bytes);
}

// A copy of the Jet 4 or ACE file `source` with the extra flags byte of
// column `column` of `table` or-ed with `bits`, written to `path`. Only the
// column's descriptor changes; its rows stay as they are.
inline void writeWithExtraFlags(const std::string& path, const std::string& source, const std::string& table,
                                const std::string& column, std::uint8_t bits)
{
    namespace jet = data::jet;
    auto db = jet::JetDatabase::open(source, "");
    ASSERT_TRUE(db) << db.error().reason;
    auto def = (*db)->tableDefinition(table);
    ASSERT_TRUE(def) << def.error().reason;
    const auto named = std::find_if((*def)->columns.begin(), (*def)->columns.end(),
                                    [&](const jet::JetColumn& c) { return c.name == column; });
    ASSERT_NE(named, (*def)->columns.end()) << column;
    auto bytes = readAll(source);
    const std::size_t page = std::size_t{(*def)->page} * jet::kJet4.pageSize;
    const std::size_t realIndexes = jet::u32le(bytes.data() + page + jet::kJet4.tdefNumRealIndexes);
    const std::size_t first = page + jet::kJet4.tdefColumnsStart + realIndexes * jet::kJet4.realIndexSlot;
    ASSERT_LE(first + (*def)->columns.size() * jet::kJet4.columnDescriptorSize, page + jet::kJet4.pageSize);
    // Descriptors are stored in their own order; the column number tells them apart.
    int found = 0;
    for (std::size_t i = 0; i < (*def)->columns.size(); ++i) {
        std::uint8_t* d = bytes.data() + first + i * jet::kJet4.columnDescriptorSize;
        if (jet::u16le(d + jet::kJet4.colNumber) == named->number) {
            d[jet::kJet4.colExtFlags] |= bits;
            ++found;
        }
    }
    ASSERT_EQ(found, 1);
    writeAll(path, bytes);
}

}  // namespace porutomu::test
