// The report definition model: plain values, every position and size in
// twips (1440 to the inch). A definition is constant data; nothing changes it
// at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace porutomu::reports {

struct Font {
    std::string face;  // exact, e.g. "ＭＳ Ｐゴシック" (full-width letters, ASCII blank)
    double size = 9;   // points
    int weight = 400;  // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    int charset = 128;  // 128: Japanese (Shift-JIS)

    friend bool operator==(const Font&, const Font&) = default;
};

struct DisplayFormat {
    std::string format;  // empty: the value's general form
    int locale = 1041;   // weekday and month names come from it

    friend bool operator==(const DisplayFormat&, const DisplayFormat&) = default;
};

// The numbers are those the definitions are stored with.
enum class ControlKind { Label = 3, TextBox = 4, Shape = 6 };

struct Control {
    ControlKind kind = ControlKind::Label;
    std::string name;  // unique in its definition
    int left = 0;      // from its section's top-left corner
    int top = 0;
    int width = 0;
    int height = 0;
    std::string caption;          // Label
    std::string dataField;        // TextBox
    std::string dataMember;       // TextBox: the member whose current record supplies the field
    bool canGrow = false;         // TextBox
    std::optional<Font> font;     // Label, TextBox; unset: the report font
    DisplayFormat displayFormat;  // TextBox
    // Label: one further setting a single label stores (the address label's
    // "〒", value 1). Kept as the stored number; read as the caption's
    // alignment (labelAlignment).
    std::optional<int> furtherSetting;
};

// Where a text stands across its box; the numbers are the usual stored ones.
enum class Alignment : std::uint8_t { Left = 0, Right = 1, Centre = 2 };

// A label's further setting read as its alignment: 0 left, 1 right, 2
// centre. Unset, or a number outside these, leaves the text at the left.
Alignment labelAlignment(const Control& c);

// The numbers give the order of the sections in a definition; 6 is unused.
enum class SectionKind {
    ReportHeader = 1,
    PageHeader = 2,
    GroupHeader = 3,
    Detail = 4,
    GroupFooter = 5,
    PageFooter = 7,
    ReportFooter = 8,
};

struct Section {
    SectionKind kind = SectionKind::Detail;
    std::string name;               // unique in its definition
    int height = 0;                 // 0: the band takes no space
    std::vector<Control> controls;  // drawn in this order, later over earlier
};

struct WindowSettings {
    std::string caption;
    int left = 0;  // the inner area, from the screen's top-left corner
    int top = 0;
    int width = 0;
    int height = 0;
    // The window state the report window opens in, in the usual numbering:
    // 0 normal, 1 minimised, 2 maximised (2 in all seven).
    int windowState = 2;
    // The icon is the program's own picture, not per-definition data.
};

struct ReportDefinition {
    std::string name;
    std::string dataSource;          // "DataEnvironment1"
    std::string dataMember;          // the command whose records fill the report
    std::optional<int> reportWidth;  // unset: wide enough for the widest control
    int leftMargin = 1440;
    int rightMargin = 1440;
    int topMargin = 1440;
    int bottomMargin = 1440;
    Font font;
    std::vector<Section> sections;  // in the order of their kinds
    WindowSettings window;
    // Two report-level numbers (1 in all seven) the engine does not use.
    int unusedNumber1 = 1;
    int unusedNumber2 = 1;
};

// The report width, or, where the definition sets none, the right edge of
// its widest control.
int effectiveReportWidth(const ReportDefinition& def);

// The section of a kind, or nullptr.
const Section* findSection(const ReportDefinition& def, SectionKind kind);

// A grouped definition has a GroupHeader (and GroupFooter) around its Detail.
bool isGrouped(const ReportDefinition& def);

// The font a control is drawn in.
inline const Font& controlFont(const ReportDefinition& def, const Control& c) { return c.font ? *c.font : def.font; }

}  // namespace porutomu::reports
