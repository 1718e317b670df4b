// Which field each text box of a definition shows, checked against the
// records once: the one rule that layout and the CSV of rows share.
//
// A text box names the report's own member (or no member) and a field of
// its records, or, in a grouped report, the one child member and a field
// of the child records. Child fields are found in each child list when it
// is first read, since every parent record has a list of its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/value.h"
#include "reports/model/model.h"
#include "reports/model/record_source.h"

namespace porutomu::reports {

// Where a control's value comes from.
struct FieldRef {
    enum class Source : std::uint8_t { None, Parent, Child };
    Source source = Source::None;  // None: not a text box
    std::size_t index = 0;         // Parent: field of the report's records; Child: slot in childFieldNames()
};

class FieldBinding {
public:
    // Errors: a field the records lack, two child members, a box naming
    // another member in a flat report.
    static data::Result<FieldBinding> bind(const ReportDefinition& def, const RecordList& records);

    const FieldRef& ref(std::size_t section, std::size_t control) const { return m_refs[section][control]; }
    // The child member the boxes name; empty in a flat report.
    const std::string& childMember() const { return m_childMember; }
    const std::vector<std::string>& childFieldNames() const { return m_childFieldNames; }

    // Finds the child fields in `children`; done once per list. Fails
    // when the list lacks one of them.
    data::Status resolveChildren(const RecordList& children);

    // The value a box shows. `parent` is nullptr when the report's member
    // has no records; `child` must have been resolved.
    data::Value value(const FieldRef& ref, const RecordList* parent, std::size_t parentRecord, const RecordList* child,
                      std::size_t childRecord) const;

private:
    std::vector<std::vector<FieldRef>> m_refs;  // by section, by control
    std::string m_childMember;
    std::vector<std::string> m_childFieldNames;
    const RecordList* m_resolved = nullptr;
    std::vector<std::size_t> m_childFields;  // by slot, in m_resolved
};

}  // namespace porutomu::reports
