// The page codec: the factory picks identity, Jet RC4, Office RC4
// CryptoAPI or Office agile by the header and the password, and a run of
// pages decodes as those pages do one by one, whichever the codec.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/jet/crypto/page_codec.h"
#include "data/jet/format.h"
#include "data/jet/header.h"
#include "tests/data/jet/test_files.h"
#include "tools/jetwriter/encrypt.h"

using namespace porutomu::data;
using namespace porutomu::data::jet;
using porutomu::test::readAll;
using porutomu::test::testData;

namespace {

constexpr std::uint32_t kJetKey = 0x2E8D5B17u;

// A file image, what it is plain when there is a plain one to compare, and
// what the factory must make of it.
struct Image {
    std::string what;
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> plain;  // empty: no plain copy to compare
    bool encrypted = false;
    bool checkedPassword = false;
};

std::vector<Image> images()
{
    const auto mdb = readAll(testData("real/mdbreader-V2000-test.mdb"));
    const auto accdb = readAll(testData("real/mdbreader-V2010-test.accdb"));
    auto jetRc4 = mdb;
    EXPECT_TRUE(porutomu::tools::jetwriter::encryptFileImage(jetRc4, kJetKey));
    auto officeRc4 = accdb;
    EXPECT_TRUE(porutomu::tools::jetwriter::encryptFileImageOfficeRc4(officeRc4, {.password = "password"}));
    return {
        {"plain Jet 4", mdb, mdb, false, false},
        {"plain Access 2007+", accdb, accdb, false, false},
        {"Jet RC4", jetRc4, mdb, true, false},
        {"Office RC4 CryptoAPI", officeRc4, accdb, true, true},
        {"Office agile", readAll(testData("real/mdbreader-office-agile-4.4.accdb")), {}, true, true},
    };
}

Result<std::unique_ptr<const PageCodec>> codecOf(const std::vector<std::uint8_t>& image, std::string_view password)
{
    auto header = parseHeader(image);
    EXPECT_TRUE(header);
    if (!header)
        return header.error();
    const Bytes headerPage(image.data(), std::min<std::size_t>(image.size(), header->pageSize));
    return makePageCodec({.headerPage = headerPage, .officeFormat = header->isAce(), .pageKey = header->pageKey},
                         password);
}

std::uint32_t pageSizeOf(const std::vector<std::uint8_t>& image)
{
    auto header = parseHeader(image);
    return header ? header->pageSize : 0;
}

}  // namespace

// Each file gets the codec of its kind, and every page it decodes is the
// plain file's page, or one of a known type where there is no plain copy.
TEST(PageCodec, TheFactoryPicksTheCodecByTheHeader)
{
    for (const Image& image : images()) {
        SCOPED_TRACE(image.what);
        auto codec = codecOf(image.stored, "password");
        ASSERT_TRUE(codec) << codec.error().reason;
        EXPECT_EQ((*codec)->encrypted(), image.encrypted);
        EXPECT_EQ((*codec)->checkedPassword(), image.checkedPassword);
        const std::uint32_t pageSize = pageSizeOf(image.stored);
        auto pages = image.stored;
        ASSERT_TRUE((*codec)->decodePages(0, pages, pageSize));
        if (!image.plain.empty()) {
            // The header page, which holds the key, is the one page that differs.
            ASSERT_EQ(pages.size(), image.plain.size());
            EXPECT_TRUE(std::equal(pages.begin() + pageSize, pages.end(), image.plain.begin() + pageSize));
            EXPECT_EQ(image.stored == image.plain, !image.encrypted);
            continue;
        }
        for (std::size_t n = 1; n < pages.size() / pageSize; ++n)
            EXPECT_TRUE(pages[n * pageSize] >= kPageData && pages[n * pageSize] <= kPageUsageMap) << "page " << n;
    }
}

// A run of pages from anywhere, of any length, with a partial page after
// it, decodes as its pages do one at a time; page 0 and the partial page
// are left as they are.
TEST(PageCodec, ARunOfPagesDecodesAsItsPagesOneByOne)
{
    for (const Image& image : images()) {
        auto codec = codecOf(image.stored, "password");
        ASSERT_TRUE(codec) << codec.error().reason;
        const std::size_t pageSize = pageSizeOf(image.stored);
        const std::size_t pagesInFile = image.stored.size() / pageSize;
        for (std::size_t first : {0u, 1u, 2u, 5u})
            for (std::size_t count : {0u, 1u, 2u, 15u, 16u, 17u, 33u}) {
                if (first + count + 1 > pagesInFile)
                    continue;
                SCOPED_TRACE(image.what + ": pages " + std::to_string(first) + " + " + std::to_string(count));
                const auto from = image.stored.begin() + static_cast<std::ptrdiff_t>(first * pageSize);
                // The run and half of the page after it.
                const std::vector<std::uint8_t> stored(
                    from, from + static_cast<std::ptrdiff_t>(count * pageSize + pageSize / 2));
                auto expected = stored;
                for (std::size_t p = 0; p < count; ++p) {
                    const auto page = std::span<std::uint8_t>(expected).subspan(p * pageSize, pageSize);
                    ASSERT_TRUE((*codec)->decodePage(static_cast<std::uint32_t>(first + p), page));
                }
                auto got = stored;
                ASSERT_TRUE((*codec)->decodePages(static_cast<std::uint32_t>(first), got, pageSize));
                ASSERT_EQ(got, expected);
                EXPECT_TRUE(std::equal(got.end() - static_cast<std::ptrdiff_t>(pageSize / 2), got.end(),
                                       stored.end() - static_cast<std::ptrdiff_t>(pageSize / 2)));
                if (first == 0 && count > 0) {
                    EXPECT_TRUE(
                        std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(pageSize), stored.begin()));
                }
            }
    }
}

// Only Office encryption takes the password: Jet's page key is not made
// from it (the header's password field is checked apart).
TEST(PageCodec, OnlyOfficeEncryptionChecksThePassword)
{
    for (const Image& image : images()) {
        SCOPED_TRACE(image.what);
        auto codec = codecOf(image.stored, "not the password");
        if (image.checkedPassword) {
            ASSERT_FALSE(codec);
            EXPECT_EQ(codec.error().code, ErrorCode::WrongPassword);
            EXPECT_EQ(codec.error().reason, "wrong database password");
        } else {
            ASSERT_TRUE(codec) << codec.error().reason;
            EXPECT_EQ((*codec)->encrypted(), image.encrypted);
        }
    }
}
