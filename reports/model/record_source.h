// What a report reads: the records of a data member in delivery order, their
// fields by name, and, for a grouped report, each parent record's child
// records by the child member's name. The data environment implements this;
// The tests and benchmarks implement it in memory (tests/support).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "data/error.h"
#include "data/value.h"

namespace porutomu::reports {

// The records of one member, read-only. Field names are resolved to indexes
// once, then values are read by record and field index. Several threads may
// read one list at once (the window lays out while an export runs).
class RecordList {
public:
    virtual ~RecordList() = default;
    virtual std::size_t recordCount() const = 0;
    // Exact name; empty when the member has no such field.
    virtual std::optional<std::size_t> fieldIndex(std::string_view name) const = 0;
    virtual data::Value value(std::size_t record, std::size_t field) const = 0;
    // The child records of `record` in the child member `childMember`, or
    // nullptr when this member has no such child member. The list is owned
    // by this one and lives as long as it does.
    virtual const RecordList* children(std::size_t record, std::string_view childMember) const = 0;
};

class ReportRecordSource {
public:
    virtual ~ReportRecordSource() = default;
    // The records of `member` as they are now. The caller shares ownership
    // of the list, so a later re-query of the member does not pull it away
    // from a report that is still laying it out.
    virtual data::Result<std::shared_ptr<const RecordList>> records(std::string_view member) const = 0;
};

}  // namespace porutomu::reports
