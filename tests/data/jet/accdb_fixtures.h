// Access 2007-and-later fixtures made from the real files: a column retyped
// in place, for the types no public test file holds.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace porutomu::test
