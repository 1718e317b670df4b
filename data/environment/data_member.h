// The rows a report reads by data member name: a flat list of rows, or, for
// a hierarchical command, parent rows each carrying a named child member.
// A data member shares the rows of the recordset run it was made from and
// stays valid, unchanged, when the recordset is closed or run again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/environment/recordset.h"
#include "data/sql/shape.h"

namespace porutomu::data::environment {

class DataMember {
public:
    // Every row and field of a recordset run, as they are.
    static DataMember flat(std::shared_ptr<const RecordsetRows> rows);

    // The rows of a flat join grouped as `shape` describes: one parent per
    // distinct value of the parent's RELATE fields, in order of first
    // appearance, with the parent table's fields; each with the child member
    // `shape.childName`: the rows whose child RELATE fields equal the
    // parent's, in row order, with the child table's fields.
    // Errors (Semantic): a parent or child command that is not one plain
    // table, rows without fields of either table, a RELATE field missing.
    static Result<DataMember> grouped(std::shared_ptr<const RecordsetRows> rows, const sql::ShapeDefinition& shape);

    const std::vector<std::string>& fieldNames() const { return m_level->names; }
    // Exact first, then ignoring ASCII case.
    std::optional<std::size_t> fieldIndex(std::string_view name) const;
    std::size_t rowCount() const { return m_rows->size(); }
    Value value(std::size_t row, std::size_t field) const;

    // Empty for a flat member.
    const std::string& childName() const { return m_childName; }
    // The child rows of parent `row` in the child member `childMember`, owned
    // by this member; nullptr when there is no such child member or row.
    const DataMember* children(std::size_t row, std::string_view childMember) const;
    // The same by value; without a child member, or past the last row, a
    // member with no fields and no rows.
    DataMember child(std::size_t row) const;

private:
    struct Level {
        std::vector<std::string> names;
        std::vector<std::size_t> columns;  // of each field, in the recordset rows
    };
    using Indexes = std::vector<std::uint32_t>;

    DataMember() = default;

    std::shared_ptr<const RecordsetRows> m_data;
    std::shared_ptr<const Level> m_level;
    std::shared_ptr<const Indexes> m_rows;  // recordset rows of this member, in order
    std::string m_childName;
    std::shared_ptr<const std::vector<DataMember>> m_children;  // one per row
};

}  // namespace porutomu::data::environment
