// Databases written for the writer's tests, with the rows each table must
// read back as. Each shows one family of cases.
#pragma once

#include <string>
#include <vector>

#include "data/value.h"
#include "tests/tools/oracles.h"

namespace porutomu::testsupport {

struct ExpectedTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<data::Value>> rows;
};

struct WrittenDb {
    std::string path;
    std::string password;
    // Empty when the content is not spelled out here (the sample databases):
    // then the independent readers are compared with ours.
    std::vector<ExpectedTable> tables;
};

using FixtureBuilder = WrittenDb (*)(const TempDir& dir);

// Every column type with extremes, NULLs, "" and extension characters.
WrittenDb writeAllTypes(const TempDir& dir);
// Rows whose variable data ends at every offset from 1 to 1900 bytes:
// every jump-table shape, a filler jump included.
WrittenDb writeJumpSweep(const TempDir& dir);
// Memo and OLE values around every storage boundary (inline, one
// long-value row, chains), and inline values pushed out of a full row.
WrittenDb writeLongValues(const TempDir& dir);
// Two tables written row by row in turn, large enough that their pages
// spread over more than a 1024-page window (reference usage maps).
WrittenDb writeSpreadTables(const TempDir& dir);
// Tables whose definitions fill one and two pages exactly, and one
// spread over several pages.
WrittenDb writeWideDefinitions(const TempDir& dir);
// The sample database, and one with 2000 generated rows per table.
WrittenDb writeSample(const TempDir& dir);
WrittenDb writeScaledSample(const TempDir& dir);
// Encrypted (every page but the header): the jump sweep without a password,
// the long values and spread tables with one, under keys of every shape,
// and the sample with porutomu-sampledb --encrypt's key.
WrittenDb writeEncryptedJumpSweep(const TempDir& dir);
WrittenDb writeEncryptedLongValues(const TempDir& dir);
WrittenDb writeEncryptedSpreadTables(const TempDir& dir);
WrittenDb writeEncryptedSample(const TempDir& dir);

}  // namespace porutomu::testsupport
