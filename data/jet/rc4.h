// RC4 keystream, used by Jet to obfuscate part of the header page and to
// encrypt the pages of an encrypted file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace porutomu::data::jet {

// XORs `data` in place with the RC4 keystream of `key`. Its own inverse.
void rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

}  // namespace porutomu::data::jet
