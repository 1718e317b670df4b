// The address-book reports: 住所 (every field of a record) and 宛名ラベル
// (one address label per record). Both read the member 住所.
#include <string>

#include "reports/model/definitions.h"
#include "reports/model/definitions_parts.h"

namespace porutomu::reports {
namespace {

using namespace parts;

constexpr const char* kMember = "住所";

ReportDefinition address()
{
    const std::string m = kMember;

    ReportDefinition d;
    d.name = "住所";
    d.dataSource = kDataSource;
    d.dataMember = m;
    d.reportWidth = 7944;
    d.font = reportFont();
    d.window = WindowSettings{windowCaption(d.name), 1164, 1932, 8304, 7260, 2};

    // Nine lines (tops 567 to 5102); the name's reading and the name, on the
    // third line, are stored last. Only the ID and the postal code keep one
    // fixed line.
    std::vector<Control> detail{
        textBox("txt個人住所録ID", "個人住所録ID", m, 1134, 567, 1128, 240, false),
        label("Label1", "個人住所録ID:", 0, 567, 1134, 240),
        textBox("txt郵便番号", "郵便番号", m, 3402, 567, 1700, 240, false),
        label("Label2", "郵便番号:", 2268, 567, 1134, 240),
        textBox("txt住所", "住所", m, 567, 1134, 6803, 567, true),
        label("Label3", "住所:", 0, 1134, 567, 240),
        textBox("txtEMail", "E-Mail", m, 567, 2835, 2256, 240, true),
        label("Label4", "E-Mail:", 0, 2835, 567, 240),
        textBox("txt自宅TEL", "自宅TEL", m, 1134, 2268, 1692, 240, true),
        label("Label5", "自宅TEL:", 0, 2268, 1128, 240),
        textBox("txt携帯TEL", "携帯TEL", m, 3969, 2268, 2267, 240, true),
        label("Label6", "携帯TEL:", 2835, 2268, 1700, 240),
        textBox("txt自宅FAX", "自宅FAX", m, 3968, 2835, 2268, 240, true),
        label("Label7", "自宅FAX:", 2834, 2835, 1704, 240),
        textBox("txt会社直通TEL", "会社直通TEL", m, 1134, 3402, 2268, 240, true),
        label("Label8", "会社直通TEL:", 0, 3402, 1140, 240),
        textBox("txt会社内線番号", "会社内線番号", m, 3968, 3402, 2268, 240, true),
        label("Label9", "会社内線番号:", 2835, 3402, 1692, 240),
        textBox("txt予備１", "予備１", m, 567, 3969, 3408, 240, true),
        label("Label10", "予備１:", 0, 3969, 564, 240),
        textBox("txt予備２", "予備２", m, 4536, 3969, 3408, 240, true),
        label("Label11", "予備２:", 3969, 3969, 564, 240),
        textBox("txt予備３", "予備３", m, 567, 4535, 7370, 240, true),
        label("Label12", "予備３:", 0, 4535, 567, 240),
        textBox("txt検索キー１", "検索キー１", m, 1134, 5102, 2835, 240, true),
        label("Label13", "検索キー１:", 0, 5102, 1296, 240),
        textBox("txt検索キー２", "検索キー２", m, 5103, 5102, 2832, 240, true),
        label("Label14", "検索キー２:", 3969, 5102, 1140, 240),
        textBox("txtシメイ", "シメイ", m, 567, 1701, 2268, 240, true),
        label("Label15", "シメイ:", 0, 1701, 567, 240),
        textBox("txt氏名", "氏名", m, 3402, 1701, 2832, 240, true),
        label("Label16", "氏名:", 2835, 1701, 564, 240),
    };

    d.sections = {
        section(SectionKind::ReportHeader, "ReportHeader", 270),
        section(SectionKind::PageHeader, "PageHeader", 174),
        section(SectionKind::Detail, "住所_Detail", 6054, std::move(detail)),
        section(SectionKind::PageFooter, "PageFooter", 360),
        section(SectionKind::ReportFooter, "ReportFooter", 360),
    };
    return d;
}

ReportDefinition addressLabel()
{
    const std::string m = kMember;
    const Font large{"ＭＳ ゴシック", 12, 400, false, false, false, 128};

    ReportDefinition d;
    d.name = "宛名ラベル";
    d.dataSource = kDataSource;
    d.dataMember = m;
    // No report width of its own: the frame, 6240, is the widest control.
    d.font = reportFont();
    d.window = WindowSettings{windowCaption(d.name), 2232, 1980, 7776, 6084, 2};

    // The frame, then inside it: "〒" and the postal code (567), the address
    // (1134), the name and "様" right after its box (1701).
    Control mark = label("Label1", "〒", 0, 567, 564, 240);
    mark.furtherSetting = 1;  // read as its alignment: right, just before the postal code
    std::vector<Control> detail{
        shape("Shape1", 0, 0, 6240, 2268),
        mark,
        withFont(label("Label2", "様", 3402, 1701, 567, 240), large),
        withFont(textBox("Text1", "氏名", m, 1134, 1701, 2268, 240, true), large),
        textBox("Text2", "住所", m, 567, 1134, 5102, 240, true),
        textBox("Text3", "郵便番号", m, 567, 567, 1140, 240, false),
    };

    d.sections = {
        section(SectionKind::ReportHeader, "ReportHeader", 0),
        section(SectionKind::PageHeader, "PageHeader", 360),
        section(SectionKind::Detail, "住所_Detail", 2694, std::move(detail)),
        section(SectionKind::PageFooter, "PageFooter", 360),
        section(SectionKind::ReportFooter, "ReportFooter", 360),
    };
    return d;
}

}  // namespace

const ReportDefinition& addressDefinition()
{
    static const ReportDefinition d = address();
    return d;
}

const ReportDefinition& addressLabelDefinition()
{
    static const ReportDefinition d = addressLabel();
    return d;
}

}  // namespace porutomu::reports
