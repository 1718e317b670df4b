/*
 * Hands out a report's body bands one at a time, with the records current for each, as a small
 * state machine. m_stage moves from Body to ReportFooter to End, and inside Body a grouped report
 * walks m_groupStep through Header, Details and Footer for each record. m_record and m_childRecord
 * are the cursors, and m_lastRecord remembers the record of the latest band for pageRecords.
 */
#include "reports/layout/band_sequence.h"

#include <algorithm>

namespace porutomu::reports {

// Later sections of a kind overwrite earlier ones, so with two Detail sections the last one is
// used.
SectionRoles SectionRoles::of(const ReportDefinition& def)
{
    SectionRoles r;
    for (std::size_t s = 0; s < def.sections.size(); ++s) {
        switch (def.sections[s].kind) {
        case SectionKind::ReportHeader: r.reportHeader = s; break;
        case SectionKind::PageHeader: r.pageHeader = s; break;
        case SectionKind::GroupHeader: r.groupHeader = s; break;
        case SectionKind::Detail: r.detail = s; break;
        case SectionKind::GroupFooter: r.groupFooter = s; break;
        case SectionKind::PageFooter: r.pageFooter = s; break;
        case SectionKind::ReportFooter: r.reportFooter = s; break;
        }
    }
    return r;
}

BandSequence::BandSequence(const ReportDefinition& def, const RecordList& records, std::string childMember)
    : m_def(def), m_records(records), m_roles(SectionRoles::of(def)), m_childMember(std::move(childMember))
{}

BandRecords BandSequence::pageRecords() const
{
    BandRecords r;
    const std::size_t count = m_records.recordCount();
    if (count > 0) {
        r.parent = &m_records;
        // With zero records the parent stays nullptr. Otherwise, before any band m_lastRecord is
        // 0, so the first record is used; after a band from record 2 it is 2.
        r.parentRecord = std::min(m_lastRecord, count - 1);
    }
    return r;
}

data::Result<std::optional<BandRef>> BandSequence::next()
{
    for (;;) {
        switch (m_stage) {
        case Stage::End: return std::optional<BandRef>{};
        case Stage::ReportFooter:
            m_stage = Stage::End;
            if (!m_roles.reportFooter)
                continue;
            return std::optional<BandRef>{BandRef{*m_roles.reportFooter, pageRecords()}};
        case Stage::Body: break;
        }
        // Running out of records, or having no Detail section, ends the body straight away, so
        // only the report footer remains.
        if (m_record >= m_records.recordCount() || !m_roles.detail) {
            m_stage = Stage::ReportFooter;
            continue;
        }
        // This is set before the band is returned, so a page opened or closed next reads this
        // band's record.
        m_lastRecord = m_record;
        const BandRecords current{&m_records, m_record, nullptr, 0};
        if (!m_roles.groupHeader) {
            ++m_record;
            return std::optional<BandRef>{BandRef{*m_roles.detail, current}};
        }
        switch (m_groupStep) {
        case GroupStep::Header:
            m_groupStep = GroupStep::Details;
            m_childRecord = 0;
            return std::optional<BandRef>{BandRef{*m_roles.groupHeader, current}};
        case GroupStep::Details: {
            const RecordList* children = m_childMember.empty() ? nullptr : m_records.children(m_record, m_childMember);
            // A named child member that a record lacks ends the sequence: later calls return
            // nothing instead of failing again.
            if (!m_childMember.empty() && !children) {
                m_stage = Stage::End;
                return data::makeError(data::ErrorCode::Semantic,
                                       "the member " + m_def.dataMember + " has no child member " + m_childMember);
            }
            if (!children || m_childRecord >= children->recordCount()) {
                m_groupStep = GroupStep::Footer;
                continue;
            }
            BandRecords detail = current;
            detail.child = children;
            detail.childRecord = m_childRecord++;
            return std::optional<BandRef>{BandRef{*m_roles.detail, detail}};
        }
        case GroupStep::Footer:
            m_groupStep = GroupStep::Header;
            // The record advances here even without a group footer section, and the continue then
            // starts the next record's header.
            ++m_record;
            if (!m_roles.groupFooter)
                continue;
            return std::optional<BandRef>{BandRef{*m_roles.groupFooter, current}};
        }
    }
}

}  // namespace porutomu::reports
