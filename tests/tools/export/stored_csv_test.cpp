// The dump writes each field as the reader's field visitor hands it over,
// without building values: it must write exactly what the value path
// writes, on every file we have.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <limits>

#include "data/datetime.h"
#include "data/jet/database.h"
#include "data/jet/row_reader.h"
#include "tests/data/jet/test_files.h"
#include "tests/tools/writer_fixtures.h"
#include "tools/export/csv.h"
#include "tools/jetwriter/jet_writer.h"

using namespace porutomu;
using data::Value;
using tools::jetwriter::ColumnType;
using tools::jetwriter::JetWriter;
using tools::jetwriter::Overwrite;

namespace {

// A table's rows as the dump writes them, or the error that stopped it.
data::Result<std::string> dumpStored(const data::jet::JetDatabase& db, const std::string& table)
{
    auto rows = db.openStoredRows(table);
    if (!rows)
        return rows.error();
    tools::CsvBuffer out;
    tools::StoredCsvWriter writer(**rows);
    while (true) {
        auto more = (*rows)->nextStored();
        if (!more)
            return more.error();
        if (!*more)
            break;
        if (data::Status st = writer.appendRow(out); !st)
            return st.error();
    }
    return std::string(out.view());
}

// The same through values, one appendCsvRow() per row.
data::Result<std::string> dumpValues(const data::jet::JetDatabase& db, const std::string& table)
{
    auto rows = db.openRows(table);
    if (!rows)
        return rows.error();
    std::string out;
    for (std::vector<Value> row;;) {
        auto more = (*rows)->next(row);
        if (!more)
            return more.error();
        if (!*more)
            break;
        tools::appendCsvRow(row, out);
    }
    return out;
}

void expectBothPathsAgree(const std::string& path, const std::string& password)
{
    auto db = data::jet::JetDatabase::open(path, password);
    ASSERT_TRUE(db) << path << ": " << db.error().reason;
    for (const auto& table : (*db)->tableNames()) {
        SCOPED_TRACE(path + " / " + table);
        auto stored = dumpStored(**db, table);
        auto values = dumpValues(**db, table);
        ASSERT_EQ(stored.ok(), values.ok()) << (stored ? values.error().reason : stored.error().reason);
        if (stored)
            EXPECT_EQ(*stored, *values);
        else
            EXPECT_EQ(stored.error().reason, values.error().reason);
    }
}

}  // namespace

// Jet 3, Jet 4 and Access 2007-2016 files from other programs (UTF-16 and compressed text,
// overflow rows, deleted rows, every type they hold) and our writer's
// fixtures (every type at its extremes, memos at every storage boundary,
// every jump-table shape, the generated sample).
TEST(StoredCsv, WritesWhatTheValuePathWrites)
{
    for (const auto& file : test::databaseFiles())
        expectBothPathsAgree(file.string(), test::passwordFor(file));
    test::TempDir dir;
    for (auto build : {testsupport::writeAllTypes, testsupport::writeLongValues, testsupport::writeJumpSweep,
                       testsupport::writeScaledSample}) {
        const testsupport::WrittenDb db = build(dir);
        expectBothPathsAgree(db.path, db.password);
    }
}

