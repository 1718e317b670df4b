// RC4 and the page cipher: known keystreams, and the many-stream kernels and
// the several-page path against the one-stream, one-page path on every case.
#include <gtest/gtest.h>

#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "data/jet/crypto/page_cipher.h"
#include "data/jet/crypto/rc4.h"
#include "data/jet/format.h"

using namespace porutomu::data::jet;

namespace {

// Fills a buffer with seed + 7i + (i >> 8) per byte, truncated to 8 bits. For example, byte 300 is
// seed + 2101, which is seed + 53 mod 256. The i >> 8 term moves each 256-byte stretch by one, so
// the 7i cycle does not repeat exactly from one stretch to the next.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> v(size);
    for (std::size_t i = 0; i < size; ++i)
        v[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

}  // namespace

TEST(Rc4, GivesTheKnownKeystreams)
{
    // Each case holds a key, an input that rc4Apply changes in place, and the bytes that input
    // must become.
    struct Case {
        std::vector<std::uint8_t> key;
        std::vector<std::uint8_t> plain;
        std::vector<std::uint8_t> cipher;
    } cases[] = {
        // The classic test vector: "Key" over "Plaintext".
        {{'K', 'e', 'y'},
         {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'},
         {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        // Jet's header mask: the keystream of its key over zeros, as Jackcess ships it.
        {{kHeaderKey.begin(), kHeaderKey.end()},
         std::vector<std::uint8_t>(16, 0),
         {0xB5, 0x6F, 0x03, 0x62, 0x61, 0x08, 0xC2, 0x55, 0xEB, 0xA9, 0x67, 0x72, 0x43, 0x3F, 0x00, 0x9C}},
    };
    for (auto& c : cases) {
        rc4Apply(c.key, c.plain);
        EXPECT_EQ(c.plain, c.cipher);
    }
}

// Each kernel of rc4ApplyBlocks against rc4Apply block by block: block
// counts around the kernels' group sizes (4 and 16) and where a short group
// takes the padded lanes (6), lengths around their piece and word sizes, and keys that differ in one bit, agree or
// reach the extremes.
TEST(Rc4, EveryKernelGivesWhatOneBlockAtATimeGives)
{
    // Builds count 32-bit keys. Set 0 XORs the index into one base, so keys 0 and 1 differ in one
    // bit. Set 1 repeats a single key. Set 2 cycles through zero, all ones and the index times a
    // constant.
    const auto keysOf = [](int set, std::size_t count) {
        std::vector<std::uint32_t> keys(count);
        for (std::size_t q = 0; q < count; ++q) {
            const auto n = static_cast<std::uint32_t>(q);
            keys[q] = set == 0 ? 0x2E8D5B17u ^ n
                : set == 1     ? 0x09090909u
                               : (n % 3 == 0       ? 0u
                                      : n % 3 == 1 ? ~0u
                                                   : n * 0x9E3779B9u);
        }
        return keys;
    };
    // Counts the kernels actually compared, so that the check after the loop fails if an available
    // kernel was skipped.
    int kernelsRun = 0;
    for (Rc4Kernel kernel : {Rc4Kernel::Portable, Rc4Kernel::Avx512}) {
        if (!rc4KernelAvailable(kernel))
            continue;
        ++kernelsRun;
        for (int set = 0; set < 3; ++set)
            for (std::size_t count : {0u, 1u, 3u, 4u, 5u, 6u, 15u, 16u, 17u, 22u, 33u})
                for (std::size_t length : {0u, 1u, 3u, 4u, 5u, 63u, 64u, 65u, 255u, 256u, 257u, 1027u, 2048u, 4096u}) {
                    SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << ", key set " << set
                                                    << ", " << count << " blocks of " << length);
                    const auto keys = keysOf(set, count);
                    // The seed mixes the key set and the length, so runs of different sizes start
                    // from different bytes.
                    const auto original = pattern(count * length, static_cast<std::uint8_t>(set + length));
                    auto expected = original;
                    for (std::size_t q = 0; q < count; ++q) {
                        const std::uint32_t k = keys[q];
                        // The reference is keyed with each 32-bit key's bytes low byte first, for
                        // example 0x09090909 gives 09 09 09 09. rc4ApplyBlocks gets the raw
                        // integers, so the kernels must key the same way to match.
                        const std::uint8_t key[4] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                                     static_cast<std::uint8_t>(k >> 16),
                                                     static_cast<std::uint8_t>(k >> 24)};
                        // Every block starts a fresh keystream under its own key, at offset q *
                        // length.
                        rc4Apply(key, std::span<std::uint8_t>(expected.data() + q * length, length));
                    }
                    auto got = original;
                    // The buffer is read as keys.size() consecutive blocks of length bytes each.
                    rc4ApplyBlocks(keys, got.data(), length, kernel);
                    // ASSERT stops this test at the first mismatch instead of reporting every
                    // later combination.
                    ASSERT_EQ(got, expected);
                }
    }
    // This holds only if the portable kernel is always available, since one kernel is expected
    // whenever AVX-512 is not.
    EXPECT_EQ(kernelsRun, rc4KernelAvailable(Rc4Kernel::Avx512) ? 2 : 1);
    if (!rc4KernelAvailable(Rc4Kernel::Avx512))
        std::cout << "[ note ] this processor has no AVX-512: only the portable kernel was compared\n";
}

TEST(PageCipher, SeveralPagesAtOnceGiveWhatOnePageAtATimeGives)
{
    for (std::uint32_t fileKey : {0u, 1u, 0xFFFFFFFFu, 0x2E8D5B17u})
        for (std::size_t pageSize : {16u, 2048u, 4096u})
            for (std::uint32_t first : {0u, 1u, 2u, 1000u})
                for (std::size_t pages : {0u, 1u, 2u, 3u, 4u, 5u, 15u, 16u, 17u, 18u, 33u})
                    for (std::size_t tail : {0u, 5u}) {
                        SCOPED_TRACE(testing::Message() << "key " << fileKey << ", page size " << pageSize << ", pages "
                                                        << first << " + " << pages << ", tail " << tail);
                        // The cipher is built once per combination from the file key alone, and
                        // the same object serves both paths.
                        const PageCipher cipher(fileKey);
                        const auto original = pattern(pages * pageSize + tail, static_cast<std::uint8_t>(first));
                        auto expected = original;
                        // The reference path leaves the tail bytes after the last whole page as
                        // they are.
                        for (std::size_t p = 0; p < pages; ++p)
                            cipher.apply(first + static_cast<std::uint32_t>(p),
                                         std::span<std::uint8_t>(expected.data() + p * pageSize, pageSize));
                        auto got = original;
                        // applyPages gets the whole buffer, tail included, plus the starting page
                        // number and the page size. It must cut the whole pages itself.
                        cipher.applyPages(first, got, pageSize);
                        ASSERT_EQ(got, expected);
                        // Page 0 and a partial last page are never touched; without a key nothing is.
                        if (first == 0 && pages > 0) {
                            EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(pageSize),
                                                   original.begin()));
                        }
                        EXPECT_TRUE(std::equal(got.end() - static_cast<std::ptrdiff_t>(tail), got.end(),
                                               original.end() - static_cast<std::ptrdiff_t>(tail)));
                        // The output equals the input exactly when no page could change. For
                        // example, with fileKey 0, with zero pages, or with first 0 and one page,
                        // where the only page is page 0.
                        EXPECT_EQ(fileKey == 0 || pages == 0 || (pages == 1 && first == 0), got == original);
                    }
}
