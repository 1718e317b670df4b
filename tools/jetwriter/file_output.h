// Puts the finished pages into a file: written beside it under a
// temporary name, then moved into place, so a file appears complete or not
// at all, and an existing file is never replaced unless asked.
#pragma once

#include <string>

#include "data/error.h"
#include "tools/jetwriter/pages.h"
#include "tools/jetwriter/types.h"

namespace porutomu::tools::jetwriter {

data::Status saveFile(const PageStore& pages, const std::string& path, Overwrite overwrite);

}  // namespace porutomu::tools::jetwriter
