// SHAPE texts of the data-shape layer, read far enough to know the parent
// command, the child command, the child's name and the RELATE fields:
//
//   SHAPE {parent} [AS name] APPEND ({child} [AS name]
//         RELATE 'parentField' TO 'childField' [, ...]) [AS childName]
//
// They are never run here; the data environment uses the description to
// group rows of a flat join into parents and children.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/error.h"

namespace porutomu::data::sql {

struct ShapeRelation {
    std::string parentField;
    std::string childField;
};

struct ShapeDefinition {
    std::string parentCommand;  // the text inside the first braces
    std::string parentAlias;    // empty when there is no AS
    std::string childCommand;
    std::string childAlias;
    std::string childName;  // the name of the child member: the last AS, else the child alias
    std::vector<ShapeRelation> relations;
};

// True when the text, after blanks, starts with the word SHAPE (any case).
bool isShapeText(std::string_view text);

// Errors (Syntax, "character N:"): anything outside the form above.
Result<ShapeDefinition> parseShape(std::string_view text);

}  // namespace porutomu::data::sql
