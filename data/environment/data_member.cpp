/*
 * DataMember is a view over shared RecordsetRows: a Level chooses which recordset columns are its
 * fields and under which names, and an index list chooses which rows, so flat and grouped members
 * read the same storage without copying it. flat takes every column by its column name and every
 * row in order. grouped builds a parent level and a child level from the columns' source tables,
 * keys each row by its parent RELATE values, and gives each distinct parent a child member of the
 * related rows, all built at once. value() maps a member row and field through both indirections
 * to a recordset cell.
 */
#include "data/environment/data_member.h"

#include <map>

#include "data/ascii.h"
#include "data/sql/compare.h"
#include "data/sql/parser.h"

namespace porutomu::data::environment {
namespace {

// The one table a command such as "SELECT * FROM t" reads.
Result<std::string> tableOf(const std::string& command)
{
    // The SHAPE's inner command is parsed only to learn its table; a command reading several
    // tables, or none, is rejected.
    auto st = sql::parseStatement(command);
    if (!st)
        return st.error();
    if (st->tables.size() != 1)
        return makeError(ErrorCode::Semantic, "the SHAPE command \"" + command + "\" does not read one table");
    return st->tables[0].name;
}

// A key under which equal values of one field meet; every value of a field
// has the field's type, so type and bytes suffice.
std::string keyOf(const Value& v)
{
    // The type byte comes first, so equal text of different types never meets; a value of the Long
    // type 5 gives its type byte, "5", then a NUL that closes this value's part of a compound key.
    std::string k(1, static_cast<char>(v.type()));
    if (v.isIntegral() || v.type() == ValueType::Currency)
        k += std::to_string(v.asInt());
    else if (v.type() == ValueType::Single || v.type() == ValueType::Double || v.type() == ValueType::DateTime)
        k += shortestDouble(v.asDouble());
    else
        k += v.bytes();
    k.push_back('\0');
    return k;
}

}  // namespace

DataMember DataMember::flat(std::shared_ptr<const RecordsetRows> rows)
{
    DataMember m;
    auto level = std::make_shared<Level>();
    // Flat members name fields by the column name; grouped levels use the column's own field name.
    for (std::size_t c = 0; c < rows->columns.size(); ++c) {
        level->names.push_back(rows->columns[c].name);
        level->columns.push_back(c);
    }
    // Identity order 0..n-1, narrowed to 32-bit positions.
    auto indexes = std::make_shared<Indexes>(rows->rows.size());
    for (std::size_t i = 0; i < indexes->size(); ++i)
        (*indexes)[i] = static_cast<std::uint32_t>(i);
    m.m_data = std::move(rows);
    m.m_level = std::move(level);
    m.m_rows = std::move(indexes);
    return m;
}

Result<DataMember> DataMember::grouped(std::shared_ptr<const RecordsetRows> rows, const sql::ShapeDefinition& shape)
{
    auto parentTable = tableOf(shape.parentCommand);
    if (!parentTable)
        return parentTable.error();
    auto childTable = tableOf(shape.childCommand);
    if (!childTable)
        return childTable.error();

    // Each level takes the fields that come from its table, by their own names.
    auto levelOf = [&](const std::string& table) {
        auto level = std::make_shared<Level>();
        for (std::size_t c = 0; c < rows->columns.size(); ++c)
            if (equalsIgnoreAsciiCase(rows->columns[c].table, table)) {
                level->names.push_back(rows->columns[c].field);
                level->columns.push_back(c);
            }
        return level;
    };
    auto parentLevel = levelOf(*parentTable);
    auto childLevel = levelOf(*childTable);
    if (parentLevel->names.empty())
        return makeError(ErrorCode::Semantic, "the rows hold no field of " + *parentTable);
    if (childLevel->names.empty())
        return makeError(ErrorCode::Semantic, "the rows hold no field of " + *childTable);

    // A scratch member with no rows, used only to reuse fieldIndex's exact-then-case-insensitive
    // lookup on each level.
    DataMember probe;
    std::vector<std::size_t> parentKeys, childKeys;  // recordset columns of the RELATE fields
    for (const auto& rel : shape.relations) {
        probe.m_level = parentLevel;
        auto p = probe.fieldIndex(rel.parentField);
        probe.m_level = childLevel;
        auto c = probe.fieldIndex(rel.childField);
        if (!p)
            return makeError(ErrorCode::Semantic, *parentTable + " has no field " + rel.parentField);
        if (!c)
            return makeError(ErrorCode::Semantic, *childTable + " has no field " + rel.childField);
        // Stored as recordset column numbers so the loop below indexes the row directly.
        parentKeys.push_back(parentLevel->columns[*p]);
        childKeys.push_back(childLevel->columns[*c]);
    }

    auto parents = std::make_shared<Indexes>();
    std::vector<std::shared_ptr<Indexes>> children;
    // try_emplace inserts only on a key's first appearance, which keeps parents in order of first
    // appearance: parent key values 7, 7, 9 give parents at rows 0 and 2, with rows 0 and 1 as
    // candidates under the first.
    std::map<std::string, std::size_t> parentOfKey;
    std::vector<Value> row;
    for (std::size_t r = 0; r < rows->rows.size(); ++r) {
        rows->rows.row(r, row);
        std::string key;
        for (std::size_t k : parentKeys)
            key += keyOf(row[k]);
        auto [it, added] = parentOfKey.try_emplace(key, parents->size());
        if (added) {
            parents->push_back(static_cast<std::uint32_t>(r));
            children.push_back(std::make_shared<Indexes>());
        }
        // The row is a child of its parent only when the relation holds.
        bool related = true;
        // A comparison with no answer counts as unrelated, so a row can create its parent yet add
        // no child, and a parent may end with no children.
        for (std::size_t k = 0; k < parentKeys.size() && related; ++k) {
            auto c = sql::compareValues(row[childKeys[k]], row[parentKeys[k]]);
            related = c && *c == 0;
        }
        if (related)
            children[it->second]->push_back(static_cast<std::uint32_t>(r));
    }

    // kids[i] belongs to parents[i]; children() relies on this, taking the parent row as the
    // index.
    auto kids = std::make_shared<std::vector<DataMember>>();
    for (auto& c : children) {
        DataMember k;
        k.m_data = rows;
        k.m_level = childLevel;
        k.m_rows = std::move(c);
        kids->push_back(std::move(k));
    }
    DataMember m;
    m.m_data = std::move(rows);
    m.m_level = std::move(parentLevel);
    m.m_rows = std::move(parents);
    m.m_childName = shape.childName;
    m.m_children = std::move(kids);
    return m;
}

// Two passes so an exact match wins over an earlier case-insensitive one: with names "id" and
// "ID", looking up "ID" gives 1.
std::optional<std::size_t> DataMember::fieldIndex(std::string_view name) const
{
    const auto& names = m_level->names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return i;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equalsIgnoreAsciiCase(names[i], name))
            return i;
    return std::nullopt;
}

Value DataMember::value(std::size_t row, std::size_t field) const
{
    // Member row to recordset row through m_rows, field to column through the level; no bounds are
    // checked here.
    return m_data->rows.value((*m_rows)[row], m_level->columns[field]);
}

const DataMember* DataMember::children(std::size_t row, std::string_view childMember) const
{
    // Only the one child name matches, compared exactly; flat members have no children at all.
    if (!m_children || childMember != m_childName || row >= m_children->size())
        return nullptr;
    return &(*m_children)[row];
}

DataMember DataMember::child(std::size_t row) const
{
    if (const DataMember* c = children(row, m_childName))
        return *c;
    // The empty member still shares m_data, so it holds the same rows alive as its parent.
    DataMember none;  // no such child: no rows, no fields
    none.m_data = m_data;
    none.m_level = std::make_shared<Level>();
    none.m_rows = std::make_shared<Indexes>();
    return none;
}

}  // namespace porutomu::data::environment
