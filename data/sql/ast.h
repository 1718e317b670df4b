// The parsed form of a SELECT statement, before names are looked up.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "data/value.h"

namespace porutomu::data::sql {

enum class CompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct Expr {
    enum class Kind {
        Literal,  // literal
        Column,   // table (may be empty) and column
        Compare,  // args[0] op args[1]
        Between,  // args[0] [NOT] BETWEEN args[1] AND args[2]
        IsNull,   // args[0] IS [NOT] NULL
        Like,     // args[0] [NOT] LIKE args[1]
        And,      // every one of args (two or more)
        Or,       // any of args (two or more)
        Not,      // NOT args[0]
    };
    Kind kind = Kind::Literal;
    std::size_t position = 1;  // 1-based character where it starts
    Value literal;
    std::string table;
    std::string column;
    CompareOp op = CompareOp::Equal;
    bool negated = false;  // NOT BETWEEN, IS NOT NULL, NOT LIKE
    // Owned sub-expressions. And/Or are kept flat, so a long chain of
    // conditions does not make the tree deep.
    std::vector<std::unique_ptr<Expr>> args;
};

struct SelectItem {
    enum class Kind { AllColumns, TableColumns, Column };
    Kind kind = Kind::AllColumns;
    std::string table;   // TableColumns, and a qualified Column
    std::string column;  // Column
    std::size_t position = 1;
};

struct TableRef {
    std::string name;
    std::size_t position = 1;
};

struct Statement {
    std::vector<SelectItem> items;
    std::vector<TableRef> tables;
    std::unique_ptr<Expr> where;  // null without WHERE
};

}  // namespace porutomu::data::sql
