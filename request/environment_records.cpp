#include "request/environment_records.h"

#include <map>
#include <mutex>

namespace porutomu::request {
namespace {

using data::environment::DataMember;

// A data member read as report records. Child members are wrapped on first
// use and kept, so the pointers handed out live as long as this list.
class MemberRecordList final : public reports::RecordList {
public:
    // `member` is shared with the recordset run it came from, not copied.
    explicit MemberRecordList(DataMember member) : m_member(std::move(member)) {}
    explicit MemberRecordList(const DataMember* member) : m_borrowed(member) {}

    std::size_t recordCount() const override { return member().rowCount(); }
    std::optional<std::size_t> fieldIndex(std::string_view name) const override
    {
        // Reports name their fields exactly.
        const auto& names = member().fieldNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return i;
        return std::nullopt;
    }
    data::Value value(std::size_t record, std::size_t field) const override { return member().value(record, field); }
    const reports::RecordList* children(std::size_t record, std::string_view childMember) const override
    {
        const DataMember* child = member().children(record, childMember);
        if (!child)
            return nullptr;
        const std::lock_guard lock(m_childrenMutex);
        auto& slot = m_children[child];
        if (!slot)
            slot = std::make_unique<MemberRecordList>(child);
        return slot.get();
    }

private:
    const DataMember& member() const { return m_borrowed ? *m_borrowed : *m_member; }

    std::optional<DataMember> m_member;
    const DataMember* m_borrowed = nullptr;  // a child, owned by the parent member
    // Wrapped lazily; an export on a worker thread reads beside the window.
    mutable std::mutex m_childrenMutex;
    mutable std::map<const DataMember*, std::unique_ptr<MemberRecordList>> m_children;
};

}  // namespace

data::Result<std::shared_ptr<const reports::RecordList>> EnvironmentRecordSource::records(std::string_view member) const
{
    auto dm = m_environment.dataMember(member);
    if (!dm)
        return dm.error();
    return std::shared_ptr<const reports::RecordList>(std::make_shared<MemberRecordList>(std::move(dm.value())));
}

}  // namespace porutomu::request
