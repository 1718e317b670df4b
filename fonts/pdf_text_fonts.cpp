/*
 * Swaps a QFont for a copy of its face in which no two characters share a glyph, so that text
 * drawn into a PDF maps back to the right characters. pdfTextFace asks Qt which face it draws the
 * font with, finds that face's file through fontconfig, builds the copy and registers it with
 * QFontDatabase under a new family name. It caches the outcome per face. pdfTextFont applies the
 * cached family, or keeps the font as it is when there is no copy.
 */
#include "fonts/pdf_text_fonts.h"

#include <fontconfig/fontconfig.h>

#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "fonts/distinct_glyph_font.h"

namespace porutomu::fonts {
namespace {

// The font files fontconfig lists for a family and style, with their face
// index.
std::vector<std::pair<QString, int>> faceFilesOf(const QString& family, const QString& style)
{
    std::vector<std::pair<QString, int>> files;
    // If fontconfig cannot start, the list is empty and the caller reports that no file was found.
    if (!FcInit())
        return files;
    FcPattern* pattern = FcPatternCreate();
    const QByteArray familyUtf8 = family.toUtf8();
    const QByteArray styleUtf8 = style.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.constData()));
    // With an empty style, only the family is matched, so files of every style of the family are
    // listed.
    if (!style.isEmpty())
        FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(styleUtf8.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        // The result is not checked, so a face with no index entry counts as index 0.
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        files.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(file)), index);
    }
    // FcFontList can return null, and then the loop above runs zero times.
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return files;
}

// The file of the face Qt draws `font` with: a candidate counts only when
// its head table (dates and whole-file checksum) is the one Qt reads.
std::optional<QByteArray> faceFileBytes(const QRawFont& raw, std::string& reason)
{
    // The head table holds the font's dates and whole-file checksum adjustment, so two installed
    // versions of one family are told apart.
    const QByteArray qtHead = raw.fontTable("head");
    if (qtHead.isEmpty()) {
        reason = "Qt gives no head table for the face";
        return std::nullopt;
    }
    // The first listed file whose head table matches is taken.
    for (const auto& [path, index] : faceFilesOf(raw.familyName(), raw.styleName())) {
        if (index != 0)
            continue;  // a face inside a collection: not copied
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        const auto span =
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
        const auto head = sfnt::tableOf(span, sfnt::tag("head"));
        if (!head.empty() &&
            std::equal(head.begin(), head.end(), qtHead.cbegin(), qtHead.cend(),
                       [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
            return bytes;
    }
    if (reason.empty())
        reason = "fontconfig lists no file of the face Qt draws";
    return std::nullopt;
}

// "IPAMincho" -> "IPAMincho PdfText", PostScript "IPAMincho-PdfText"; a
// number keeps two families apart whose ASCII letters are alike.
std::pair<QString, QString> copyNames(const QString& family, std::set<QString>& taken)
{
    // For example, "IPAMincho" gives "IPAMincho-PdfText" and family "IPAMincho PdfText". If that
    // PostScript name is taken, the result is "IPAMincho-PdfText2", then 3, and so on. Non-ASCII
    // letters are dropped, and a family with none at all becomes "Face".
    QString ascii;
    for (const QChar ch : family)
        if (ch.unicode() < 0x80 && ch.isLetterOrNumber())
            ascii += ch;
    if (ascii.isEmpty())
        ascii = QStringLiteral("Face");
    QString postscript = ascii + QStringLiteral("-PdfText");
    for (int n = 2; taken.count(postscript); ++n)
        postscript = ascii + QStringLiteral("-PdfText") + QString::number(n);
    taken.insert(postscript);
    // The only hyphen is the one added above, so the family differs from the PostScript name only
    // by a space.
    QString copyFamily = postscript;
    copyFamily.replace('-', ' ');
    return {copyFamily, postscript};
}

PdfTextFace makeFace(const QRawFont& raw, std::set<QString>& taken)
{
    PdfTextFace face;
    const auto bytes = faceFileBytes(raw, face.reason);
    if (!bytes)
        return face;
    const auto [family, postscript] = copyNames(raw.familyName(), taken);
    const auto copy = makeDistinctGlyphFont(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->constData()), bytes->size()),
        family.toStdString(), postscript.toStdString());
    if (!copy) {
        face.reason = copy.error().reason;
        return face;
    }
    // No shared glyphs means a copy would change nothing, so none is registered.
    if (copy->copies.empty()) {
        face.reason = "no two characters share a glyph";
        return face;
    }
    const int id = QFontDatabase::addApplicationFontFromData(
        QByteArray(reinterpret_cast<const char*>(copy->file.data()), static_cast<qsizetype>(copy->file.size())));
    // Qt reads the family from the copy's name table, and the copy counts only if that name is the
    // one asked for.
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(family)) {
        face.reason = "Qt did not take the copy";
        return face;
    }
    face.family = family;
    return face;
}

}  // namespace

PdfTextFace pdfTextFace(const QFont& font)
{
    // The mutex guards both the cache and the set of taken names, since both persist for the whole
    // process.
    static std::mutex mutex;
    static std::map<std::pair<QString, QString>, PdfTextFace> faces;
    static std::set<QString> taken;
    // The face itself, as Qt found it for the font: a bold or slanted font
    // made up from a regular face is drawn from that face too.
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return {{}, "Qt gives no face for the font"};
    const std::lock_guard lock(mutex);
    // The key is the face Qt resolved, not the QFont, so fonts drawn from one face share one copy.
    // Failed faces are cached as well and are not tried again.
    const auto key = std::make_pair(raw.familyName(), raw.styleName());
    if (const auto it = faces.find(key); it != faces.end())
        return it->second;
    return faces.emplace(key, makeFace(raw, taken)).first->second;
}

QFont pdfTextFont(const QFont& font)
{
    const PdfTextFace face = pdfTextFace(font);
    if (face.family.isEmpty())
        return font;
    QFont copy(font);
    // setFamilies replaces the whole family list, while size, weight and style come from the
    // original font.
    copy.setFamilies({face.family});
    return copy;
}

}  // namespace porutomu::fonts
