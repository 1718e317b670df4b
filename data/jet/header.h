// The database definition page (page 0): format, code page, sort order,
// page encryption key, and the database password check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/error.h"
#include "data/jet/bytes.h"
#include "data/jet/format.h"

namespace porutomu::data::jet {

struct JetHeader {
    const JetFormat* format = nullptr;  // an ACE file has the Jet 4 layout
    std::uint8_t versionByte = 0;       // as stored: a JetVersion or an AceVersion
    int codePage = 0;
    int sortOrder = 0;
    std::uint32_t pageSize = 0;
    // Non-zero: every page after the header is encrypted with this key (PageCipher).
    std::uint32_t pageKey = 0;
    // The stored password field, de-obfuscated: code-page bytes (Jet 3) or
    // UTF-16LE (Jet 4), zero-padded. All zeros means no password is set.
    std::string storedPassword;

    JetVersion version() const { return format->version; }
    bool isAce() const { return versionByte >= kAce12; }
    bool hasPassword() const;
    // Wipes the stored password bytes.
    void forgetPassword();
};

// Parses page 0. `page0` must hold at least the first 4096 bytes of the
// file, or the whole file if it is shorter.
Result<JetHeader> parseHeader(Bytes page0);

// Checks `password` against the header: it must be valid UTF-8 and, in the
// file's own encoding, exactly the stored password, case and length
// included (the stored field's zero padding is not part of it). An empty
// stored password means none is set, and every password is accepted.
Status checkPassword(const JetHeader& header, std::string_view password);

}  // namespace porutomu::data::jet
