// The fonts a PDF's text is drawn with, so that it copies and extracts as
// the characters drawn: each face as a copy in which no two characters
// share a glyph (distinct_glyph_font.h), made from the installed font file
// the first time a PDF needs it and registered with Qt's font database
// under a family name of its own. Screen, printer and PNG keep the faces
// as they are.
#pragma once

#include <QFont>
#include <QString>
#include <string>

namespace porutomu::fonts {

struct PdfTextFace {
    QString family;      // the copy's family; empty: draw with the face itself
    std::string reason;  // why there is no copy (the face needs none, or it could not be made)
};

// The copy of the face `font` is drawn with, made and registered once per
// process (any thread may ask). A face that cannot be read or copied soundly
// (a collection, PostScript outlines, a damaged file, a face fontconfig does
// not lead to) has none: its PDF text is then as Qt writes it.
PdfTextFace pdfTextFace(const QFont& font);

// `font` drawn with its face's copy, or `font` itself where there is none.
// Size, weight, slant and every other setting stay as they are.
QFont pdfTextFont(const QFont& font);

}  // namespace porutomu::fonts
