// The Japanese faces the windows and reports name ("ＭＳ ゴシック",
// "ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝") are mapped to their metric-compatible
// stand-ins, the IPA fonts, where the real faces are not installed.
#pragma once

#include <string>

namespace porutomu::fonts {

// The fontconfig rules, as a document fontconfig can parse.
std::string fontAliasConfig();

// Adds the rules to the process's fontconfig configuration. Call it before
// QApplication exists, so that Qt's font database sees them. Returns false
// when fontconfig refused the rules (the faces then fall back as usual).
bool installFontAliases();

}  // namespace porutomu::fonts
