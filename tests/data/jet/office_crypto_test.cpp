// Office-encrypted Access 2007+ files: the password check, the pages
// decrypted as they are read, and damaged encryption descriptors refused
// with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/format.h"
#include "data/jet/office_crypto.h"
#include "data/jet/page_file.h"
#include "data/jet/rc4.h"
#include "tests/data/jet/test_files.h"

using namespace porutomu::data;
using namespace porutomu::data::jet;
using porutomu::test::readAll;
using porutomu::test::testData;
using porutomu::test::writeAll;

namespace {

// Page size of the Access 2007+ test file; the truncation test cuts the file in multiples of it,
// and the first page test asserts that the file size is a whole number of these pages.
constexpr std::uint32_t kAcePageSize = 4096;
constexpr std::size_t kInfoPreamble = 8;  // version and flags before the XML

std::string agileFile() { return testData("real/mdbreader-office-agile-4.4.accdb").string(); }

// Reads the whole file but keeps only the first kAcePageSize bytes, the header page that unlock
// parses and that page reads return unchanged.
std::vector<std::uint8_t> headerPage()
{
    const auto all = readAll(agileFile());
    return {all.begin(), all.begin() + kAcePageSize};
}

// The page key as the header stores it, under the header's RC4 mask.
std::uint32_t encodingKeyOf(const std::vector<std::uint8_t>& page0)
{
    // The copy starts at kHeaderMaskStart rather than at the key, because the RC4 keystream runs
    // from the start of the masked block; unmasking only the four key bytes would apply the wrong
    // part of the stream.
    std::vector<std::uint8_t> block(page0.begin() + kHeaderMaskStart, page0.begin() + kHeaderPageKeyOffset + 4);
    rc4Apply(kHeaderKey, block);
    // The key's offset is taken relative to the copied block and read as a little-endian 32-bit
    // value.
    return u32le(block.data() + (kHeaderPageKeyOffset - kHeaderMaskStart));
}

std::string descriptorXml(const std::vector<std::uint8_t>& page0)
{
    // Descriptor layout: a 16-bit little-endian length, then that many bytes, the first
    // kInfoPreamble of which come before the XML. For a stored length of 1000, the XML is 992
    // bytes starting 10 bytes past kAceEncryptionInfoOffset.
    const std::size_t length = u16le(page0.data() + kAceEncryptionInfoOffset);
    const auto* start = reinterpret_cast<const char*>(page0.data() + kAceEncryptionInfoOffset + 2 + kInfoPreamble);
    return std::string(start, length - kInfoPreamble);
}

// `page0` with its descriptor's XML replaced by `xml`.
std::vector<std::uint8_t> withXml(std::vector<std::uint8_t> page0, const std::string& xml)
{
    // The new length counts the preamble too, and is written low byte first. The preamble bytes
    // stay as they were. Old bytes past a shorter XML also stay; only the length marks where the
    // XML ends.
    const std::size_t length = kInfoPreamble + xml.size();
    page0[kAceEncryptionInfoOffset] = static_cast<std::uint8_t>(length);
    page0[kAceEncryptionInfoOffset + 1] = static_cast<std::uint8_t>(length >> 8);
    std::copy(xml.begin(), xml.end(), page0.begin() + kAceEncryptionInfoOffset + 2 + kInfoPreamble);
    return page0;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // Only the first match is replaced. A miss is reported as a test failure, and the text comes
    // back unchanged, so that case's own assertion fails as well.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// The real file unlocks with its password, and every page after the header
// decrypts to a page of a known type: a wrong key or IV would give noise.
TEST(OfficeEncryption, TheAgileFileDecryptsToPlainPages)
{
    const auto page0 = headerPage();
    // The page key is decoded from the same header page, so only the password decides the outcome.
    auto cipher = OfficePageCipher::unlock(page0, encodingKeyOf(page0), "password");
    ASSERT_TRUE(cipher) << cipher.error().reason;

    auto file = PageFile::open(agileFile());
    ASSERT_TRUE(file) << file.error().reason;
    ASSERT_EQ(file->fileSize() % kAcePageSize, 0u);
    file->setPageSize(kAcePageSize);
    file->setOfficeCipher(std::move(cipher.value()));
    // The page count of this particular file.
    ASSERT_EQ(file->pageCount(), 78u);

    std::vector<std::uint8_t> page;
    ASSERT_TRUE(file->readPage(0, page));
    // Page 0 must come back byte for byte as stored, even with the cipher set.
    EXPECT_EQ(page, page0) << "the header page is never encrypted";
    int tableDefinitions = 0;
    for (std::uint32_t n = 1; n < file->pageCount(); ++n) {
        ASSERT_TRUE(file->readPage(n, page)) << "page " << n;
        // Each decrypted page must start with a type byte in the range kPageData to kPageUsageMap,
        // followed by the fixed second byte; a wrong key or IV would almost never meet both.
        EXPECT_TRUE(page[0] >= kPageData && page[0] <= kPageUsageMap && page[1] == kPageSecondByte)
            << "page " << n << " starts " << int(page[0]) << " " << int(page[1]);
        tableDefinitions += page[0] == kPageTableDef;
    }
    EXPECT_GT(tableDefinitions, 1);
    // The catalog's definition sits on page 2, as in every Jet-family file.
    ASSERT_TRUE(file->readPage(2, page));
    EXPECT_EQ(page[0], kPageTableDef);

    // Pages come back the same from the runs read ahead, decrypted once.
    std::vector<std::uint8_t> again;
    // The second read is served from the pages read ahead. After forgetReadAhead, the page is read
    // and decrypted again, and both results must match the first.
    ASSERT_TRUE(file->readPage(2, again));
    EXPECT_EQ(again, page);
    file->forgetReadAhead();
    ASSERT_TRUE(file->readPage(2, again));
    EXPECT_EQ(again, page);
}

TEST(OfficeEncryption, AWrongPasswordIsRefusedAsOne)
{
    const auto page0 = headerPage();
    // Wrong in case, by a trailing space, cut short, doubled, with a trailing NUL (the length of 9
    // keeps it), or as bytes that are not UTF-8.
    const std::string wrong[] = {
        "", "Password", "password ", "passwor", "passwordpassword", std::string("password\0", 9), "\xFF\xFE",
    };
    for (const std::string& password : wrong) {
        SCOPED_TRACE(password);
        auto cipher = OfficePageCipher::unlock(page0, encodingKeyOf(page0), password);
        ASSERT_FALSE(cipher);
        EXPECT_EQ(cipher.error().code, ErrorCode::WrongPassword);
        // The reason is one fixed string, whatever password was tried.
        EXPECT_EQ(cipher.error().reason, "wrong database password");
    }
}

TEST(OfficeEncryption, DamagedOrOtherDescriptorsAreRefusedWithAReason)
{
    const auto page0 = headerPage();
    const std::string xml = descriptorXml(page0);
    // Takes the page by value and returns the edited copy, so nested calls stack several 16-bit
    // little-endian writes on one copy of page0.
    auto setU16 = [](std::vector<std::uint8_t> p, std::size_t at, std::uint16_t v) {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        std::copy(std::begin(bytes), std::end(bytes), p.begin() + static_cast<std::ptrdiff_t>(at));
        return p;
    };
    auto withXmlChange = [&](const std::string& from, const std::string& to) {
        return withXml(page0, replaced(xml, from, to));
    };
    // Points past the length field: the version's two 16-bit halves sit at info and info + 2, and
    // the flags at info + 4, as the version 1.1 and flags cases show.
    const std::size_t info = kAceEncryptionInfoOffset + 2;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> page0;
        ErrorCode code;
        const char* reasonHas;
    } cases[] = {
        {"length past the page", setU16(page0, kAceEncryptionInfoOffset, 0xFFFF), ErrorCode::Damaged, "length"},
        {"length shorter than the version", setU16(page0, kAceEncryptionInfoOffset, 4), ErrorCode::Damaged, "length"},
        {"header page cut short", std::vector<std::uint8_t>(page0.begin(), page0.begin() + 0x2A0), ErrorCode::Damaged,
         "length"},
        {"RC4 CryptoAPI", setU16(setU16(setU16(page0, info, 3), info + 2, 2), info + 4, 0x04), ErrorCode::Unsupported,
         "RC4 CryptoAPI"},
        {"standard AES", setU16(setU16(setU16(page0, info, 4), info + 2, 2), info + 4, 0x24), ErrorCode::Unsupported,
         "standard (AES)"},
        {"unknown version", setU16(setU16(page0, info, 1), info + 2, 1), ErrorCode::Unsupported, "version 1.1"},
        {"other flags", setU16(page0, info + 4, 0x41), ErrorCode::Damaged, "flags"},
        {"no keyData", withXmlChange("<keyData ", "<keyDatum "), ErrorCode::Damaged, "keyData"},
        {"certificate only", withXmlChange("keyEncryptor/password\"><p:", "keyEncryptor/certifica\"><p:"),
         ErrorCode::Unsupported, "certificate"},
        {"spin count over the limit", withXmlChange("spinCount=\"100000\"", "spinCount=\"10000001\""),
         ErrorCode::Damaged, "spin count"},
        {"spin count past 32 bits", withXmlChange("spinCount=\"100000\"", "spinCount=\"99999999999\""),
         ErrorCode::Damaged, "spinCount"},
        {"spin count not a number", withXmlChange("spinCount=\"100000\"", "spinCount=\"-1\""), ErrorCode::Damaged,
         "spinCount"},
        {"salt not base64",
         withXmlChange("saltValue=\"lfLzDoSp6m2FkMyvPiZavA==\"", "saltValue=\"lfLz!oSp6m2FkMyvPiZavA==\""),
         ErrorCode::Damaged, "saltValue"},
        {"salt of another size", withXmlChange("saltValue=\"lfLzDoSp6m2FkMyvPiZavA==\"", "saltValue=\"lfLzDoSp\""),
         ErrorCode::Damaged, "salt"},
        {"key value too short",
         withXmlChange("sSEi0dHaeIXhw7bTCbObtwLMhjisiTOo6xtMLCFytcM=", "sSEi0dHaeIXhw7bTCbObtw=="), ErrorCode::Damaged,
         "too short"},
        {"verifier not whole blocks", withXmlChange("PpoGGddaHWNs18zrH5MN6w==", "AAAAAAAAAAAAAAAAAAAAAAA="),
         ErrorCode::Damaged, "whole number"},
        {"CFB chaining", withXmlChange("ChainingModeCBC", "ChainingModeCFB"), ErrorCode::Unsupported,
         "ChainingModeCFB"},
        {"another hash", withXmlChange("hashAlgorithm=\"SHA512\"", "hashAlgorithm=\"MD5\""), ErrorCode::Unsupported,
         "MD5"},
        {"odd key size", withXmlChange("keyBits=\"256\"", "keyBits=\"100\""), ErrorCode::Damaged, "100 bits"},
        {"hash size that does not fit", withXmlChange("hashSize=\"64\"", "hashSize=\"20\""), ErrorCode::Damaged,
         "hash the wrong size"},
        {"XML cut inside a tag", withXml(page0, xml.substr(0, xml.find("encryptedKeyValue"))), ErrorCode::Damaged,
         "does not end"},
        {"attribute without quotes", withXmlChange("keyBits=\"256\"", "keyBits=256 "), ErrorCode::Damaged,
         "not quoted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The page key always comes from the intact page0, so the damaged descriptor is the only
        // difference between cases.
        auto cipher = OfficePageCipher::unlock(c.page0, encodingKeyOf(page0), "password");
        ASSERT_FALSE(cipher);
        EXPECT_EQ(cipher.error().code, c.code) << cipher.error().reason;
        // The reason is matched by substring, so each case needs only the word that names its
        // fault.
        EXPECT_NE(cipher.error().reason.find(c.reasonHas), std::string::npos) << cipher.error().reason;
    }
}

// Every byte of the descriptor changed in turn (its spin count made 1 so
// that each try is quick): each try ends with an answer, never a crash.
TEST(OfficeEncryption, EveryChangedDescriptorByteGivesAnAnswer)
{
    const auto page0 = headerPage();
    // A spin count of 1 keeps each unlock quick across the hundreds of tries below.
    const auto quick = withXml(page0, replaced(descriptorXml(page0), "spinCount=\"100000\"", "spinCount=\"1\""));
    const std::size_t length = u16le(quick.data() + kAceEncryptionInfoOffset);
    auto intact = OfficePageCipher::unlock(quick, encodingKeyOf(page0), "password");
    ASSERT_FALSE(intact);
    // The stored verifier was made with the original spin count, so the lowered count must fail as
    // a wrong password; this shows the intact descriptor gets as far as the verifier.
    ASSERT_EQ(intact.error().code, ErrorCode::WrongPassword) << "the verifier depends on the spin count";
    int refusals = 0;
    // Covers the length field, the preamble and every byte of the XML.
    for (std::size_t at = kAceEncryptionInfoOffset; at < kAceEncryptionInfoOffset + 2 + length; ++at) {
        // The values are chosen to break numbers, quoting and tags: NUL, a quote, a tag opener and
        // 0xFF.
        for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{'"'}, std::uint8_t{'<'}, std::uint8_t{0xFF}}) {
            auto copy = quick;
            copy[at] = value;
            auto cipher = OfficePageCipher::unlock(copy, encodingKeyOf(page0), "password");
            // A change that still unlocks is allowed; the test only requires an answer.
            if (cipher)
                continue;
            EXPECT_FALSE(cipher.error().reason.empty());
            EXPECT_TRUE(cipher.error().code == ErrorCode::Damaged || cipher.error().code == ErrorCode::Unsupported ||
                        cipher.error().code == ErrorCode::WrongPassword)
                << cipher.error().reason;
            // Counts refusals made before the verifier, by the length, version, flag or XML
            // checks.
            refusals += cipher.error().code != ErrorCode::WrongPassword;
        }
    }
    EXPECT_GT(refusals, 100);
}

