// Agile encryption (office_crypto.h), inside this library: unlocking is
// four steps, each a function of its own in office_agile.cpp: the
// descriptor parsed (agile_descriptor.h) and its values read, the password
// hashed, the hash checked with the verifier, the pages' key made.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "data/error.h"
#include "data/jet/crypto/page_codec.h"

namespace porutomu::data::jet::office {

// `xml` is the descriptor, after the EncryptionInfo's version and flags.
Result<std::unique_ptr<const PageCodec>> unlockAgile(std::string_view xml, std::uint32_t encodingKey,
                                                     std::string_view password);

}  // namespace porutomu::data::jet::office
