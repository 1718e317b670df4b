// Sixteen RC4 streams in the lanes of AVX-512 registers. Entry i of every
// stream's state sits side by side in one 64-byte row, so the entry all
// streams read at the shared index i is one load, and the entries each
// reads at its own index j are a gather. Built for every x86-64 processor
// and run only where the processor has AVX-512.
#include "data/jet/crypto/rc4_kernels.h"

#include <cassert>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PORUTOMU_RC4_AVX512 1
// GCC 12's AVX-512 header starts some results from an "undefined" register
// that -Wuninitialized takes for a read of an uninitialised variable.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace porutomu::data::jet::detail {

#if PORUTOMU_RC4_AVX512

bool rc4Avx512Supported() { return __builtin_cpu_supports("avx512f"); }

namespace {

constexpr int kLanes = static_cast<int>(kRc4Avx512Lanes);

struct Streams {
    alignas(64) std::uint32_t s[256 * kLanes];
    __m512i b;  // every stream's j
    __m512i x;  // row a as the next step sees it
    std::uint32_t a;
};

__attribute__((target("avx512f"))) inline __m512i laneIndex()
{
    return _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

// One swap of RC4, for every lane: s[a] and s[j] trade places, where row
// a's entries are `x`. The next row is read before the stores and mended
// where a lane's j was that row, for the reason given in rc4.cpp.
__attribute__((target("avx512f"), always_inline)) inline __m512i swapRows(std::uint32_t* s, std::uint32_t a, __m512i j,
                                                                          __m512i x, __m512i& y)
{
    const __m512i at = _mm512_add_epi32(_mm512_slli_epi32(j, 4), laneIndex());
    y = _mm512_i32gather_epi32(at, s, 4);
    const std::uint32_t nextA = (a + 1) & 0xFF;
    const __m512i next = _mm512_load_si512(s + nextA * kLanes);
    _mm512_store_si512(s + a * kLanes, y);
    _mm512_i32scatter_epi32(s, at, x, 4);
    const __mmask16 moved = _mm512_cmpeq_epi32_mask(j, _mm512_set1_epi32(static_cast<int>(nextA)));
    return _mm512_mask_mov_epi32(next, moved, x);
}

// One keystream step for every lane: the byte, in the low 8 bits of a lane.
__attribute__((target("avx512f"), always_inline)) inline __m512i step(Streams& st)
{
    const __m512i low = _mm512_set1_epi32(0xFF);
    st.b = _mm512_and_si512(_mm512_add_epi32(st.b, st.x), low);
    const __m512i x = st.x;
    __m512i y;
    st.x = swapRows(st.s, st.a, st.b, x, y);
    st.a = (st.a + 1) & 0xFF;
    const __m512i at =
        _mm512_add_epi32(_mm512_slli_epi32(_mm512_and_si512(_mm512_add_epi32(x, y), low), 4), laneIndex());
    return _mm512_i32gather_epi32(at, st.s, 4);
}

__attribute__((target("avx512f"), always_inline)) inline void storePiece(std::uint8_t* at, __m128i piece)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(at), piece);
}

// XORs each lane's 64 pending bytes into its block, ending at `end`.
__attribute__((target("avx512f"), always_inline)) inline void xorPieces(std::uint8_t* data, std::size_t length,
                                                                        std::size_t end,
                                                                        const std::uint8_t (&pending)[kLanes][64])
{
    for (std::size_t q = 0; q < kRc4Avx512Lanes; ++q) {
        std::uint8_t* out = data + q * length + end - 64;
        _mm512_storeu_si512(out, _mm512_xor_si512(_mm512_loadu_si512(out), _mm512_load_si512(pending[q])));
    }
}

}  // namespace

