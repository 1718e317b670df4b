/*
 * Checks parseShape and isShapeText. A hierarchical command taken from the data-environment
 * definition splits into parent and child commands, their aliases, the child's name and the
 * relations between them. A brace inside a quoted string or a bracketed name does not end a
 * command. Text that breaks the form fails with a Syntax error whose reason names a character
 * position.
 */
#include <gtest/gtest.h>

#include "data/environment/definition.h"
#include "data/sql/shape.h"

namespace porutomu::data::sql {
namespace {

TEST(Shape, ReadsTheHierarchicalCommandOfTheDataEnvironment)
{
    // commandNamed returns a pointer that the test checks for null, so the assertion comes before
    // any dereference.
    const auto* command = environment::dataEnvironment1Definition().commandNamed("音楽コレクション（収録曲用）");
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(isShapeText(command->text));
    auto shape = parseShape(command->text);
    ASSERT_TRUE(shape) << shape.error().reason;
    EXPECT_EQ(shape->parentCommand, "SELECT * FROM 音楽コレクション");
    // The parent alias is the command's own name, not the table named in its SELECT.
    EXPECT_EQ(shape->parentAlias, "音楽コレクション（収録曲用）");
    EXPECT_EQ(shape->childCommand, "SELECT * FROM 収録曲");
    EXPECT_EQ(shape->childAlias, "収録曲");
    EXPECT_EQ(shape->childName, "収録曲");
    ASSERT_EQ(shape->relations.size(), 1u);
    EXPECT_EQ(shape->relations[0].parentField, "アルバムID");
    EXPECT_EQ(shape->relations[0].childField, "アルバムID");
}

TEST(Shape, ReadsOtherRelationsAndNames)
{
    // The quoted '}' and the bracketed B} must not close their braces. The second relation unwraps
    // a bracketed name containing a space and a quoted name. Lower-case keywords are accepted.
    auto shape = parseShape("shape {SELECT * FROM A WHERE n = '}'} append ({SELECT * FROM [B}]} RELATE x TO y, "
                            "[p q] TO 'r') AS kids");
    ASSERT_TRUE(shape) << shape.error().reason;
    EXPECT_EQ(shape->parentCommand, "SELECT * FROM A WHERE n = '}'");
    EXPECT_EQ(shape->childCommand, "SELECT * FROM [B}]");
    EXPECT_EQ(shape->childName, "kids");
    ASSERT_EQ(shape->relations.size(), 2u);
    EXPECT_EQ(shape->relations[1].parentField, "p q");
    EXPECT_EQ(shape->relations[1].childField, "r");
}

TEST(Shape, RejectsTextOutsideTheForm)
{
    // Each text misses one part of the form: no SHAPE, an unclosed brace, a child outside
    // parentheses, RELATE without TO, a missing parenthesis or child name, or text left after the
    // end.
    const char* bad[] = {
        "SELECT * FROM t",
        "SHAPE {SELECT * FROM a",
        "SHAPE {a} APPEND {b} RELATE x TO y",
        "SHAPE {a} APPEND ({b} RELATE x) AS c",
        "SHAPE {a} APPEND ({b} RELATE x TO y AS c",
        "SHAPE {a} APPEND ({b} RELATE x TO y)",  // the child has no name
        "SHAPE {a} APPEND ({b} AS c RELATE x TO y) AS d extra",
    };
    for (const char* text : bad) {
        auto shape = parseShape(text);
        ASSERT_FALSE(shape) << text;
        EXPECT_EQ(shape.error().code, ErrorCode::Syntax);
        EXPECT_EQ(shape.error().reason.rfind("character ", 0), 0u) << shape.error().reason;
    }
    // SHAPE must stand as a whole word; it may follow leading spaces and be in any case.
    EXPECT_FALSE(isShapeText("SHAPELY"));
    EXPECT_TRUE(isShapeText("  shape{x}"));
}

}  // namespace
}  // namespace porutomu::data::sql
