// Usage maps: the bitmaps that list the pages a table owns.
#pragma once

#include <cstdint>
#include <vector>

#include "data/error.h"
#include "data/jet/format.h"

namespace porutomu::data::jet {

class PageFile;

// Pages listed by the usage map stored in row `pgRow`, ascending, without
// duplicates. A page beyond the end of the file is damage (a file cut
// short): Damaged, naming the page and the file's page count.
Result<std::vector<std::uint32_t>> readUsageMap(const PageFile& file, const JetFormat& format, std::uint32_t pgRow);

}  // namespace porutomu::data::jet
