// Encrypted copies of files written elsewhere, so that tests and fuzzing can
// run every file they have through the reader's decryption too: any plain
// Jet 3 or Jet 4 file as the desktop program's "Encrypt Database" would
// leave it, and any plain Access 2007+ file under Office RC4 CryptoAPI
// encryption ("Encrypt with Password" in its legacy form).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/error.h"

namespace porutomu::tools::jetwriter {

// Encrypts the file image `file` in place with `pageKey` (non-zero): the key
// goes into the header and every whole page after it is encrypted; a partial
// last page is left as it is, as the reader never reads it. Errors: a file
// whose header does not parse, one that is encrypted already, a zero key.
data::Status encryptFileImage(std::vector<std::uint8_t>& file, std::uint32_t pageKey);

// What an RC4 CryptoAPI copy is made with. A real file's salt and verifier
// are random; fixed ones keep test files the same from run to run.
struct OfficeRc4Options {
    std::string password;  // UTF-8
    std::uint32_t keyBits = 128;
    std::uint32_t encodingKey = 0x2E8D5B17u;  // non-zero
    std::array<std::uint8_t, 16> salt{0x51, 0x7A, 0x03, 0xC4, 0x9E, 0x21, 0x6D, 0xB8,
                                      0x0F, 0x44, 0xE2, 0x95, 0x37, 0xAA, 0x18, 0x6C};
    std::array<std::uint8_t, 16> verifier{0xD2, 0x0B, 0x7E, 0x61, 0x34, 0xF9, 0x8A, 0x15,
                                          0xC6, 0x2F, 0x93, 0x58, 0xE0, 0x4D, 0x71, 0xBC};
};

// Encrypts the plain Access 2007+ file image `file` in place with Office
// RC4 CryptoAPI encryption: the EncryptionInfo goes on the header page where
// Access keeps it, the encoding key into the header, and every whole page
// after the header is encrypted. Errors: a file that is not Access 2007+ or
// is encrypted already, a zero encoding key, a key size RC4 CryptoAPI does
// not have, a password that is not UTF-8, a header page that holds something
// where the EncryptionInfo goes.
data::Status encryptFileImageOfficeRc4(std::vector<std::uint8_t>& file, const OfficeRc4Options& options);

}  // namespace porutomu::tools::jetwriter