__attribute__((target("avx512f"))) void rc4BlocksAvx512(std::span<const std::uint32_t> keys, std::uint8_t* data,
                                                        std::size_t length)
{
    assert(keys.size() == kRc4Avx512Lanes);
    Streams st;
    for (std::uint32_t i = 0; i < 256; ++i)
        _mm512_store_si512(st.s + i * kLanes, _mm512_set1_epi32(static_cast<int>(i)));

    // Key schedule: j += s[i] + key byte (i mod 4); swap s[i] and s[j].
    const __m512i low = _mm512_set1_epi32(0xFF);
    const __m512i key = _mm512_loadu_si512(keys.data());
    const __m512i keyBytes[4] = {_mm512_and_si512(key, low), _mm512_and_si512(_mm512_srli_epi32(key, 8), low),
                                 _mm512_and_si512(_mm512_srli_epi32(key, 16), low), _mm512_srli_epi32(key, 24)};
    __m512i j = _mm512_setzero_si512();
    __m512i x = _mm512_load_si512(st.s);
    for (std::uint32_t i = 0; i < 256; ++i) {
        j = _mm512_and_si512(_mm512_add_epi32(_mm512_add_epi32(j, x), keyBytes[i & 3]), low);
        __m512i y;
        x = swapRows(st.s, i, j, x, y);
    }

    st.a = 1;
    st.b = _mm512_setzero_si512();
    st.x = _mm512_load_si512(st.s + kLanes);
    // Each lane's bytes wait here for a whole 64-byte piece: the blocks lie
    // a multiple of 4 KiB apart when pages are 4096 bytes, and so many small
    // stores at addresses alike in their low 12 bits stall the loads behind
    // them.
    alignas(64) std::uint8_t pending[kLanes][64];
    const auto flush = [&](std::size_t end, std::size_t bytes) {
        for (std::size_t q = 0; q < kRc4Avx512Lanes; ++q) {
            std::uint8_t* out = data + q * length + end - bytes;
            for (std::size_t i = 0; i < bytes; ++i)
                out[i] ^= pending[q][i];
        }
    };
    std::size_t k = 0;
    for (; k + 16 <= length; k += 16) {
        // Sixteen steps, four bytes to a 32-bit word per lane...
        __m512i words[4];
        for (auto& word : words) {
            word = step(st);
            word = _mm512_or_si512(word, _mm512_slli_epi32(step(st), 8));
            word = _mm512_or_si512(word, _mm512_slli_epi32(step(st), 16));
            word = _mm512_or_si512(word, _mm512_slli_epi32(step(st), 24));
        }
        // ...turned so that each lane's sixteen bytes are one 128-bit piece:
        // piece r of byLane[c] is lane 4r + c.
        const __m512i lo01 = _mm512_unpacklo_epi32(words[0], words[1]);
        const __m512i hi01 = _mm512_unpackhi_epi32(words[0], words[1]);
        const __m512i lo23 = _mm512_unpacklo_epi32(words[2], words[3]);
        const __m512i hi23 = _mm512_unpackhi_epi32(words[2], words[3]);
        const __m512i byLane[4] = {_mm512_unpacklo_epi64(lo01, lo23), _mm512_unpackhi_epi64(lo01, lo23),
                                   _mm512_unpacklo_epi64(hi01, hi23), _mm512_unpackhi_epi64(hi01, hi23)};
        const std::size_t at = k % 64;
        for (std::size_t c = 0; c < 4; ++c) {
            storePiece(pending[c] + at, _mm512_castsi512_si128(byLane[c]));
            storePiece(pending[4 + c] + at, _mm512_extracti32x4_epi32(byLane[c], 1));
            storePiece(pending[8 + c] + at, _mm512_extracti32x4_epi32(byLane[c], 2));
            storePiece(pending[12 + c] + at, _mm512_extracti32x4_epi32(byLane[c], 3));
        }
        if (at == 48)
            xorPieces(data, length, k + 16, pending);
    }
    flush(k, k % 64);
    // The last few bytes one step at a time.
    for (; k < length; ++k) {
        alignas(16) std::uint8_t bytes[kLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm512_cvtepi32_epi8(step(st)));
        for (std::size_t q = 0; q < kRc4Avx512Lanes; ++q)
            data[q * length + k] ^= bytes[q];
    }
}

#else

bool rc4Avx512Supported() { return false; }

void rc4BlocksAvx512(std::span<const std::uint32_t>, std::uint8_t*, std::size_t)
{
    assert(false && "no AVX-512 kernel in this build");
}

#endif

}  // namespace porutomu::data::jet::detail
