// Building blocks of the definition files (definitions*.cpp): the fonts,
// controls and sections the definitions are written with. Internal to
// reports/; other code reads the finished definitions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "reports/model/model.h"

namespace porutomu::reports::parts {

inline constexpr const char* kDataSource = "DataEnvironment1";

// The report font of every definition.
inline Font reportFont() { return Font{"ＭＳ Ｐゴシック", 9, 400, false, false, false, 128}; }

inline Control label(std::string name, std::string caption, int left, int top, int width, int height)
{
    Control c;
    c.kind = ControlKind::Label;
    c.name = std::move(name);
    c.caption = std::move(caption);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return c;
}

inline Control textBox(std::string name, std::string field, std::string member, int left, int top, int width,
                       int height, bool canGrow, std::string format = {})
{
    Control c;
    c.kind = ControlKind::TextBox;
    c.name = std::move(name);
    c.dataField = std::move(field);
    c.dataMember = std::move(member);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.canGrow = canGrow;
    c.displayFormat = DisplayFormat{std::move(format), 1041};
    return c;
}

// An outline rectangle along the edges of its box, no fill.
inline Control shape(std::string name, int left, int top, int width, int height)
{
    Control c;
    c.kind = ControlKind::Shape;
    c.name = std::move(name);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return c;
}

inline Control withFont(Control c, const Font& font)
{
    c.font = font;
    return c;
}

inline Section section(SectionKind kind, std::string name, int height, std::vector<Control> controls = {})
{
    return Section{kind, std::move(name), height, std::move(controls)};
}

}  // namespace porutomu::reports::parts
