/*
 * Writes the report's row data as CSV text to a stream. It binds the definition's fields to the
 * records first, then collects the text boxes of every group header, detail and group footer
 * section, sorted by top then left within each section, with sections kept in definition order. A
 * header row of the boxes' data field names comes first, then one row per record, or one per child
 * record when a child member is bound. Binding, child lookup and stream failures return an error
 * and stop the output there.
 */
#include "reports/format/rows_csv.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/csv_cell.h"
#include "reports/format/format.h"
#include "reports/model/field_binding.h"

namespace porutomu::reports {
namespace {

// A column of the CSV: a text box and where its value comes from.
struct CsvColumn {
    const Control* control;
    FieldRef ref;
};

}  // namespace

data::Status writeRowsCsv(const ReportDefinition& def, const RecordList& records, std::ostream& out)
{
    // A failed binding returns before anything reaches `out`.
    auto bound = FieldBinding::bind(def, records);
    if (!bound)
        return bound.error();
    FieldBinding& binding = bound.value();

    // The row sections' text boxes, each section in reading order.
    std::vector<CsvColumn> columns;
    for (std::size_t s = 0; s < def.sections.size(); ++s) {
        const Section& sec = def.sections[s];
        if (sec.kind != SectionKind::GroupHeader && sec.kind != SectionKind::Detail &&
            sec.kind != SectionKind::GroupFooter)
            continue;
        std::vector<CsvColumn> part;
        for (std::size_t c = 0; c < sec.controls.size(); ++c)
            if (sec.controls[c].kind == ControlKind::TextBox)
                part.push_back({&sec.controls[c], binding.ref(s, c)});
        // Ties on both top and left keep the controls' order in the section, because the sort is
        // stable.
        std::stable_sort(part.begin(), part.end(), [](const CsvColumn& a, const CsvColumn& b) {
            return a.control->top != b.control->top ? a.control->top < b.control->top
                                                    : a.control->left < b.control->left;
        });
        columns.insert(columns.end(), part.begin(), part.end());
    }

    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            line += ',';
        // The header cell is the box's data field, not its control name.
        data::appendCsvCell(columns[i].control->dataField, line);
    }
    line += "\r\n";
    out << line;

    // A null `kids` writes a parent-only row: child columns get empty cells.
    const auto writeRow = [&](std::size_t record, const RecordList* kids, std::size_t kid) {
        line.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const CsvColumn& col = columns[i];
            if (i)
                line += ',';
            // The separating comma is already appended, so skipping leaves an empty cell and every
            // row keeps the same column count.
            if (col.ref.source == FieldRef::Source::Child && !kids)
                continue;  // a parent without children
            const data::Value v = binding.value(col.ref, &records, record, kids, kid);
            data::appendCsvCell(shownText(v, col.control->displayFormat), line);
        }
        line += "\r\n";
        out << line;
    };

    const std::string& childMember = binding.childMember();
    for (std::size_t r = 0; r < records.recordCount(); ++r) {
        // With no child member, `kids` stays null and each record gives exactly one row.
        const RecordList* kids = childMember.empty() ? nullptr : records.children(r, childMember);
        if (!childMember.empty() && !kids)
            return data::makeError(data::ErrorCode::Semantic,
                                   "the member " + def.dataMember + " has no child member " + childMember);
        // An empty child list is treated like a flat record: one row, with the child columns
        // empty.
        if (!kids || kids->recordCount() == 0) {
            writeRow(r, nullptr, 0);
        } else {
            // Child field positions are resolved against this particular child list before any of
            // its values are read.
            if (auto st = binding.resolveChildren(*kids); !st)
                return st;
            for (std::size_t k = 0; k < kids->recordCount(); ++k)
                writeRow(r, kids, k);
        }
        // The stream is checked after each record, so a failing stream stops the loop early.
        if (!out)
            return data::makeError(data::ErrorCode::Io, "cannot write the rows");
    }
    // Buffered output can still fail on flush, hence the second check.
    out.flush();
    if (!out)
        return data::makeError(data::ErrorCode::Io, "cannot write the rows");
    return {};
}

}  // namespace porutomu::reports