// Quotes in text and memos are doubled, whether or not the row's other
// bytes hold a quote byte (the number 34 is one), and a memo's quotes are
// found in its own data.
TEST(StoredCsv, QuotesInTextAndMemos)
{
    test::TempDir dir;
    const std::string path = dir.file("quotes.mdb");
    {
        auto w = JetWriter::create();
        ASSERT_TRUE(w);
        ASSERT_TRUE((*w)->addTable("Q",
                                   {{"n", ColumnType::Long},
                                    {"t", ColumnType::Text, 255},
                                    {"m", ColumnType::Memo},
                                    {"amount", ColumnType::Currency},
                                    {"day", ColumnType::DateTime},
                                    {"yes", ColumnType::Boolean}}));
        const Value day = Value::dateTime(data::jetDateFromCivil(1999, 9, 5, 7, 8, 9));
        const std::string longMemo = std::string(5000, 'x') + "\"";
        const std::vector<std::vector<Value>> rows = {
            {Value::longInt(34), Value::text("plain"), Value::text("memo"), Value::currency(-5), day,
             Value::boolean(true)},
            {Value::longInt(1), Value::text("say \"hi\""), Value::null(), Value::null(), Value::null(),
             Value::boolean(false)},
            {Value::longInt(2), Value::text("\""), Value::text("\"\""), Value::currency(0), day, Value::boolean(false)},
            {Value::longInt(3), Value::text(""), Value::text("言った\"はい\"、髙"),
             Value::currency(std::numeric_limits<std::int64_t>::min()), Value::null(), Value::boolean(false)},
            {Value::longInt(4), Value::null(), Value::text(longMemo), Value::null(), Value::null(),
             Value::boolean(true)},
        };
        for (const auto& row : rows)
            ASSERT_TRUE((*w)->addRow("Q", row));
        ASSERT_TRUE((*w)->write(path, "", Overwrite::Replace));
    }
    auto db = data::jet::JetDatabase::open(path, "");
    ASSERT_TRUE(db) << db.error().reason;
    auto stored = dumpStored(**db, "Q");
    ASSERT_TRUE(stored) << stored.error().reason;
    EXPECT_EQ(*stored,
              "34,\"plain\",\"memo\",-0.0005,1999-09-05 07:08:09,1\r\n"
              "1,\"say \"\"hi\"\"\",,,,0\r\n"
              "2,\"\"\"\",\"\"\"\"\"\",0.0000,1999-09-05 07:08:09,0\r\n"
              "3,\"\",\"言った\"\"はい\"\"、髙\",-922337203685477.5808,,0\r\n"
              "4,,\"" +
                  std::string(5000, 'x') + "\"\"\",,,1\r\n");
    auto values = dumpValues(**db, "Q");
    ASSERT_TRUE(values);
    EXPECT_EQ(*stored, *values);
}

// A file changed in place while the dump reads it (the dump's descriptor
// sees the new bytes) ends the dump with an error before any row of the new
// version: the rows written are all of the version the dump began on.
TEST(StoredCsv, AFileChangedDuringADumpFailsBeforeItsNewRows)
{
    test::TempDir dir;
    const std::string path = dir.file("rows.mdb");
    const std::string newer = dir.file("newer.mdb");
    // Enough rows for many data pages, each row saying which version it is.
    constexpr int kRows = 2000;
    auto write = [](const std::string& to, const std::string& version) {
        auto w = JetWriter::create();
        ASSERT_TRUE(w);
        ASSERT_TRUE((*w)->addTable("T", {{"n", ColumnType::Long}, {"t", ColumnType::Text, 100}}));
        for (int n = 1; n <= kRows; ++n)
            ASSERT_TRUE((*w)->addRow("T", {Value::longInt(n), Value::text(version + std::string(60, '.'))}));
        ASSERT_TRUE((*w)->write(to, "", Overwrite::Replace));
    };
    write(newer, "newer");
    // Made after the first row.
    for (const auto& c : test::changesUnderAReader(path, test::readAll(newer))) {
        SCOPED_TRACE(c.name);
        write(path, "older");
        auto db = data::jet::JetDatabase::open(path, "");
        ASSERT_TRUE(db) << db.error().reason;
        auto rows = (*db)->openStoredRows("T");
        ASSERT_TRUE(rows) << rows.error().reason;
        tools::CsvBuffer out;
        tools::StoredCsvWriter writer(**rows);
        data::Result<bool> more = true;
        int read = 0;
        while (true) {
            more = (*rows)->nextStored();
            if (!more || !*more)
                break;
            ASSERT_TRUE(writer.appendRow(out));
            if (++read == 1) {
                ASSERT_TRUE(c.apply());
            }
        }
        const std::string written(out.view());
        EXPECT_EQ(written.find("newer"), std::string::npos);
        if (std::string_view(c.name) == "none") {
            ASSERT_TRUE(more) << more.error().reason;
            EXPECT_EQ(read, kRows);
        } else {
            ASSERT_FALSE(more);
            EXPECT_EQ(more.error().code, data::ErrorCode::Changed);
            EXPECT_EQ(more.error().reason, "the database changed while it was read");
            EXPECT_LT(read, kRows) << "the dump stops within a few pages, not at the end";
        }
    }
}
