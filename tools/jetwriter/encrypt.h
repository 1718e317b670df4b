// Encrypted copies of files written elsewhere: any plain Jet 3 or Jet 4
// file, as the desktop program's "Encrypt Database" would leave it, so that
// tests and fuzzing can run every file they have through the reader's
// decryption too.
#pragma once

#include <cstdint>
#include <vector>

#include "data/error.h"

namespace porutomu::tools::jetwriter {

// Encrypts the file image `file` in place with `pageKey` (non-zero): the key
// goes into the header and every whole page after it is encrypted; a partial
// last page is left as it is, as the reader never reads it. Errors: a file
// whose header does not parse, one that is encrypted already, a zero key.
data::Status encryptFileImage(std::vector<std::uint8_t>& file, std::uint32_t pageKey);

}  // namespace porutomu::tools::jetwriter
