/*
 * Checks a definition's text boxes against the report's records once, then answers for each
 * control where its value comes from. bind walks every section and control, finding parent fields
 * by name straight away and giving each box of the one child member a slot in the child field
 * names. resolveChildren maps those slots to field indexes in one child list and remembers that
 * list, and value reads through whichever mapping a ref names. So resolveChildren must run on a
 * child list before value can return anything for that list's Child refs.
 */
#include "reports/model/field_binding.h"

namespace porutomu::reports {

data::Result<FieldBinding> FieldBinding::bind(const ReportDefinition& def, const RecordList& records)
{
    FieldBinding b;
    b.m_refs.reserve(def.sections.size());
    for (const Section& section : def.sections) {
        // Sized to the section's controls so that ref(section, control) indexes it directly;
        // labels and shapes keep the default None ref.
        std::vector<FieldRef> row(section.controls.size());
        for (std::size_t i = 0; i < section.controls.size(); ++i) {
            const Control& c = section.controls[i];
            if (c.kind != ControlKind::TextBox)
                continue;
            // A box with no member, or the report's own member, reads the parent records; a box
            // naming any other member is taken as a child box.
            if (c.dataMember.empty() || c.dataMember == def.dataMember) {
                const auto field = records.fieldIndex(c.dataField);
                if (!field)
                    return data::makeError(data::ErrorCode::Semantic,
                                           "the member " + def.dataMember + " has no field " + c.dataField + " (" +
                                               c.name + ")");
                row[i] = {FieldRef::Source::Parent, *field};
                continue;
            }
            // The first child member seen fixes the name, and a box naming a different one fails
            // the whole bind.
            if (!b.m_childMember.empty() && b.m_childMember != c.dataMember)
                return data::makeError(data::ErrorCode::Semantic, "two child members in one report: " + c.dataMember);
            b.m_childMember = c.dataMember;
            // Every child box gets a slot of its own, even when two boxes name the same field; the
            // slot is the position its name is pushed at next.
            row[i] = {FieldRef::Source::Child, b.m_childFieldNames.size()};
            b.m_childFieldNames.push_back(c.dataField);
        }
        b.m_refs.push_back(std::move(row));
    }
    // Child boxes are allowed only when the definition has a GroupHeader.
    if (!b.m_childMember.empty() && !isGrouped(def))
        return data::makeError(data::ErrorCode::Semantic,
                               "the flat report " + def.name + " names the member " + b.m_childMember +
                                   " besides its own");
    return b;
}

data::Status FieldBinding::resolveChildren(const RecordList& children)
{
    // Compared by address, so calling again with the list resolved last costs nothing.
    if (&children == m_resolved)
        return {};
    std::vector<std::size_t> fields;
    fields.reserve(m_childFieldNames.size());
    for (const std::string& name : m_childFieldNames) {
        const auto field = children.fieldIndex(name);
        if (!field)
            return data::makeError(data::ErrorCode::Semantic, "the member " + m_childMember + " has no field " + name);
        fields.push_back(*field);
    }
    // Assigned only after every name is found, so a failed call leaves the previous list's mapping
    // and m_resolved as they were.
    m_childFields = std::move(fields);
    m_resolved = &children;
    return {};
}

data::Value FieldBinding::value(const FieldRef& ref, const RecordList* parent, std::size_t parentRecord,
                                const RecordList* child, std::size_t childRecord) const
{
    switch (ref.source) {
    case FieldRef::Source::Parent:
        if (parent)
            return parent->value(parentRecord, ref.index);
        break;
    case FieldRef::Source::Child:
        // A child list other than the one resolved last gives an empty value instead of being read
        // with another list's field indexes.
        if (child && child == m_resolved)
            return child->value(childRecord, m_childFields[ref.index]);
        break;
    case FieldRef::Source::None: break;
    }
    return {};
}

}  // namespace porutomu::reports
