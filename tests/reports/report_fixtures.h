// Records and helpers shared by the layout and output tests.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "data/datetime.h"
#include "reports/layout/display_list.h"
#include "reports/layout/layout.h"
#include "reports/layout/prepared_report.h"
#include "reports/layout/text_measure.h"
#include "reports/model/model.h"
#include "tests/support/memory_record_source.h"

namespace porutomu::reports::testing {

struct NotebookEntry {
    int id = 1;
    data::Value date;
    data::Value title;
    data::Value key1;
    data::Value key2;
    data::Value body;
};

// The six fields of a notebook report, the last named like the report.
inline std::shared_ptr<MemoryRecordList> notebookRecords(const std::string& report,
                                                         const std::vector<NotebookEntry>& entries)
{
    auto list = std::make_shared<MemoryRecordList>(
        std::vector<std::string>{"ID", "日付", "タイトル", "検索キー１", "検索キー２", report});
    for (const auto& e : entries)
        list->addRecord({data::Value::longInt(e.id), e.date, e.title, e.key1, e.key2, e.body});
    return list;
}

inline NotebookEntry shortEntry(int id)
{
    return {id,
            data::Value::dateTime(data::jetDateFromCivil(2000, 1, 9)),
            data::Value::text("タイトル" + std::to_string(id)),
            data::Value::text("鍵"),
            data::Value::text("key"),
            data::Value::text("短い本文")};
}

inline MemoryRecordSource sourceWith(const std::string& member, std::shared_ptr<const RecordList> records)
{
    MemoryRecordSource source;
    source.setMember(member, std::move(records));
    return source;
}

// The items of the control `name` on `page`, in drawing order.
inline std::vector<const DisplayItem*> itemsNamed(const ReportDefinition& def, const DisplayPage& page,
                                                  const std::string& name)
{
    std::vector<const DisplayItem*> out;
    for (const auto& item : page.items)
        if (def.sections[item.section].controls[item.control].name == name)
            out.push_back(&item);
    return out;
}

inline QString allLines(const DisplayPage& page, const DisplayItem& item)
{
    QString s;
    for (std::uint32_t i = 0; i < item.lineCount; ++i)
        s += page.lineText(item, i);
    return s;
}

// One drawn control as a test expects it: position and size relative to a
// block's top-left corner, and all of its text (lines joined); for a frame
// or an empty box, an empty text.
struct ExpectedItem {
    const char* name;
    ItemKind kind;
    int x, y, w, h;
    const char* text;
};

// Checks page.items[first ...] one by one against `expected`, whose
// positions are taken relative to (left, top) on the page.
inline void expectItems(const ReportDefinition& def, const DisplayPage& page, std::size_t first,
                        const std::vector<ExpectedItem>& expected, int left, int top)
{
    ASSERT_LE(first + expected.size(), page.items.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedItem& e = expected[i];
        const DisplayItem& item = page.items[first + i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(def.sections[item.section].controls[item.control].name, e.name);
        EXPECT_EQ(item.kind, e.kind);
        EXPECT_EQ(item.x, left + e.x);
        EXPECT_EQ(item.y, top + e.y);
        EXPECT_EQ(item.w, e.w);
        EXPECT_EQ(item.h, e.h);
        EXPECT_EQ(allLines(page, item), QString::fromUtf8(e.text));
    }
}

// Lays a definition out over in-memory records with one shared measurer.
class ReportLayoutFixture : public ::testing::Test {
protected:
    std::vector<DisplayPage> layout(const ReportDefinition& def, std::shared_ptr<const RecordList> records)
    {
        m_prepared = std::make_unique<PreparedReport>(def, m_measurer);
        auto pages = layoutReport(*m_prepared, sourceWith(def.dataMember, std::move(records)));
        EXPECT_TRUE(pages.ok()) << (pages.ok() ? "" : pages.error().reason);
        return pages.ok() ? std::move(pages.value()) : std::vector<DisplayPage>{};
    }
    int lineHeight(const Font& f) { return m_measurer.lineHeight(m_measurer.fontId(f)); }

    TextMeasurer m_measurer;
    std::unique_ptr<PreparedReport> m_prepared;
};

}  // namespace porutomu::reports::testing
