// Writes the database of the join benchmark: 収録曲 with `tracks` rows, ten
// per album, and 音楽コレクション with one row per album (tracks / 10), with
// the sample database's columns. Built and run by bench/sql_query_bench.py.
//
//   sql_bench_db FILE TRACKS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/jetwriter/jet_writer.h"
#include "tools/sampledb/sample_db.h"

using namespace porutomu;
using data::Value;

// Builds both tables in memory and writes the file only at the end, so a failed step leaves no
// file behind.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: sql_bench_db FILE TRACKS\n", stderr);
        return 2;
    }
    // atol() gives 0 for text that is not a number, so both loops then run zero times and empty
    // tables are written.
    const long tracks = std::atol(argv[2]);
    auto w = tools::jetwriter::JetWriter::create();
    if (!w)
        return 1;
    auto& writer = **w;
    if (!writer.addTable(tools::sampledb::kAlbumTable, tools::sampledb::albumColumns()) ||
        !writer.addTable(tools::sampledb::kTrackTable, tools::sampledb::trackColumns()))
        return 1;
    // Album ids run from 1 to tracks/10: with 100 tracks, albums 1 to 10.
    for (long id = 1; id <= tracks / 10; ++id) {
        const auto i = static_cast<std::int32_t>(id);
        // The twelve values follow the column order of albumColumns(). The date is day 36000 plus
        // id mod 5000, so dates repeat every 5000 albums.
        auto st = writer.addRow(tools::sampledb::kAlbumTable,
                                {Value::longInt(i), Value::text("アルバム" + std::to_string(id)), Value::text("ｱｰﾃｨｽﾄ"),
                                 Value::text("アーティスト"), Value::text("J-POP"), Value::text("レーベル"),
                                 Value::dateTime(36000 + static_cast<double>(id % 5000)), Value::text("CD"),
                                 Value::integer(10), Value::null(), Value::currency(30000000), Value::null()});
        if (!st) {
            std::fprintf(stderr, "%s\n", st.error().reason.c_str());
            return 1;
        }
    }
    // Track n goes to album n/10+1 as track number n%10+1: n=23 gives album 3, track 4. Every
    // fifth track (n%5 == 0) gets the text; the others are NULL.
    for (long n = 0; n < tracks; ++n) {
        auto st =
            writer.addRow(tools::sampledb::kTrackTable,
                          {Value::longInt(static_cast<std::int32_t>(n / 10 + 1)),
                           Value::integer(static_cast<std::int16_t>(n % 10 + 1)), Value::text("曲" + std::to_string(n)),
                           n % 5 ? Value::null() : Value::text("お気に入り")});
        if (!st) {
            std::fprintf(stderr, "%s\n", st.error().reason.c_str());
            return 1;
        }
    }
    // The file is written with the sample password and replaces any file already at FILE.
    auto st = writer.write(argv[1], tools::sampledb::kSamplePassword, tools::jetwriter::Overwrite::Replace);
    if (!st) {
        std::fprintf(stderr, "%s\n", st.error().reason.c_str());
        return 1;
    }
    return 0;
}
