// The sample database: the six tables the program reads, with hand-made
// Japanese content that exercises the reports, or generated rows in bulk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "tools/jetwriter/jet_writer.h"

namespace porutomu::tools::sampledb {

// The database password of the sample file; documented in the README.
inline constexpr std::string_view kSamplePassword = "zumra";
// The key of encrypted copies (porutomu-sampledb --encrypt). Any non-zero key
// would do; a fixed one makes the same content give the same file.
inline constexpr std::uint32_t kSamplePageKey = 0x2E8D5B17;

inline constexpr std::string_view kScheduleTable = "スケジュール帳";
inline constexpr std::string_view kMemoTable = "メモ帳";
inline constexpr std::string_view kDiaryTable = "日記帳";
inline constexpr std::string_view kAddressTable = "個人住所録";
inline constexpr std::string_view kAlbumTable = "音楽コレクション";
inline constexpr std::string_view kTrackTable = "収録曲";

// Column lists of the six tables.
// スケジュール帳, メモ帳 and 日記帳 differ only in the name of the body: スケジュール, メモ, 日記.
std::vector<jetwriter::ColumnSpec> notebookColumns(std::string_view bodyName);
std::vector<jetwriter::ColumnSpec> addressColumns();
std::vector<jetwriter::ColumnSpec> albumColumns();
std::vector<jetwriter::ColumnSpec> trackColumns();

// Adds the six tables, empty.
data::Status addSampleTables(jetwriter::JetWriter& writer);

// The hand-made content: 20 albums with their tracks (album 5 has none,
// album 7 a title long enough to wrap), 30 addresses (13 empty but its ID,
// 21 a long address), 30 entries each in the diary, schedule and memos
// (with 1999-09-05 and 2000-01-09, one long and one empty body each), and
// the extension characters ①, 髙 and ㈱.
data::Status addSampleRows(jetwriter::JetWriter& writer);

// `rowsPerTable` generated rows in every table, for benchmarks. The same
// seed gives the same rows.
data::Status addScaledRows(jetwriter::JetWriter& writer, std::uint32_t rowsPerTable, std::uint32_t seed = 1);

// Writes the whole sample database to `path`: the hand-made content, or
// `rowsPerTable` generated rows when it is not 0; encrypted with `pageKey`
// when that is not 0.
data::Status writeSampleDatabase(const std::string& path, std::string_view password, std::uint32_t rowsPerTable = 0,
                                 jetwriter::Overwrite overwrite = jetwriter::Overwrite::Refuse,
                                 std::uint32_t pageKey = 0);

}  // namespace porutomu::tools::sampledb