// A file cut short decrypts the pages it still holds and refuses the rest.
TEST(OfficeEncryption, ATruncatedFileRefusesThePagesItLost)
{
    const auto page0 = headerPage();
    auto all = readAll(agileFile());
    // Three and a half pages: pages 0 to 2 stay whole, and page 3 keeps only its first half.
    all.resize(3 * kAcePageSize + kAcePageSize / 2);
    porutomu::test::TempDir dir;
    const auto path = dir.path() / "cut.accdb";
    writeAll(path, all);
    auto cipher = OfficePageCipher::unlock(page0, encodingKeyOf(page0), "password");
    ASSERT_TRUE(cipher);
    auto file = PageFile::open(path.string());
    ASSERT_TRUE(file);
    file->setPageSize(kAcePageSize);
    file->setOfficeCipher(std::move(cipher.value()));
    std::vector<std::uint8_t> page;
    // Page 2 is still whole and decrypts to a table definition, while the half page 3 must be
    // refused as damaged.
    ASSERT_TRUE(file->readPage(2, page));
    EXPECT_EQ(page[0], kPageTableDef);
    auto lost = file->readPage(3, page);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().code, ErrorCode::Damaged);
}

// Through the database: the right password opens the file, a wrong one is
// refused as a wrong password. Until the reader reads plain Access 2007+
// files, it refuses this one as such, and there is nothing to check here.
TEST(OfficeEncryption, TheDatabaseOpensWithItsPasswordOnly)
{
    auto db = JetDatabase::open(agileFile(), "password");
    // Skips only when the reader refuses the file as an unsupported Access 2007+ format; any other
    // failure still fails the assertion below.
    if (!db && db.error().code == ErrorCode::Unsupported && db.error().reason.find("2007") != std::string::npos)
        GTEST_SKIP() << "plain Access 2007+ files are not read yet: " << db.error().reason;
    ASSERT_TRUE(db) << db.error().reason;
    const auto names = (*db)->tableNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Table1"), names.end());

    // Differs only in case, which must be refused as a wrong password, not as damage.
    auto wrong = JetDatabase::open(agileFile(), "Password");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, ErrorCode::WrongPassword);
}
