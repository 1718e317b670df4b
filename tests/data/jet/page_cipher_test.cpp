// RC4 and the page cipher: known keystreams, and the four-stream and
// several-page paths against the one-stream, one-page path on every case.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "data/jet/format.h"
#include "data/jet/page_cipher.h"
#include "data/jet/rc4.h"

using namespace porutomu::data::jet;

namespace {

// Fills a buffer with bytes that differ from stream to stream and from run to run. Each byte is
// (seed + 7i + i/256) mod 256. Because 7·256 wraps to 0, the i>>8 term is what keeps each 256-byte
// run from repeating the one before. With seed 1, for example, i=0 gives 1, i=1 gives 8, and i=256
// gives 1+1792+1 = 1794, which is 2 mod 256.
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
        // rc4Apply works on the vector in place, so `plain` now holds the cipher. With all-zero
        // input that cipher is the bare keystream.
        rc4Apply(c.key, c.plain);
        EXPECT_EQ(c.plain, c.cipher);
    }
}

TEST(Rc4, FourStreamsGiveWhatFourCallsGive)
{
    // The second set's keys differ only in their first byte. The third set repeats one key, so all
    // four streams must come out identical to four separate calls.
    const std::array<std::array<std::uint8_t, 4>, kRc4Streams> keySets[] = {
        {{{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xC7, 0xDA, 0x39, 0x6B}, {1, 0, 0, 0}}},
        {{{0x17, 0x5B, 0x8D, 0x2E}, {0x16, 0x5B, 0x8D, 0x2E}, {0x15, 0x5B, 0x8D, 0x2E}, {0x14, 0x5B, 0x8D, 0x2E}}},
        {{{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}},  // the same key four times
    };
    for (const auto& keys : keySets)
        for (std::size_t length : {0u, 1u, 2u, 255u, 256u, 257u, 2048u, 4096u}) {
            SCOPED_TRACE(length);
            std::array<std::vector<std::uint8_t>, kRc4Streams> expected, got;
            std::array<std::uint8_t*, kRc4Streams> data{};
            for (std::size_t q = 0; q < kRc4Streams; ++q) {
                // Each stream is seeded with its own index, so output landing in the wrong stream
                // would not match.
                expected[q] = got[q] = pattern(length, static_cast<std::uint8_t>(q));
                rc4Apply(keys[q], expected[q]);
                data[q] = got[q].data();
            }
            // One call handles all four buffers, each with its own key but sharing one length.
            rc4Apply4(keys, data, length);
            EXPECT_EQ(got, expected);
        }
}

TEST(PageCipher, SeveralPagesAtOnceGiveWhatOnePageAtATimeGives)
{
    // A page size of 16 keeps pages tiny. A tail of 5 leaves a partial page after the whole ones,
    // and up to 9 pages are run per case.
    for (std::uint32_t fileKey : {0u, 1u, 0xFFFFFFFFu, 0x2E8D5B17u})
        for (std::size_t pageSize : {16u, 2048u, 4096u})
            for (std::uint32_t first : {0u, 1u, 2u, 1000u})
                for (std::size_t pages = 0; pages <= 9; ++pages)
                    for (std::size_t tail : {0u, 5u}) {
                        SCOPED_TRACE(testing::Message() << "key " << fileKey << ", page size " << pageSize << ", pages "
                                                        << first << " + " << pages << ", tail " << tail);
                        const PageCipher cipher(fileKey);
                        // The buffer holds `pages` whole pages plus `tail` extra bytes, and the
                        // first page number seeds the pattern.
                        const auto original = pattern(pages * pageSize + tail, static_cast<std::uint8_t>(first));
                        auto expected = original;
                        // The reference result applies the cipher one page at a time, numbering
                        // pages from `first`.
                        for (std::size_t p = 0; p < pages; ++p)
                            cipher.apply(first + static_cast<std::uint32_t>(p),
                                         std::span<std::uint8_t>(expected.data() + p * pageSize, pageSize));
                        auto got = original;
                        // applyPages is given only the first page number and the page size, so it
                        // must work out each page's number itself.
                        cipher.applyPages(first, got, pageSize);
                        ASSERT_EQ(got, expected);
                        // Page 0 and a partial last page are never touched; without a key nothing is.
                        if (first == 0 && pages > 0) {
                            EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(pageSize),
                                                   original.begin()));
                        }
                        EXPECT_TRUE(std::equal(got.end() - static_cast<std::ptrdiff_t>(tail), got.end(),
                                               original.end() - static_cast<std::ptrdiff_t>(tail)));
                        // The buffer must change except in three cases: no key, no pages, or only
                        // page 0. For example, fileKey 1 with first 0 and 2 pages must change page
                        // 1.
                        EXPECT_EQ(fileKey == 0 || pages == 0 || (pages == 1 && first == 0), got == original);
                    }
}
