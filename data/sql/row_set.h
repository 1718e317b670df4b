// Rows held in memory compactly: every row is one run of tagged bytes in a
// shared buffer, so a row costs about the size of its data, not a vector of
// Values. Read-only once built; values are decoded on access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/value.h"

namespace porutomu::data::sql {

class RowSet {
public:
    explicit RowSet(std::size_t columnCount = 0) : m_columnCount(columnCount) {}

    std::size_t columnCount() const { return m_columnCount; }
    std::size_t size() const { return m_offsets.size(); }
    bool empty() const { return m_offsets.empty(); }

    // `row` holds columnCount() values.
    void append(const std::vector<Value>& row);

    // The whole row, into `out` (resized to columnCount()).
    void row(std::size_t index, std::vector<Value>& out) const;
    Value value(std::size_t index, std::size_t column) const;

    // Bytes of row data held (without the per-row offsets).
    std::size_t dataBytes() const { return m_data.size(); }

private:
    const char* skip(const char* p) const;
    Value decode(const char*& p) const;

    std::size_t m_columnCount;
    std::string m_data;
    std::vector<std::uint64_t> m_offsets;  // start of each row in m_data
};

}  // namespace porutomu::data::sql
