// Memo and OLE values: inline, in one long-value row, or in a chain of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"
#include "data/jet/format.h"

namespace porutomu::data::jet {

class PageFile;

// Reads the value whose 12-byte header (and inline data) is `field`, and
// appends its raw bytes to `out`. `scratch` is a reusable page buffer.
Status readLongValue(const PageFile& file, const JetFormat& format, Bytes field, std::string& out,
                     std::vector<std::uint8_t>& scratch);

}  // namespace porutomu::data::jet
