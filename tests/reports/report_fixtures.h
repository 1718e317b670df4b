// Records and helpers shared by the layout and output tests.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "data/datetime.h"
#include "reports/display_list.h"
#include "reports/memory_record_source.h"
#include "reports/model.h"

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

}  // namespace porutomu::reports::testing
