/*
 * Provides in-memory record lists and a source that hands them out by member name, for tests of
 * the report layer. A MemoryRecordList holds field names, records sized to that many values, and
 * per record a map from child member to a child list. childList creates child lists on demand, and
 * declareChildMember names a child member's fields without adding records. children returns a
 * record's child list, or, for a declared member with none, one empty list per member made lazily
 * under a mutex. MemoryRecordSource maps member names to shared lists and returns NotFound for any
 * other name.
 */
#include "tests/support/memory_record_source.h"

namespace porutomu::reports {

MemoryRecordList::MemoryRecordList(std::vector<std::string> fieldNames) : m_fields(std::move(fieldNames)) {}

std::size_t MemoryRecordList::addRecord(std::vector<data::Value> values)
{
    // Short value lists are padded with default Values and long ones are cut, so every record has
    // one value per field.
    values.resize(m_fields.size());
    m_records.push_back(std::move(values));
    // One child map per record, kept at the same index as the record.
    m_children.emplace_back();
    return m_records.size() - 1;
}

MemoryRecordList& MemoryRecordList::childList(std::size_t record, const std::string& childMember,
                                              std::vector<std::string> childFieldNames)
{
    // The first field list declared for a member stays. A later call with other names still builds
    // that record's new list with its own names.
    m_childFields.try_emplace(childMember, childFieldNames);
    // at() throws for a record index past the end.
    auto& slot = m_children.at(record)[childMember];
    if (!slot)
        slot = std::make_unique<MemoryRecordList>(std::move(childFieldNames));
    return *slot;
}

void MemoryRecordList::declareChildMember(const std::string& childMember, std::vector<std::string> childFieldNames)
{
    m_childFields.insert_or_assign(childMember, std::move(childFieldNames));
}

std::optional<std::size_t> MemoryRecordList::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == name)
            return i;
    return std::nullopt;
}

data::Value MemoryRecordList::value(std::size_t record, std::size_t field) const
{
    // Both indexes are range-checked and throw when out of range.
    return m_records.at(record).at(field);
}

const RecordList* MemoryRecordList::children(std::size_t record, std::string_view childMember) const
{
    const auto& mine = m_children.at(record);
    if (auto it = mine.find(childMember); it != mine.end())
        return it->second.get();
    auto fields = m_childFields.find(childMember);
    if (fields == m_childFields.end())
        return nullptr;
    // A declared child member with no records for this parent: an empty list.
    const std::lock_guard lock(m_emptyChildrenMutex);
    // Keyed by member name, so every parent without records of that member gets the same empty
    // list, built once.
    auto& empty = m_emptyChildren[fields->first];
    if (!empty)
        empty = std::make_unique<MemoryRecordList>(fields->second);
    return empty.get();
}

void MemoryRecordSource::setMember(const std::string& member, std::shared_ptr<const RecordList> records)
{
    // A later call for the same member replaces the earlier list.
    m_members.insert_or_assign(member, std::move(records));
}

data::Result<std::shared_ptr<const RecordList>> MemoryRecordSource::records(std::string_view member) const
{
    auto it = m_members.find(member);
    if (it == m_members.end())
        return data::makeError(data::ErrorCode::NotFound, "no data member named " + std::string(member));
    return it->second;
}

}  // namespace porutomu::reports
