// Office-encrypted Access 2007+ files, in the agile and the RC4 CryptoAPI
// form: the password check, the pages decrypted as they are read, and
// damaged encryption descriptors refused with a reason. The RC4 files are
// copies of the plain test files made by the test-file writer; npm
// mdb-reader reads them too (tests/tools/office_rc4_oracle_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "data/jet/crypto/office_crypto.h"
#include "data/jet/crypto/rc4.h"
#include "data/jet/database.h"
#include "data/jet/format.h"
#include "data/jet/page_file.h"
#include "tests/data/jet/test_files.h"
#include "tools/jetwriter/encrypt.h"

using namespace porutomu::data;
using namespace porutomu::data::jet;
using porutomu::test::readAll;
using porutomu::test::testData;
using porutomu::test::writeAll;

namespace {

// Every page of these files is 4096 bytes, so page n starts at byte n * kAcePageSize; the tests
// below slice the raw file with this, e.g. page 2 is bytes 8192 up to 12288.
constexpr std::uint32_t kAcePageSize = 4096;
// Counted in the 16-bit length at kAceEncryptionInfoOffset, so the XML itself is length - 8 bytes
// long and starts 2 + 8 bytes past that offset.
constexpr std::size_t kInfoPreamble = 8;  // version and flags before the XML

std::string agileFile() { return testData("real/mdbreader-office-agile-4.4.accdb").string(); }

// Reads the whole file and keeps only its first page, which holds the RC4-masked page key and the
// encryption descriptor.
std::vector<std::uint8_t> headerPage()
{
    const auto all = readAll(agileFile());
    return {all.begin(), all.begin() + kAcePageSize};
}

// The page key as the header stores it, under the header's RC4 mask.
std::uint32_t encodingKeyOf(const std::vector<std::uint8_t>& page0)
{
    // The block starts at kHeaderMaskStart, not at the key, because the RC4 keystream runs from
    // the start of the masked region; unmasking the four key bytes alone would XOR them with the
    // keystream's first bytes instead of the ones at their position.
    std::vector<std::uint8_t> block(page0.begin() + kHeaderMaskStart, page0.begin() + kHeaderPageKeyOffset + 4);
    rc4Apply(kHeaderKey, block);
    // The key's offset is taken relative to the start of the copied block, since the block no
    // longer begins at page offset 0.
    return u32le(block.data() + (kHeaderPageKeyOffset - kHeaderMaskStart));
}

// Assumes the stored length covers at least the 8-byte preamble; the result is the descriptor's
// XML exactly as stored, without any terminator.
std::string descriptorXml(const std::vector<std::uint8_t>& page0)
{
    const std::size_t length = u16le(page0.data() + kAceEncryptionInfoOffset);
    const auto* start = reinterpret_cast<const char*>(page0.data() + kAceEncryptionInfoOffset + 2 + kInfoPreamble);
    return std::string(start, length - kInfoPreamble);
}

// `page0` with its descriptor's XML replaced by `xml`.
std::vector<std::uint8_t> withXml(std::vector<std::uint8_t> page0, const std::string& xml)
{
    // The new length counts the preamble too, written little-endian: a 600-byte XML gives 608,
    // stored as 0x60 0x02.
    const std::size_t length = kInfoPreamble + xml.size();
    page0[kAceEncryptionInfoOffset] = static_cast<std::uint8_t>(length);
    page0[kAceEncryptionInfoOffset + 1] = static_cast<std::uint8_t>(length >> 8);
    // Bytes of the old XML past the new end stay on the page; the stored length alone tells the
    // reader where the XML ends. The page is taken by value, so the caller's copy is never
    // changed.
    std::copy(xml.begin(), xml.end(), page0.begin() + kAceEncryptionInfoOffset + 2 + kInfoPreamble);
    return page0;
}

// Only the first occurrence of `from` is replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // A missing `from` is reported as a test failure and the text comes back unchanged, so a case
    // that no longer matches the fixture fails instead of silently testing the intact header.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A header page that unlocking with "password" must refuse, and how.
struct RefusedHeader {
    // Label shown through SCOPED_TRACE when a case fails.
    const char* what;
    std::vector<std::uint8_t> page0;
    ErrorCode code;
    // A substring the error's reason must contain, not the whole reason.
    const char* reasonHas;
};

// The encoding key is passed in, taken from the intact page, so cases that cut the page short or
// change its bytes are still unlocked with a key.
void expectRefused(std::span<const RefusedHeader> cases, std::uint32_t encodingKey)
{
    for (const RefusedHeader& c : cases) {
        SCOPED_TRACE(c.what);
        auto cipher = unlockOfficeCodec(c.page0, encodingKey, "password");
        ASSERT_FALSE(cipher);
        EXPECT_EQ(cipher.error().code, c.code) << cipher.error().reason;
        // find on the reason fails the test when the expected words are absent, printing the
        // reason that was given instead.
        EXPECT_NE(cipher.error().reason.find(c.reasonHas), std::string::npos) << cipher.error().reason;
    }
}

}  // namespace

