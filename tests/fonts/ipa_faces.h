// The IPA faces the reports' Japanese fonts stand in for, as the font tests
// read them: skipped when missing outside CI, a failure under CI.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fonts/sfnt.h"
#include "tests/support/process.h"

namespace porutomu::fonts {

inline sfnt::Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return sfnt::Bytes(std::istreambuf_iterator<char>(in), {});
}

inline const char* const kIpaFiles[] = {
    "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",
    "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
};

// The file, or nothing when it is missing outside CI (the caller skips).
inline sfnt::Bytes ipaOrSkip(const char* path)
{
    sfnt::Bytes file = readFile(path);
    if (file.empty() && !test::underCi())
        return {};
    EXPECT_FALSE(file.empty()) << path << " is needed (fonts-ipafont)";
    return file;
}

}  // namespace porutomu::fonts
