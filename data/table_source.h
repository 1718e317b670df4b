// The read-only view of a database that everything above the file reader
// works against: the SQL engine, the data environment, the export tool.
// The Jet reader implements it; tests can implement it in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/value.h"

namespace porutomu::data {

struct ColumnInfo {
    std::string name;                  // exact, as stored
    ValueType type = ValueType::Null;  // the type every non-NULL value of the column has
};

// Streams the rows of one table in storage order.
class RowReader {
public:
    virtual ~RowReader() = default;
    // Fills `row` (one Value per column, in column order) and returns true,
    // returns false at the end, or an error when the file is damaged.
    virtual Result<bool> next(std::vector<Value>& row) = 0;

    // Like next(), but only the columns flagged in `columns` need be decoded;
    // the others are left NULL until completeRow() fills in the rest of the
    // same row. A filter thus pays for the fields it tests, and the whole row
    // only for rows that pass. `columns` must stay alive until completeRow()
    // or the next call. Readers that cannot do better decode it all.
    virtual Result<bool> nextPartial(std::vector<Value>& row, const std::vector<bool>& columns)
    {
        (void)columns;
        return next(row);
    }
    virtual Status completeRow(std::vector<Value>& row)
    {
        (void)row;
        return {};
    }
};

// Identifies the stored data at one moment: for a file, its device, inode,
// size and change times. A source that hands out equal stamps promises that
// a scan between them gives the same rows, so a caller may keep the rows of
// the last scan instead of reading them again.
struct DataStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const DataStamp&) const = default;
};

class TableSource {
public:
    virtual ~TableSource() = default;
    // User tables, exact names, in catalog order.
    virtual std::vector<std::string> tableNames() const = 0;
    // `table` is matched exactly first, then case-insensitively (ASCII), as Jet does.
    virtual Result<std::vector<ColumnInfo>> columns(std::string_view table) const = 0;
    virtual Result<std::unique_ptr<RowReader>> openRows(std::string_view table) const = 0;
    // The stamp of the data as it is now; none when the source cannot tell
    // a change (then every scan reads again).
    virtual std::optional<DataStamp> stamp() const { return std::nullopt; }
};

}  // namespace porutomu::data
