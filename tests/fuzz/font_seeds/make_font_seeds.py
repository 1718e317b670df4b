#!/usr/bin/python3
"""Writes the seeds of the font fuzz target into tests/fuzz/corpus/font/.

Whole IPA faces are 6 to 8 MB, far past a useful -max_len; the seeds are the
installed faces cut down with fontTools (Debian: fonttools) to a few
characters that keep every table and path the copy handles: glyphs shared by
two characters (U+301C/U+FF5E, U+2014/U+2015, U+00A2/U+FFE0, ...), the
format 4 and format 12 cmaps, GSUB (ccmp ligatures, vert), GDEF, vertical
metrics and post glyph names; one without the vertical tables, GSUB, GDEF,
hinting, glyph names and the format 12 cmap. They are renamed, as the IPA
Font License asks of a derived font (IPA_Font_License_Agreement_v1.0.txt
beside this script); the originals are fonts-ipafont-gothic's ipag.ttf and
fonts-ipafont-mincho's ipamp.ttf.

    tests/fuzz/font_seeds/make_font_seeds.py
"""
import pathlib

from fontTools import subset
from fontTools.ttLib import TTFont

GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
PMINCHO = "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf"

# ASCII, the characters that share a glyph with another one, vertical
# forms, kana with a combining voiced mark (ccmp), a kanji and one past the
# BMP (format 12).
CHARACTERS = [0x20, 0x21, 0x30, 0x41, 0x61, 0x5C, 0x7E,
              0xA0, 0xA2, 0xA3, 0xA5, 0xAC, 0x2014, 0x2015, 0x203E, 0x301C, 0xFF5E,
              0xFFE0, 0xFFE1, 0xFFE2, 0xFFE3, 0xFFE5,
              0x3001, 0x3002, 0x30FC, 0x304B, 0x304C, 0x3099, 0x65E5, 0x2000B]


def cut(source, family, hinting=True, minimal=False):
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.hinting = hinting
    options.glyph_names = not minimal
    if minimal:
        options.drop_tables += ["vhea", "vmtx", "GSUB", "GDEF"]
    font = TTFont(source, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[c for c in CHARACTERS if not minimal or c <= 0xFFFF])
    subsetter.subset(font)
    if minimal:
        font["cmap"].tables = [t for t in font["cmap"].tables if t.format == 4]
    postscript = family.replace(" ", "") + "-Regular"
    for record in font["name"].names:
        if record.nameID in (1, 4):
            record.string = family
        elif record.nameID in (3, 6):
            record.string = postscript
    return font


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "corpus" / "font"
    out.mkdir(parents=True, exist_ok=True)
    cut(GOTHIC, "Seed Gothic").save(out / "gothic.ttf")
    cut(PMINCHO, "Seed PMincho", hinting=False).save(out / "pmincho.ttf")
    cut(GOTHIC, "Seed Gothic Minimal", hinting=False, minimal=True).save(out / "gothic-minimal.ttf")


if __name__ == "__main__":
    main()
