#include "tests/support/jetwriter_fixtures.h"

#include "data/datetime.h"
#include "tools/jetwriter/jet_writer.h"
#include "tools/sampledb/sample_db.h"

namespace porutomu::test::fixtures {

using data::Status;
using data::Value;
using tools::jetwriter::JetWriter;
using tools::jetwriter::Overwrite;
namespace sample = tools::sampledb;

namespace {

Value day(int y, int m, int d) { return Value::dateTime(data::jetDateFromCivil(y, m, d)); }

template <typename Fill>
Status build(const std::string& path, std::string_view password, Fill fill)
{
    auto w = JetWriter::create();
    if (!w)
        return w.error();
    if (Status st = fill(**w); !st)
        return st;
    return (*w)->write(path, password, Overwrite::Replace);
}

}  // namespace

Status writeAlbumWithoutTracks(const std::string& path, std::string_view password)
{
    return build(path, password, [](JetWriter& w) -> Status {
        if (auto t = w.addTable(sample::kAlbumTable, sample::albumColumns()); !t)
            return t.error();
        if (auto t = w.addTable(sample::kTrackTable, sample::trackColumns()); !t)
            return t.error();
        const char* titles[] = {"一枚目", "曲のないアルバム", "三枚目"};
        for (std::int32_t id = 1; id <= 3; ++id) {
            const std::int16_t tracks = id == 2 ? 0 : 2;
            if (Status st = w.addRow(sample::kAlbumTable,
                                     {Value::longInt(id), Value::text(titles[id - 1]), Value::text("ﾃｽﾄ"),
                                      Value::text("テスト"), Value::text("J-POP"), Value::text("㈱テスト"),
                                      day(1999, 9, 5), Value::text("CD"), Value::integer(tracks), day(2000, 1, 9),
                                      Value::currency(30000000), Value::null()});
                !st)
                return st;
            for (std::int16_t n = 1; n <= tracks; ++n)
                if (Status st = w.addRow(
                        sample::kTrackTable,
                        {Value::longInt(id), Value::integer(n), Value::text("曲" + std::to_string(n)), Value::null()});
                    !st)
                    return st;
        }
        return {};
    });
}

Status writeNullBesideEmptyText(const std::string& path, std::string_view password)
{
    return build(path, password, [](JetWriter& w) -> Status {
        if (auto t = w.addTable(sample::kMemoTable, sample::notebookColumns("メモ")); !t)
            return t.error();
        if (Status st = w.addRow(sample::kMemoTable,
                                 {Value::longInt(1), day(1999, 9, 5), Value::text("空と NULL"), Value::null(),
                                  Value::text(""), Value::text("")});
            !st)
            return st;
        return w.addRow(sample::kMemoTable,
                        {Value::longInt(2), day(2000, 1, 9), Value::text("NULL と空"), Value::text(""), Value::null(),
                         Value::null()});
    });
}

std::string longMemoBody(std::size_t chars)
{
    static const char* const kPieces[] = {"あ", "い", "う", "え", "お", "①", "髙", "㈱", "漢", "字", "A", "\r\n"};
    std::string s;
    for (std::size_t i = 0; i < chars; ++i)
        s += kPieces[i % std::size(kPieces)];
    return s;
}

Status writeLongMemo(const std::string& path, std::string_view password, std::size_t chars)
{
    return build(path, password, [chars](JetWriter& w) -> Status {
        if (auto t = w.addTable(sample::kDiaryTable, sample::notebookColumns("日記")); !t)
            return t.error();
        return w.addRow(sample::kDiaryTable,
                        {Value::longInt(1), day(1999, 9, 5), Value::text("長い日記"), Value::text("長文"),
                         Value::null(), Value::text(longMemoBody(chars))});
    });
}

}  // namespace porutomu::test::fixtures
