// What a prepared query is made of, shared by its binding, planning,
// evaluation and running (query.h is the interface).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/sql/ast.h"
#include "data/sql/like.h"
#include "data/sql/query.h"
#include "data/table_source.h"

namespace porutomu::data::sql {

inline constexpr std::size_t kMaxTables = 16;

enum class Tri : std::uint8_t { False, True, Unknown };

// An expression with its names looked up.
struct Bound {
    Expr::Kind kind = Expr::Kind::Literal;
    CompareOp op = CompareOp::Equal;
    bool negated = false;
    std::size_t position = 1;
    std::size_t table = 0;  // Column
    std::size_t column = 0;
    ValueType type = ValueType::Null;  // what it yields, Null when unknown
    Value literal;
    std::shared_ptr<const LikePattern> pattern;  // a LIKE with a literal pattern
    std::vector<Bound> args;
    std::uint32_t tables = 0;    // bit per table it reads
    bool boundsInOrder = false;  // Between: literal bounds, already low then high

    bool isCondition() const { return kind != Expr::Kind::Literal && kind != Expr::Kind::Column; }
};

struct TableInfo {
    std::string name;  // as the database spells it
    std::vector<ColumnInfo> columns;
};

// A hash join: rows of this table are found by `column`, equal to the
// value of `outerColumn` of the earlier table `outerTable`.
struct HashKey {
    std::size_t column = 0;
    std::size_t outerTable = 0;
    std::size_t outerColumn = 0;
    bool text = false;  // text keys, else exact numbers
};

struct OutputRef {
    std::size_t table = 0;
    std::size_t column = 0;
};

struct QueryPlan {
    const TableSource* source = nullptr;
    std::vector<TableInfo> tables;
    std::vector<ResultColumn> columns;
    std::vector<OutputRef> outputs;
    bool identity = false;                       // one table, every field in order: rows pass through
    std::vector<std::vector<Bound>> filters;     // per table: conditions on that table alone
    std::vector<std::vector<Bound>> levelConds;  // per table: conditions that need it and earlier ones
    std::vector<std::optional<HashKey>> hashKeys;
};

}  // namespace porutomu::data::sql
