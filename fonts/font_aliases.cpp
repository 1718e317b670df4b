#include "fonts/font_aliases.h"

#include <fontconfig/fontconfig.h>

namespace porutomu::fonts {
namespace {

struct Alias {
    const char* face;
    const char* standIn;
};

// Full-width names as the reports spell them, and their ASCII spellings.
constexpr Alias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"ＭＳ 明朝", "IPAMincho"},     {"MS Gothic", "IPAGothic"},        {"MS PGothic", "IPAPGothic"},
    {"MS PMincho", "IPAPMincho"},   {"MS Mincho", "IPAMincho"},
};

}  // namespace

std::string fontAliasConfig()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    for (const auto& a : kAliases) {
        // <accept> puts the stand-in after the named face: an installed
        // original still wins.
        xml += "  <alias binding=\"same\"><family>";
        xml += a.face;
        xml += "</family><accept><family>";
        xml += a.standIn;
        xml += "</family></accept></alias>\n";
    }
    xml += "</fontconfig>\n";
    return xml;
}

bool installFontAliases()
{
    if (!FcInit())
        return false;
    FcConfig* config = FcConfigGetCurrent();
    if (!config)
        return false;
    const std::string xml = fontAliasConfig();
    return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) == FcTrue;
}

}  // namespace porutomu::fonts
