// The order in which a report's body bands come, with the records current
// in each: no layout, no fonts.
//
// Flat report: one Detail band per record. Grouped report: per record its
// GroupHeader, one Detail band per child record, its GroupFooter. Then the
// ReportFooter. The report header, page headers and page footers are placed
// by the paginator as pages open and close.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "data/error.h"
#include "reports/model/model.h"
#include "reports/model/record_source.h"

namespace porutomu::reports {

// The sections of a definition by kind, where it has them.
struct SectionRoles {
    std::optional<std::size_t> reportHeader, pageHeader, groupHeader, detail, groupFooter, pageFooter, reportFooter;

    static SectionRoles of(const ReportDefinition& def);
};

// The records current while a band is laid out.
struct BandRecords {
    const RecordList* parent = nullptr;  // nullptr: the report's member has no records
    std::size_t parentRecord = 0;
    const RecordList* child = nullptr;  // a grouped report's Detail band: its parent's child records
    std::size_t childRecord = 0;
};

struct BandRef {
    std::size_t section = 0;
    BandRecords records;
};

class BandSequence {
public:
    // `records` must outlive the sequence. `childMember` is the child member
    // a grouped report's Detail reads (empty: none).
    BandSequence(const ReportDefinition& def, const RecordList& records, std::string childMember);

    // The next band, or nothing after the report footer. Fails when a
    // record has no list of the child member.
    data::Result<std::optional<BandRef>> next();

    // The records current for a page band: the record of the last band
    // handed out, or the first record before any.
    BandRecords pageRecords() const;

private:
    enum class Stage { Body, ReportFooter, End };
    enum class GroupStep { Header, Details, Footer };

    const ReportDefinition& m_def;
    const RecordList& m_records;
    SectionRoles m_roles;
    std::string m_childMember;
    Stage m_stage = Stage::Body;
    GroupStep m_groupStep = GroupStep::Header;
    std::size_t m_record = 0;
    std::size_t m_childRecord = 0;
    std::size_t m_lastRecord = 0;
};

}  // namespace porutomu::reports
