/*
 * Runs appendCsvCell over a table of texts and quoting modes, checking that a cell is quoted when
 * it holds a comma, CR, LF or quote, or always when asked, with each inner quote doubled.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/csv_cell.h"

using namespace porutomu::data;

TEST(CsvCell, QuotedWhenNeededOrAlways)
{
    struct Case {
        const char* text;
        CsvQuoting quoting;
        const char* cell;
    } cases[] = {
        {"plain", CsvQuoting::WhenNeeded, "plain"},
        {"", CsvQuoting::WhenNeeded, ""},
        {"", CsvQuoting::Always, "\"\""},
        {"plain", CsvQuoting::Always, "\"plain\""},
        {"a,b", CsvQuoting::WhenNeeded, "\"a,b\""},
        {"line\r\nbreak", CsvQuoting::WhenNeeded, "\"line\r\nbreak\""},
        {"lf\nonly", CsvQuoting::WhenNeeded, "\"lf\nonly\""},
        // Every quote doubled, at either end and side by side.
        {"\"", CsvQuoting::WhenNeeded, "\"\"\"\""},
        {"say \"hi\"", CsvQuoting::Always, "\"say \"\"hi\"\"\""},
        {"\"\"x\"", CsvQuoting::WhenNeeded, "\"\"\"\"\"x\"\"\""},
        {"髙橋\"①\"", CsvQuoting::WhenNeeded, "\"髙橋\"\"①\"\"\""},
    };
    for (const auto& c : cases) {
        // The prefix must survive, so a call that replaced out instead of appending to it would
        // fail every case.
        std::string out = "keep,";
        appendCsvCell(c.text, out, c.quoting);
        EXPECT_EQ(out, std::string("keep,") + c.cell) << c.text;
    }
}