// The real file unlocks with its password, and every page after the header
// decrypts to a page of a known type: a wrong key or IV would give noise.
TEST(OfficeEncryption, TheAgileFileDecryptsToPlainPages)
{
    const auto page0 = headerPage();
    // The page key comes from the header's masked field; the password then unlocks the descriptor
    // and yields the page codec.
    auto cipher = unlockOfficeCodec(page0, encodingKeyOf(page0), "password");
    ASSERT_TRUE(cipher) << cipher.error().reason;

    auto file = PageFile::open(agileFile());
    ASSERT_TRUE(file) << file.error().reason;
    // A whole number of pages is required before the page size is set and pages are counted from
    // the file size.
    ASSERT_EQ(file->fileSize() % kAcePageSize, 0u);
    // The page size is set before the codec is handed over, and the codec is moved in, so `cipher`
    // is empty after this.
    file->setPageSize(kAcePageSize);
    file->setCodec(std::move(cipher.value()));
    ASSERT_EQ(file->pageCount(), 78u);

    std::vector<std::uint8_t> page;
    ASSERT_TRUE(file->readPage(0, page));
    // Page 0 must come back byte for byte as read raw, so the codec leaves page 0 alone.
    EXPECT_EQ(page, page0) << "the header page is never encrypted";
    int tableDefinitions = 0;
    for (std::uint32_t n = 1; n < file->pageCount(); ++n) {
        ASSERT_TRUE(file->readPage(n, page)) << "page " << n;
        // Each decrypted page must start with a page-type byte in the range kPageData to
        // kPageUsageMap and the fixed second byte; a page decrypted with a wrong key would rarely
        // pass both checks across all 77 pages.
        EXPECT_TRUE(page[0] >= kPageData && page[0] <= kPageUsageMap && page[1] == kPageSecondByte)
            << "page " << n << " starts " << int(page[0]) << " " << int(page[1]);
        // The comparison adds 1 for each table-definition page and 0 otherwise.
        tableDefinitions += page[0] == kPageTableDef;
    }
    EXPECT_GT(tableDefinitions, 1);
    // The catalog's definition sits on page 2, as in every Jet-family file.
    ASSERT_TRUE(file->readPage(2, page));
    EXPECT_EQ(page[0], kPageTableDef);

    // Pages come back the same from the runs read ahead, decrypted once.
    std::vector<std::uint8_t> again;
    // This second read of page 2 can be served from the read-ahead run that the first read filled.
    ASSERT_TRUE(file->readPage(2, again));
    EXPECT_EQ(again, page);
    // Dropping the read-ahead runs makes the next read go back to the file and decrypt the page
    // afresh.
    file->forgetReadAhead();
    ASSERT_TRUE(file->readPage(2, again));
    EXPECT_EQ(again, page);
}

TEST(OfficeEncryption, AWrongPasswordIsRefusedAsOne)
{
    const auto page0 = headerPage();
    // Near misses of the right password: empty, another case, a trailing space, a prefix, a
    // doubled text, a trailing NUL kept by the explicit length of 9, and bytes that are not valid
    // UTF-8. Every one must be reported with the same code and reason, the invalid UTF-8 included.
    const std::string wrong[] = {
        "", "Password", "password ", "passwor", "passwordpassword", std::string("password\0", 9), "\xFF\xFE",
    };
    for (const std::string& password : wrong) {
        SCOPED_TRACE(password);
        auto cipher = unlockOfficeCodec(page0, encodingKeyOf(page0), password);
        ASSERT_FALSE(cipher);
        EXPECT_EQ(cipher.error().code, ErrorCode::WrongPassword);
        EXPECT_EQ(cipher.error().reason, "wrong database password");
    }
}

