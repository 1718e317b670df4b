// RC4 keystream, used by Jet to obfuscate part of the header page and to
// encrypt the pages of an encrypted file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace porutomu::data::jet {

// XORs `data` in place with the RC4 keystream of `key`. Its own inverse.
// The plain form, one step after another: what every faster path is
// checked against.
void rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

// The ways rc4ApplyBlocks can step its streams. Every kernel gives exactly
// what rc4Apply gives; they differ only in speed.
enum class Rc4Kernel {
    Portable,  // four streams side by side in plain C++
    Avx512,    // sixteen streams in the lanes of AVX-512 registers
};

// Whether this processor (and build) can run `kernel`.
bool rc4KernelAvailable(Rc4Kernel kernel);
// The fastest kernel available here.
Rc4Kernel fastestRc4Kernel();

// XORs keys.size() consecutive blocks of `length` bytes from `data` on,
// block q with the RC4 keystream of keys[q] taken as four little-endian
// bytes: what rc4Apply gives block by block. An encrypted file's pages are
// such blocks, and stepping many independent streams at once is several
// times faster than one after another, whose every step waits on the last.
void rc4ApplyBlocks(std::span<const std::uint32_t> keys, std::uint8_t* data, std::size_t length);
// The same with a given kernel, which must be available (the tests compare
// each with rc4Apply).
void rc4ApplyBlocks(std::span<const std::uint32_t> keys, std::uint8_t* data, std::size_t length, Rc4Kernel kernel);

}  // namespace porutomu::data::jet
