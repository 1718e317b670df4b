#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "data/jet/codepage.h"

using namespace porutomu::data;
using namespace porutomu::data::jet;

namespace {

std::string decode(const CodePageCodec& codec, std::initializer_list<unsigned char> bytes)
{
    std::vector<std::uint8_t> v(bytes);
    return codec.decode(Bytes(v));
}

}  // namespace

TEST(CodePage932, DecodesLikeWindowsNotLikeShiftJis)
{
    auto codec = CodePageCodec::forCodePage(932);
    ASSERT_TRUE(codec) << codec.error().reason;
    const auto& c = **codec;
    struct Case {
        std::initializer_list<unsigned char> bytes;
        const char* utf8;
    } cases[] = {
        {{0x5C}, "\\"},        // backslash, not yen
        {{0x7E}, "~"},         // tilde, not overline
        {{0x87, 0x40}, "①"},   // NEC special
        {{0xFB, 0xFC}, "髙"},  // IBM extension
        {{0x87, 0x8A}, "㈱"},
        {{0x81, 0x60}, "～"},  // U+FF5E, not U+301C
        {{0x81, 0x7C}, "－"},  // U+FF0D
        {{0xB1, 0xB0}, "ｱｰ"},  // half-width katakana
        {{0x8A, 0xBF, 0x8E, 0x9A}, "漢字"},
        {{'a', 0x82, 0xA0, 'b'}, "aあb"},
        {{0x82}, "\xEF\xBF\xBD"},         // lead byte cut off at the end
        {{0x82, 0x20}, "\xEF\xBF\xBD "},  // invalid trail: one replacement, trail kept
        {{0xFF}, "\xEF\xBF\xBD"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(decode(c, k.bytes), k.utf8);
}

// Every character of the code page decodes as iconv decodes it, alone and
// inside text long enough to be decoded in several slices, with a
// two-byte character across each slice boundary.
TEST(CodePage932, EveryCharacterAsIconvDecodesIt)
{
    auto codec = CodePageCodec::forCodePage(932);
    ASSERT_TRUE(codec) << codec.error().reason;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));  // NOLINT: iconv's own sentinel
    std::string expectedLong;
    std::vector<unsigned char> longInput;
    int checked = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = -1; trail < 256; ++trail) {
            std::vector<unsigned char> in{static_cast<unsigned char>(lead)};
            if (trail >= 0)
                in.push_back(static_cast<unsigned char>(trail));
            char out[16];
            char* inPtr = reinterpret_cast<char*>(in.data());
            std::size_t inLeft = in.size(), outLeft = sizeof out;
            char* outPtr = out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Only what iconv takes whole as one character is compared here.
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
                continue;
            const std::string utf8(out, static_cast<std::size_t>(outPtr - out));
            EXPECT_EQ((*codec)->decode(Bytes(in.data(), in.size())), utf8) << lead << " " << trail;
            ++checked;
            if (in.size() == 2 && lead >= 0x81 && longInput.size() < 100000) {
                longInput.insert(longInput.end(), in.begin(), in.end());
                expectedLong += utf8;
                // An odd byte now and then moves the two-byte characters across slice ends.
                if (checked % 7 == 0) {
                    longInput.push_back('"');
                    expectedLong += '"';
                }
                // ASCII runs of every length, which are copied eight bytes at a time.
                if (checked % 11 == 0) {
                    const std::string run = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(0, checked % 23);
                    longInput.insert(longInput.end(), run.begin(), run.end());
                    expectedLong += run;
                }
            }
        }
    }
    iconv_close(cd);
    EXPECT_GT(checked, 7000);
    EXPECT_EQ((*codec)->decode(Bytes(longInput.data(), longInput.size())), expectedLong);
    // Decoded in one piece into a buffer of its own, as the dump does.
    std::vector<char> room(CodePageCodec::decodedRoom(longInput.size()));
    char* end = (*codec)->decodeInto(Bytes(longInput.data(), longInput.size()), room.data());
    EXPECT_EQ(std::string(room.data(), end), expectedLong);
}

TEST(CodePage932, EncodesForPasswordComparison)
{
    auto codec = CodePageCodec::forCodePage(932);
    ASSERT_TRUE(codec);
    auto enc = (*codec)->encode("①髙ア");
    ASSERT_TRUE(enc);
    EXPECT_EQ(*enc, std::string("\x87\x40\xFB\xFC\x83\x41", 6));
    auto bad = (*codec)->encode("😀");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, ErrorCode::Encoding);
}

TEST(CodePage1252, HighCharacters)
{
    auto codec = CodePageCodec::forCodePage(1252);
    ASSERT_TRUE(codec);
    EXPECT_EQ(decode(**codec, {0x80, 0xE4, 0x9F}), "€äŸ");
}

TEST(CodePage, UnknownCodePageIsAnError)
{
    auto codec = CodePageCodec::forCodePage(12345);
    ASSERT_FALSE(codec);
    EXPECT_EQ(codec.error().code, ErrorCode::Unsupported);
}

TEST(Jet4Text, PlainAndCompressed)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* utf8;
    } cases[] = {
        {{'A', 0, 'B', 0}, "AB"},
        {{0xFF, 0xFE, 'a', 'b', 'c'}, "abc"},
        // one-byte run, switch, two-byte run (漢 = U+6F22), switch back
        {{0xFF, 0xFE, 'x', 0x00, 0x22, 0x6F, 0x00, 'y'}, "x漢y"},
        // the marker alone decides: real writers leave the column flag clear
        // on memos they stored compressed ("Standard" in Jackcess' test2V2000)
        {{0xFF, 0xFE, 'S', 't', 'a', 'n', 'd', 'a', 'r', 'd'}, "Standard"},
        // a lone marker is an empty compressed text
        {{0xFF, 0xFE}, ""},
        // surrogate pair, and an unpaired surrogate
        {{0x3D, 0xD8, 0x00, 0xDE}, "😀"},
        {{0x3D, 0xD8, 'A', 0},
         "\xEF\xBF\xBD"
         "A"},
        // a pair split across two-byte runs still joins
        {{0xFF, 0xFE, 0x00, 0x3D, 0xD8, 0x00, 0x00, 0x03, 0xDE}, "😃"},
        // a high surrogate followed by a compressed character, or by nothing
        {{0xFF, 0xFE, 0x00, 0x3D, 0xD8, 0x00, 'z'},
         "\xEF\xBF\xBD"
         "z"},
        {{0x3D, 0xD8}, "\xEF\xBF\xBD"},
        // a low surrogate alone, two highs in a row, an odd trailing byte
        {{0x00, 0xDE, 'B', 0},
         "\xEF\xBF\xBD"
         "B"},
        {{0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, "\xEF\xBF\xBD😀"},
        {{'C', 0, 'D'}, "C"},
        // compressed bytes above ASCII are Latin-1 code points
        {{0xFF, 0xFE, 0xE9, 0xFF}, "éÿ"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        jet4TextAppend(Bytes(c.bytes), out);
        EXPECT_EQ(out, std::string("x") + c.utf8);
        // Written into a buffer of its own, the promised room is enough.
        std::vector<char> room(utf16Room(c.bytes.size()) + 1, '#');
        const char* const start = room.data();
        const char* end = jet4TextInto(Bytes(c.bytes), room.data());
        EXPECT_EQ(std::string(start, end), c.utf8);
        EXPECT_EQ(room.back(), '#');
    }
}