TEST(OfficeEncryption, DamagedOrOtherDescriptorsAreRefusedWithAReason)
{
    const auto page0 = headerPage();
    const std::string xml = descriptorXml(page0);
    // Writes v little-endian into a copy of the page at byte `at`; e.g. v = 0x0024 at info + 4
    // stores 0x24 then 0x00.
    auto setU16 = [](std::vector<std::uint8_t> p, std::size_t at, std::uint16_t v) {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        std::copy(std::begin(bytes), std::end(bytes), p.begin() + static_cast<std::ptrdiff_t>(at));
        return p;
    };
    // Each change replaces one piece of the intact XML and writes it back with a matching length.
    auto withXmlChange = [&](const std::string& from, const std::string& to) {
        return withXml(page0, replaced(xml, from, to));
    };
    // Just past the 16-bit length: the version's two 16-bit halves sit at info and info + 2, and
    // the flags begin at info + 4.
    const std::size_t info = kAceEncryptionInfoOffset + 2;
    // Each case damages one thing and names the words the reason must contain; the cut page ends
    // at 0x2A0, so the descriptor's stored length runs past the bytes that remain.
    const RefusedHeader cases[] = {
        {"length past the page", setU16(page0, kAceEncryptionInfoOffset, 0xFFFF), ErrorCode::Damaged, "length"},
        {"length shorter than the version", setU16(page0, kAceEncryptionInfoOffset, 4), ErrorCode::Damaged, "length"},
        {"header page cut short", std::vector<std::uint8_t>(page0.begin(), page0.begin() + 0x2A0), ErrorCode::Damaged,
         "length"},
        {"RC4 CryptoAPI flags over an XML descriptor",
         setU16(setU16(setU16(page0, info, 3), info + 2, 2), info + 4, 0x04), ErrorCode::Damaged,
         "EncryptionHeader size"},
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
    // All cases share the key unmasked from the intact page.
    expectRefused(cases, encodingKeyOf(page0));
}

// What a reader of XML must make of a descriptor, where the hand-written
// tag scanner this reader had went wrong: character references in an
// attribute, a document type declaration, namespaces by their URI whatever
// the prefix, and CDATA sections as text.
TEST(OfficeEncryption, TheDescriptorIsReadAsXml)
{
    const auto page0 = headerPage();
    const std::string xml = descriptorXml(page0);
    // The declaration is matched whole, so the inserted DOCTYPE in the cases below lands right
    // after it.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    const std::string kEncryptionNs = "http://schemas.microsoft.com/office/2006/encryption";
    const std::string kPasswordNs = "http://schemas.microsoft.com/office/2006/keyEncryptor/password";
    auto withXmlChange = [&](const std::string& from, const std::string& to) {
        return withXml(page0, replaced(xml, from, to));
    };
    // Puts `text` right after the XML declaration, where a document type declaration may appear.
    auto afterDeclaration = [&](const std::string& text) { return withXmlChange(declaration, declaration + text); };
    // The encryption namespace under the prefix e, the password one as the
    // default namespace of encryptedKey alone.
    std::string prefixed = xml;
    // Adds the prefix "e:" to each element of the encryption namespace, opening and closing tags
    // alike.
    for (const char* tag : {"<encryption ", "<keyData ", "<keyEncryptors>", "<keyEncryptor ", "</keyEncryptor>",
                            "</keyEncryptors>", "</encryption>"}) {
        const std::string name(tag);
        // A closing tag's name starts after "</", an opening tag's after "<", e.g. "</encryption>"
        // becomes "</e:encryption>".
        const std::size_t at = name[1] == '/' ? 2 : 1;
        prefixed = replaced(prefixed, name, name.substr(0, at) + "e:" + name.substr(at));
    }
    // Only the attribute name changes here; the URI and its closing quote stay, so the root now
    // binds the encryption namespace to "e" and no longer has a default namespace.
    prefixed = replaced(prefixed, "xmlns=\"" + kEncryptionNs, "xmlns:e=\"" + kEncryptionNs);
    // encryptedKey loses its "p:" prefix and declares the password namespace as its own default,
    // so that element alone is in it.
    prefixed = replaced(prefixed, "<p:encryptedKey ", "<encryptedKey xmlns=\"" + kPasswordNs + "\" ");

    // Descriptors that are well-formed XML and must open with "password" despite how they are
    // written.
    const struct {
        const char* what;
        std::vector<std::uint8_t> page0;
    } opened[] = {
        // The scanner took these values as written and refused them as not a
        // number, not base64 and an unknown hash.
        {"a character reference in a number", withXmlChange("spinCount=\"100000\"", "spinCount=\"10&#48;000\"")},
        {"character references in base64",
         withXmlChange("saltValue=\"lfLzDoSp6m2FkMyvPiZavA==\"", "saltValue=\"lfLzDoSp6m2FkMyvPiZavA&#x3D;&#61;\"")},
        {"a character reference in a hash's name",
         withXmlChange("hashAlgorithm=\"SHA512\" saltValue=\"DAyc", "hashAlgorithm=\"SHA&#53;12\" saltValue=\"DAyc")},
        // Namespaces by their URI, under whatever prefix (the scanner, which
        // matched local names alone, opened these too).
        {"the encryption namespace under a prefix", withXml(page0, prefixed)},
        {"the password namespace under another prefix",
         withXml(page0,
                 replaced(replaced(replaced(xml, "xmlns:p=", "xmlns:pw="), "<p:encryptedKey", "<pw:encryptedKey"),
                          "xmlns:c=", "xmlns:p="))},
        // The scanner ended the CDATA section at its first '>' and took the
        // keyData in it, which names no cipher, for the descriptor's.
        {"CDATA holding markup", withXmlChange("<keyData ", "<![CDATA[ a > b <keyData keyBits=\"100\"/> ]]><keyData ")},
        // As before: comments are skipped.
        {"a comment holding markup", withXmlChange("<keyData ", "<!-- <keyData keyBits=\"100\"/> --><keyData ")},
    };
    // Read once so each case can decrypt the same raw page 2.
    const auto file = readAll(agileFile());
    for (const auto& c : opened) {
        SCOPED_TRACE(c.what);
        auto codec = unlockOfficeCodec(c.page0, encodingKeyOf(c.page0), "password");
        ASSERT_TRUE(codec) << codec.error().reason;
        // Page 2 is copied raw from the file and decrypted in place; a table definition there
        // shows that the descriptor, however it was written, gave the same key and IV.
        std::vector<std::uint8_t> page(file.begin() + 2 * kAcePageSize, file.begin() + 3 * kAcePageSize);
        ASSERT_TRUE((*codec)->decodePage(2, page));
        EXPECT_EQ(page[0], kPageTableDef);
    }

    // Descriptors that must be refused with "password": document type declarations of any kind,
    // entities the reader does not resolve into the expected value, elements outside the expected
    // namespaces, and an unterminated CDATA section.
    const RefusedHeader refused[] = {
        // The scanner skipped the declaration to its first '>' and opened the file.
        {"a document type with an external entity",
         afterDeclaration("<!DOCTYPE encryption [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"), ErrorCode::Damaged,
         "document type"},
        {"a document type with an entity that is used",
         withXml(page0,
                 replaced(replaced(xml, declaration, declaration + "<!DOCTYPE encryption [<!ENTITY n \"100000\">]>"),
                          "spinCount=\"100000\"", "spinCount=\"&n;\"")),
         ErrorCode::Damaged, "document type"},
        {"a bare document type", afterDeclaration("<!DOCTYPE encryption>"), ErrorCode::Damaged, "document type"},
        // The scanner named the cipher "AES&amp;".
        {"a predefined entity in the cipher's name",
         withXmlChange(
             "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"DAyc",
             "cipherAlgorithm=\"AES&amp;\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"DAyc"),
         ErrorCode::Unsupported, "the cipher AES&,"},
        {"an entity never declared", withXmlChange("spinCount=\"100000\"", "spinCount=\"&n;\""), ErrorCode::Damaged,
         "undefined entity"},
        // The scanner matched local names, whatever their namespace, and opened these.
        {"keyData in another namespace", withXmlChange("<keyData ", "<keyData xmlns=\"urn:other\" "),
         ErrorCode::Damaged, "no keyData"},
        {"the descriptor in another namespace", withXmlChange("xmlns=\"" + kEncryptionNs, "xmlns=\"urn:other"),
         ErrorCode::Damaged, "no keyData"},
        {"encryptedKey in another namespace",
         withXmlChange("xmlns:p=\"" + kPasswordNs, "xmlns:p=\"" + kPasswordNs + "/other"), ErrorCode::Unsupported,
         "certificate"},
        {"an undeclared prefix", withXmlChange("<p:encryptedKey", "<q:encryptedKey"), ErrorCode::Damaged,
         "not well-formed"},
        // The scanner took the markup after the CDATA section's first '>'.
        {"CDATA that does not end", withXmlChange("<keyData ", "<![CDATA[ > <keyData "), ErrorCode::Damaged,
         "does not end"},
    };
    // Refused cases share the key from the intact page, as above.
    expectRefused(refused, encodingKeyOf(page0));
}

namespace {

// How unlocking with "password" answers the header page with each byte of
// [from, to) changed to each of `values` in turn. Every try must open or be
// refused with a reason, as damage, as unsupported or as a wrong password.
struct ChangedByteAnswers {
    // Tries that unlocked a codec with "password".
    int opened = 0;
    int refusals = 0;  // as damage or unsupported
};
// Tries every value at every offset in [from, to), each on a fresh copy of the page, so only one
// byte differs from page0 at a time.
ChangedByteAnswers answersToChangedBytes(const std::vector<std::uint8_t>& page0, std::uint32_t encodingKey,
                                         std::size_t from, std::size_t to, std::initializer_list<std::uint8_t> values)
{
    ChangedByteAnswers answers;
    for (std::size_t at = from; at < to; ++at) {
        for (std::uint8_t value : values) {
            auto changed = page0;
            changed[at] = value;
            auto cipher = unlockOfficeCodec(changed, encodingKey, "password");
            if (cipher) {
                ++answers.opened;
                continue;
            }
            // Each refusal must carry a reason, whatever its code.
            EXPECT_FALSE(cipher.error().reason.empty());
            EXPECT_TRUE(cipher.error().code == ErrorCode::Damaged || cipher.error().code == ErrorCode::Unsupported ||
                        cipher.error().code == ErrorCode::WrongPassword)
                << "byte " << at << " made " << int{value} << ": " << cipher.error().reason;
            // Wrong-password answers are not counted: a change that leaves the XML valid but
            // alters the key data ends that way.
            answers.refusals += cipher.error().code != ErrorCode::WrongPassword;
        }
    }
    return answers;
}

}  // namespace

// Every byte of the descriptor changed in turn (its spin count made 1 so
// that each try is quick): each try ends with an answer, never a crash.
TEST(OfficeEncryption, EveryChangedDescriptorByteGivesAnAnswer)
{
    const auto page0 = headerPage();
    // Spin count 1 makes each of the many key derivations below cheap.
    const auto quick = withXml(page0, replaced(descriptorXml(page0), "spinCount=\"100000\"", "spinCount=\"1\""));
    const std::size_t length = u16le(quick.data() + kAceEncryptionInfoOffset);
    // The verifier was made with the real spin count, so even the intact quick header cannot open;
    // every changed byte that keeps the descriptor readable therefore ends as a wrong password,
    // and anything else as a refusal.
    auto intact = unlockOfficeCodec(quick, encodingKeyOf(page0), "password");
    ASSERT_FALSE(intact);
    ASSERT_EQ(intact.error().code, ErrorCode::WrongPassword) << "the verifier depends on the spin count";
    // The range runs from the 16-bit length through the last XML byte; NUL, a quote, '<' and 0xFF
    // can each break a length, a quoted value, a tag or the UTF-8.
    const auto answers = answersToChangedBytes(quick, encodingKeyOf(page0), kAceEncryptionInfoOffset,
                                               kAceEncryptionInfoOffset + 2 + length, {0x00, '"', '<', 0xFF});
    // More than 100 of the tries must be refused as damaged or unsupported, rather than all ending
    // as a wrong password.
    EXPECT_GT(answers.refusals, 100);
}

// A file cut short decrypts the pages it still holds and refuses the rest.
TEST(OfficeEncryption, ATruncatedFileRefusesThePagesItLost)
{
    const auto page0 = headerPage();
    auto all = readAll(agileFile());
    // Keeps pages 0 to 2 whole and the first half of page 3.
    all.resize(3 * kAcePageSize + kAcePageSize / 2);
    porutomu::test::TempDir dir;
    const auto path = dir.path() / "cut.accdb";
    writeAll(path, all);
    auto cipher = unlockOfficeCodec(page0, encodingKeyOf(page0), "password");
    ASSERT_TRUE(cipher);
    auto file = PageFile::open(path.string());
    ASSERT_TRUE(file);
    file->setPageSize(kAcePageSize);
    file->setCodec(std::move(cipher.value()));
    std::vector<std::uint8_t> page;
    // Page 2 still lies wholly inside the cut file and decrypts to a table definition.
    ASSERT_TRUE(file->readPage(2, page));
    EXPECT_EQ(page[0], kPageTableDef);
    // Page 3 is only half present, and reading it must fail as damage instead of decrypting a
    // partial page.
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
    // Only the refusal of Access 2007+ files as such is skipped; any other failure to open still
    // fails the test below.
    if (!db && db.error().code == ErrorCode::Unsupported && db.error().reason.find("2007") != std::string::npos)
        GTEST_SKIP() << "plain Access 2007+ files are not read yet: " << db.error().reason;
    ASSERT_TRUE(db) << db.error().reason;
    // A table named Table1 proves the catalog was read through the decrypted pages.
    const auto names = (*db)->tableNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Table1"), names.end());

    // Differs from the right password only in its first letter's case.
    auto wrong = JetDatabase::open(agileFile(), "Password");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, ErrorCode::WrongPassword);
}

// ---------------------------------------------------------------- RC4 CryptoAPI

namespace {

namespace cryptoapi = porutomu::data::jet::cryptoapi;
namespace fs = std::filesystem;

// Keeps only .accdb files whose header parses and whose page key is 0, the plain files the writer
// can turn into RC4 copies; files whose header does not parse are left out.
std::vector<fs::path> plainAccdbFiles()
{
    std::vector<fs::path> files;
    for (const auto& file : porutomu::test::databaseFiles()) {
        auto header = parseHeader(readAll(file));
        if (file.extension() == ".accdb" && header && header->pageKey == 0)
            files.push_back(file);
    }
    return files;
}

// The writer encrypts the file image in place; on failure a test failure is recorded and the bytes
// are returned as the writer left them.
std::vector<std::uint8_t> rc4Copy(const fs::path& plain, std::uint32_t keyBits, const std::string& password)
{
    auto bytes = readAll(plain);
    const Status st =
        porutomu::tools::jetwriter::encryptFileImageOfficeRc4(bytes, {.password = password, .keyBits = keyBits});
    EXPECT_TRUE(st) << st.error().reason;
    return bytes;
}

// Every table's name and rows, up to the first error, and that error.
struct Reading {
    // Tables in the order tableNames gives them, each with its rows in reading order.
    std::vector<std::pair<std::string, std::vector<std::vector<Value>>>> tables;
    // Empty when everything was read; otherwise the reason of the first error.
    std::string error;
    // Two readings are equal only when they hold the same tables, the same rows and the same error
    // text, so a plain file and its copy must fail in the same way.
    bool operator==(const Reading&) const = default;
};

// Stops at the first error and keeps what was read before it; a table whose rows cannot be opened
// is still listed, with no rows.
Reading readEverything(const fs::path& file, const std::string& password)
{
    Reading r;
    auto db = JetDatabase::open(file.string(), password);
    if (!db) {
        r.error = db.error().reason;
        return r;
    }
    for (const auto& name : (*db)->tableNames()) {
        // The table's entry is added before its rows are opened, so it shows up even when opening
        // them fails.
        auto& table = r.tables.emplace_back(name, std::vector<std::vector<Value>>{});
        auto rows = (*db)->openRows(name);
        if (!rows) {
            r.error = rows.error().reason;
            return r;
        }
        // `row` is reused for every call to next and copied into the table each time.
        for (std::vector<Value> row;;) {
            auto more = (*rows)->next(row);
            // next returns an error, false at the end of the rows, or true with a row filled in.
            if (!more) {
                r.error = more.error().reason;
                return r;
            }
            if (!*more)
                break;
            table.second.push_back(row);
        }
    }
    return r;
}

// Lower-case hex, two digits per byte with the high nibble first, e.g. {0x1A, 0x82} gives "1a82".
std::string hex(std::span<const std::uint8_t> bytes)
{
    std::string out;
    for (std::uint8_t b : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

// Where the parts of the writer's EncryptionInfo lie on the header page.
constexpr std::size_t kInfo = kAceEncryptionInfoOffset + 2;
// Where the EncryptionHeader starts, at its fixed offset within that structure.
constexpr std::size_t kEncHeader = kInfo + cryptoapi::kHeaderOffset;

// The EncryptionVerifier follows the header, so its start is kEncHeader plus the header size
// stored at kInfo + kHeaderSizeOffset; a stored size of 140 would put it 140 bytes past
// kEncHeader.
std::size_t verifierAt(const std::vector<std::uint8_t>& page0)
{
    return kEncHeader + u32le(page0.data() + kInfo + cryptoapi::kHeaderSizeOffset);
}

// Writes v little-endian into a copy: 0x11223344 becomes 44 33 22 11.
std::vector<std::uint8_t> withU32(std::vector<std::uint8_t> p, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    return p;
}

// The 16-bit form, e.g. 0x0203 becomes 03 02.
std::vector<std::uint8_t> withU16(std::vector<std::uint8_t> p, std::size_t at, std::uint16_t v)
{
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
    return p;
}

}  // namespace

// Known answers, computed apart from this program with the OpenSSL command
// line: H0 = `openssl dgst -sha1` of the salt 00 01 .. 0F and "password" in
// UTF-16LE; the key of block 0x2E8D5B12 (encoding key 0x2E8D5B17 XOR page 5)
// from `openssl dgst -sha1` of H0 and 12 5B 8D 2E; the keystream from
// `openssl enc -rc4 -K KEY -nosalt` over zeros, KEY being the hash's first
// 16 bytes, or its first 5 and 11 zeros for a 40-bit key.
TEST(OfficeRc4CryptoApi, PageKeysAreThoseTheFormatDerives)
{
    // The salt bytes 00 01 .. 0F of the known answers above.
    std::array<std::uint8_t, 16> salt{};
    for (std::size_t i = 0; i < salt.size(); ++i)
        salt[i] = static_cast<std::uint8_t>(i);
    const struct {
        std::uint32_t keyBits;
        const char* keystream;
    } cases[] = {
        {128, "1a8236096325b29e556eb8f3c420b538"},
        {40, "1d24962901a586a7d0970812274c1ce6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyBits);
        // Keys come only from the salt, the password and the key size.
        auto keys = cryptoapi::Keys::derive(salt, "password", c.keyBits);
        ASSERT_TRUE(keys) << keys.error().reason;
        std::array<std::uint8_t, 16> page{};
        // The page is all zeros, so applying the keys to it leaves the raw keystream, which hex
        // prints for comparison.
        ASSERT_TRUE(keys->applyToPage(0x2E8D5B17u, 5, page));
        EXPECT_EQ(hex(page), c.keystream);
    }
    // Sizes the derivation must refuse: 0, 32, 44 (not a whole number of bytes), 136 and 256; a
    // size of 0 is refused here even though a descriptor may use it for 40 bits.
    for (std::uint32_t bits : {0u, 32u, 44u, 136u, 256u}) {
        auto keys = cryptoapi::Keys::derive(salt, "password", bits);
        ASSERT_FALSE(keys) << bits;
        EXPECT_EQ(keys.error().code, ErrorCode::Semantic);
    }
}

// Each page of a copy decrypts to the plain file's page, byte for byte,
// and the copy reads as the plain file does, with keys of 40 to 128 bits.
TEST(OfficeRc4CryptoApi, CopiesOfThePlainFilesReadAsThePlainFiles)
{
    const auto files = plainAccdbFiles();
    // At least three plain files must be found, so the test cannot pass on an empty set.
    ASSERT_GE(files.size(), 3u);
    porutomu::test::TempDir dir;
    for (const auto& file : files) {
        const auto plain = readAll(file);
        // The plain file read with no password gives the reading every copy must match.
        const Reading expected = readEverything(file, "");
        ASSERT_TRUE(expected.error.empty()) << expected.error;
        for (std::uint32_t bits : {40u, 64u, 128u}) {
            SCOPED_TRACE(file.filename().string() + ", " + std::to_string(bits) + " bits");
            // A password with characters beyond ASCII, so it must go through the UTF-16LE form the
            // key derivation hashes.
            const auto copy = rc4Copy(file, bits, "ぱすワード");
            ASSERT_EQ(copy.size(), plain.size());
            // The copy's own header page holds its RC4 descriptor and its page key.
            const std::vector<std::uint8_t> page0(copy.begin(), copy.begin() + kAcePageSize);
            auto cipher = unlockOfficeCodec(page0, encodingKeyOf(page0), "ぱすワード");
            ASSERT_TRUE(cipher) << cipher.error().reason;
            // Page 0 is skipped, since the header page is not encrypted.
            for (std::size_t n = 1; n < plain.size() / kAcePageSize; ++n) {
                const auto at = static_cast<std::ptrdiff_t>(n * kAcePageSize);
                std::vector<std::uint8_t> page(copy.begin() + at, copy.begin() + at + kAcePageSize);
                // Each page of the copy must differ from the plain page, so the writer encrypted
                // it.
                ASSERT_FALSE(std::equal(page.begin(), page.end(), plain.begin() + at)) << "page " << n << " plain";
                // Each page decrypts in place with its own page number.
                ASSERT_TRUE((*cipher)->decodePage(static_cast<std::uint32_t>(n), page));
                ASSERT_TRUE(std::equal(page.begin(), page.end(), plain.begin() + at)) << "page " << n;
            }
            const auto path = dir.path() / "rc4.accdb";
            writeAll(path, copy);
            EXPECT_EQ(readEverything(path, "ぱすワード"), expected);
            // Reading the copy must not write to it.
            EXPECT_EQ(readAll(path), copy) << "the reader changed the file";
        }
    }
}

TEST(OfficeRc4CryptoApi, AWrongPasswordIsRefusedAsOne)
{
    porutomu::test::TempDir dir;
    for (std::uint32_t bits : {40u, 128u}) {
        const auto path = dir.path() / "rc4.accdb";
        // Each key size overwrites the same path with a fresh copy.
        writeAll(path, rc4Copy(testData("real/mdbreader-V2010-test.accdb"), bits, "password"));
        const std::string wrong[] = {
            "", "Password", "password ", "passwor", "passwordpassword", std::string("password\0", 9), "\xFF\xFE"};
        for (const std::string& password : wrong) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + password);
            auto db = JetDatabase::open(path.string(), password);
            ASSERT_FALSE(db);
            EXPECT_EQ(db.error().code, ErrorCode::WrongPassword);
            EXPECT_EQ(db.error().reason, "wrong database password");
        }
        // The same file opens with the right password, so the refusals above come from the
        // password alone.
        EXPECT_TRUE(JetDatabase::open(path.string(), "password"));
    }
}

TEST(OfficeRc4CryptoApi, DamagedOrOtherDescriptorsAreRefusedWithAReason)
{
    const auto copy = rc4Copy(testData("real/mdbreader-V2010-test.accdb"), 128, "password");
    const std::vector<std::uint8_t> page0(copy.begin(), copy.begin() + kAcePageSize);
    // Offsets are taken from the intact page, so the cut case keeps 30 bytes of the verifier.
    const std::size_t verifier = verifierAt(page0);
    // The stored length of the whole EncryptionInfo, used to put sizes just short of what the
    // structure needs.
    const std::uint16_t length = u16le(page0.data() + kAceEncryptionInfoOffset);
    using namespace cryptoapi;
    // The last three cases leave the descriptor well-formed but change what the password is
    // checked against, so they end as a wrong password, not as damage.
    const RefusedHeader cases[] = {
        {"length past the page", withU16(page0, kAceEncryptionInfoOffset, 0xFFFF), ErrorCode::Damaged, "length"},
        {"length without the header size", withU16(page0, kAceEncryptionInfoOffset, 10), ErrorCode::Damaged,
         "ends before its EncryptionHeader"},
        {"length one short of the verifier", withU16(page0, kAceEncryptionInfoOffset, length - 1), ErrorCode::Damaged,
         "EncryptionVerifier does not fit"},
        {"header page cut in the verifier", std::vector<std::uint8_t>(page0.begin(), page0.begin() + verifier + 30),
         ErrorCode::Damaged, "length"},
        {"header size past the structure", withU32(page0, kInfo + kHeaderSizeOffset, 0xFFFFFFFFu), ErrorCode::Damaged,
         "EncryptionHeader size 4294967295"},
        {"header size short of its fields", withU32(page0, kInfo + kHeaderSizeOffset, kHeaderFixedBytes - 1),
         ErrorCode::Damaged, "EncryptionHeader size 31"},
        {"header size leaving no room for the verifier", withU32(page0, kInfo + kHeaderSizeOffset, length - 12 - 59),
         ErrorCode::Damaged, "EncryptionVerifier does not fit"},
        {"no salt", withU32(page0, verifier + kSaltSizeOffset, 0), ErrorCode::Damaged, "salt of 0 bytes"},
        {"a salt too long", withU32(page0, verifier + kSaltSizeOffset, 17), ErrorCode::Damaged, "salt of 17 bytes"},
        {"a salt past 32 bits", withU32(page0, verifier + kSaltSizeOffset, 0xFFFFFFFFu), ErrorCode::Damaged,
         "salt of 4294967295 bytes"},
        {"no verifier hash", withU32(page0, verifier + kVerifierHashSizeOffset, 0), ErrorCode::Damaged,
         "verifier hash of 0 bytes"},
        {"a short verifier hash", withU32(page0, verifier + kVerifierHashSizeOffset, 19), ErrorCode::Damaged,
         "verifier hash of 19 bytes"},
        {"an AES-sized verifier hash", withU32(page0, verifier + kVerifierHashSizeOffset, 32), ErrorCode::Damaged,
         "verifier hash of 32 bytes"},
        {"a 32-bit key", withU32(page0, kEncHeader + kKeySizeOffset, 32), ErrorCode::Damaged, "key of 32 bits"},
        {"a 136-bit key", withU32(page0, kEncHeader + kKeySizeOffset, 136), ErrorCode::Damaged, "key of 136 bits"},
        {"a key of odd bits", withU32(page0, kEncHeader + kKeySizeOffset, 44), ErrorCode::Damaged, "key of 44 bits"},
        {"a key past 32 bits", withU32(page0, kEncHeader + kKeySizeOffset, 0xFFFFFFFFu), ErrorCode::Damaged,
         "key of 4294967295 bits"},
        {"flags of no encryption", withU32(page0, kInfo + kFlagsOffset, 0), ErrorCode::Damaged, "flags"},
        {"standard AES by its flags", withU32(page0, kInfo + kFlagsOffset, kFlagCryptoApi | kFlagAes),
         ErrorCode::Unsupported, "standard (AES)"},
        {"standard AES by its cipher", withU32(page0, kEncHeader + kAlgIdOffset, kAlgIdAes128), ErrorCode::Unsupported,
         "standard (AES)"},
        {"standard AES by the header's flags",
         withU32(withU32(page0, kEncHeader + kAlgIdOffset, 0), kEncHeader + kHeaderFlagsOffset,
                 kFlagCryptoApi | kFlagAes),
         ErrorCode::Unsupported, "standard (AES)"},
        {"extensible", withU32(page0, kInfo + kFlagsOffset, kFlagExternal), ErrorCode::Unsupported, "extensible"},
        {"another cipher", withU32(page0, kEncHeader + kAlgIdOffset, 0x6802), ErrorCode::Unsupported, "0x6802"},
        {"a cipher by flags that name none",
         withU32(withU32(page0, kEncHeader + kAlgIdOffset, 0), kEncHeader + kHeaderFlagsOffset, 0), ErrorCode::Damaged,
         "names no cipher"},
        {"another hash", withU32(page0, kEncHeader + kAlgIdHashOffset, 0x8003), ErrorCode::Unsupported, "0x8003"},
        {"version 4.3", withU16(page0, kInfo + kVersionMinorOffset, 3), ErrorCode::Unsupported, "version 4.3"},
        {"a changed verifier", withU32(page0, verifier + kEncryptedVerifierOffset, 0), ErrorCode::WrongPassword,
         "wrong database password"},
        {"a changed verifier hash", withU32(page0, verifier + kEncryptedVerifierHashOffset + 16, 0),
         ErrorCode::WrongPassword, "wrong database password"},
        {"another salt", withU32(page0, verifier + kSaltOffset, 0), ErrorCode::WrongPassword,
         "wrong database password"},
    };
    // The encoding key comes from the intact page for every case.
    expectRefused(cases, encodingKeyOf(page0));

    // What the format lets a file leave to the flags: the cipher, the hash,
    // and a key size of 0, which means 40 bits.
    const auto forty = rc4Copy(testData("real/mdbreader-V2010-test.accdb"), 40, "password");
    const std::vector<std::uint8_t> page40(forty.begin(), forty.begin() + kAcePageSize);
    const struct {
        const char* what;
        std::vector<std::uint8_t> page0;
    } accepted[] = {
        {"cipher by the flags", withU32(page0, kEncHeader + kAlgIdOffset, kAlgIdByFlags)},
        {"hash by the flags", withU32(page0, kEncHeader + kAlgIdHashOffset, kAlgIdByFlags)},
        {"version 2.2", withU16(page0, kInfo + kVersionMajorOffset, 2)},
        {"key size 0 for 40 bits", withU32(page40, kEncHeader + kKeySizeOffset, 0)},
    };
    // Each accepted descriptor must unlock with "password".
    for (const auto& a : accepted) {
        SCOPED_TRACE(a.what);
        auto cipher = unlockOfficeCodec(a.page0, encodingKeyOf(a.page0), "password");
        EXPECT_TRUE(cipher) << cipher.error().reason;
    }
    // Read as 40 bits, a 128-bit file derives other keys, so the verifier fails to match and the
    // answer is a wrong password, not damage.
    auto notFortyBits =
        unlockOfficeCodec(withU32(page0, kEncHeader + kKeySizeOffset, 0), encodingKeyOf(page0), "password");
    ASSERT_FALSE(notFortyBits);
    EXPECT_EQ(notFortyBits.error().code, ErrorCode::WrongPassword) << "a 128-bit file read with 40-bit keys";
}

// Every byte of the descriptor changed in turn: each try ends with an
// answer, never a crash.
TEST(OfficeRc4CryptoApi, EveryChangedDescriptorByteGivesAnAnswer)
{
    const auto copy = rc4Copy(testData("real/mdbreader-V2010-test.accdb"), 128, "password");
    const std::vector<std::uint8_t> page0(copy.begin(), copy.begin() + kAcePageSize);
    const std::size_t length = u16le(page0.data() + kAceEncryptionInfoOffset);
    // The range runs from the 16-bit length to 4 bytes past the structure's stored end, so bytes
    // just outside it are tried too.
    const auto answers = answersToChangedBytes(page0, encodingKeyOf(page0), kAceEncryptionInfoOffset,
                                               kInfo + length + 4, {0x00, 0x01, 0x80, 0xFF});
    // More than 50 tries must be refused as damaged or unsupported.
    EXPECT_GT(answers.refusals, 50);
    // The provider's name, reserved fields and the bytes after the structure
    // play no part.
    EXPECT_GT(answers.opened, 300);
}

// A copy cut short reads as the plain file cut at the same place.
TEST(OfficeRc4CryptoApi, ACopyCutShortReadsAsThePlainFileCutShort)
{
    const auto file = testData("real/mdbreader-V2010-test.accdb");
    const auto plain = readAll(file);
    const auto copy = rc4Copy(file, 128, "password");
    porutomu::test::TempDir dir;
    int failed = 0;
    // Cuts one byte short of three pages, at exactly three pages, 100 bytes into page 4, at half
    // the file, one page short of the end and one byte short of the end.
    for (std::size_t cut :
         {std::size_t{3} * kAcePageSize - 1, std::size_t{3} * kAcePageSize, std::size_t{4} * kAcePageSize + 100,
          plain.size() / 2, plain.size() - kAcePageSize, plain.size() - 1}) {
        SCOPED_TRACE(cut);
        writeAll(dir.path() / "plain.accdb", std::vector<std::uint8_t>(plain.begin(), plain.begin() + cut));
        writeAll(dir.path() / "rc4.accdb", std::vector<std::uint8_t>(copy.begin(), copy.begin() + cut));
        // The plain file cut at the same byte, read with no password, gives the reading the copy
        // must match.
        const Reading expected = readEverything(dir.path() / "plain.accdb", "");
        EXPECT_EQ(readEverything(dir.path() / "rc4.accdb", "password"), expected);
        // Counts cuts that made the plain file fail, so the comparison covers error paths too.
        failed += !expected.error.empty();
    }
    // At least one cut must fail to read; otherwise only successful reads would have been
    // compared.
    EXPECT_GT(failed, 0);
}

TEST(OfficeRc4CryptoApi, TheWriterRefusesWhatItCannotDo)
{
    using porutomu::tools::jetwriter::encryptFileImageOfficeRc4;
    const auto accdb = readAll(testData("real/mdbreader-V2010-test.accdb"));
    const auto copy = rc4Copy(testData("real/mdbreader-V2010-test.accdb"), 128, "password");
    // A nonzero byte 40 bytes past the EncryptionInfo's length field, inside the place the writer
    // would fill.
    auto occupied = accdb;
    occupied[kAceEncryptionInfoOffset + 40] = 1;
    // Each image the writer must refuse, with the options given and the expected code.
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        porutomu::tools::jetwriter::OfficeRc4Options options;
        ErrorCode code;
    } cases[] = {
        {"a Jet 4 file", readAll(testData("real/mdbreader-V2000-test.mdb")), {.password = "p"}, ErrorCode::Semantic},
        {"an encrypted file", copy, {.password = "p"}, ErrorCode::State},
        {"a zero encoding key", accdb, {.password = "p", .encodingKey = 0}, ErrorCode::Semantic},
        {"a 44-bit key", accdb, {.password = "p", .keyBits = 44}, ErrorCode::Semantic},
        {"a password that is not UTF-8", accdb, {.password = "\xFF"}, ErrorCode::WrongPassword},
        {"the EncryptionInfo's place taken", occupied, {.password = "p"}, ErrorCode::State},
        {"not a database", std::vector<std::uint8_t>(100, 0), {.password = "p"}, ErrorCode::NotJet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The writer works on a copy, so the case's own image stays for the comparison below.
        auto file = c.file;
        const Status st = encryptFileImageOfficeRc4(file, c.options);
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().code, c.code) << st.error().reason;
        // A refused image must come back unchanged, byte for byte.
        EXPECT_EQ(file, c.file) << "the image changed";
    }
}
