// Test support: small databases that each show one case the reports must handle, for
// tests of the layers above the file reader. Each uses the real table and
// column names of the sample database and writes `path` (replacing it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "data/error.h"

namespace porutomu::test::fixtures {

// 音楽コレクション with albums 1 to 3 and 収録曲 with tracks of albums 1
// and 3 only: album 2 has no tracks.
data::Status writeAlbumWithoutTracks(const std::string& path, std::string_view password);

// メモ帳 with ID 1: 検索キー１ NULL beside 検索キー２ "" (empty text), body
// "" ; ID 2: the other way round, body NULL.
data::Status writeNullBesideEmptyText(const std::string& path, std::string_view password);

// 日記帳 with one entry (ID 1) whose body is `chars` characters of
// Japanese text, stored as a chain of long-value pages.
data::Status writeLongMemo(const std::string& path, std::string_view password, std::size_t chars = 10000);

// The body writeLongMemo stores.
std::string longMemoBody(std::size_t chars);

// 日記帳 with one entry (ID 1) whose body is `body` (UTF-8).
data::Status writeDiaryEntry(const std::string& path, std::string_view password, const std::string& body);

// All six sample tables with records of every length, IDs from 1: empty
// records (NULL and ""), every text column at its longest, bodies and
// remarks of several pages, long unbroken tokens, albums without tracks
// and with tracks over several pages. The lengths vary from record to
// record so that page breaks fall at every kind of place. Then (notebooks
// 41 to 43, addresses 41 to 44) wave dashes "～" and short full-width runs
// ("２８度", "ＣＤ") at every offset of a line, a run of full-width digits
// longer than a line, and long telephone numbers ("03-1234-5678 内線 9",
// full-width ones) in every number column.
data::Status writeEveryLength(const std::string& path, std::string_view password);

// The bodies of notebooks 41 and 42 of writeEveryLength: one paragraph
// ("\r\n" between) per offset from 0 to 80, past two lines of the widest
// box, with "～" (alone, doubled, before "。" or "」") or a short full-width
// run ("２８度", "ＣＤを", a telephone number) there.
std::string waveDashAtEveryOffset();
std::string fullWidthRunsAtEveryOffset();

}  // namespace porutomu::test::fixtures
