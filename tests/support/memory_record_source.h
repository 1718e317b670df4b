// Test support: records held in memory, for tests and benchmarks.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "reports/model/record_source.h"

namespace porutomu::reports {

class MemoryRecordList final : public RecordList {
public:
    explicit MemoryRecordList(std::vector<std::string> fieldNames);

    // `values` holds one value per field, in field order; missing trailing
    // values are NULL.
    std::size_t addRecord(std::vector<data::Value> values);
    // Child records of `record` in `childMember` (made empty on first use).
    MemoryRecordList& childList(std::size_t record, const std::string& childMember,
                                std::vector<std::string> childFieldNames);

    std::size_t recordCount() const override { return m_records.size(); }
    std::optional<std::size_t> fieldIndex(std::string_view name) const override;
    data::Value value(std::size_t record, std::size_t field) const override;
    const RecordList* children(std::size_t record, std::string_view childMember) const override;

    // Child members every record has, even with no child records.
    void declareChildMember(const std::string& childMember, std::vector<std::string> childFieldNames);

private:
    std::vector<std::string> m_fields;
    std::vector<std::vector<data::Value>> m_records;
    // child member name -> field names, and per record its child list
    std::map<std::string, std::vector<std::string>, std::less<>> m_childFields;
    std::vector<std::map<std::string, std::unique_ptr<MemoryRecordList>, std::less<>>> m_children;
    mutable std::mutex m_emptyChildrenMutex;  // filled lazily, by any reading thread
    mutable std::map<std::string, std::unique_ptr<MemoryRecordList>, std::less<>> m_emptyChildren;
};

class MemoryRecordSource final : public ReportRecordSource {
public:
    // Replaces the member's records; reports already holding the old list keep it.
    void setMember(const std::string& member, std::shared_ptr<const RecordList> records);

    data::Result<std::shared_ptr<const RecordList>> records(std::string_view member) const override;

private:
    std::map<std::string, std::shared_ptr<const RecordList>, std::less<>> m_members;
};

}  // namespace porutomu::reports
