#!/usr/bin/env python3
"""Writes the program's two symbol fonts into a font folder, from free faces of the distribution.

TRBSYM.TT, the symbol face, is Standard Symbols PS as installed. TRBZA.TT, the dingbat face, is
D050000L with its character map turned into the symbol page that the program asks of such a
font: one Windows symbol map (platform 3, encoding 0) with every code c of the face's own
byte encoding at 0xF000 + c, and the first character code set to match.

Usage: symbol_fonts.py <folder>   (needs python3-fonttools)
"""

import shutil
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

SYMBOL = "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf"
DINGBATS = "/usr/share/fonts/opentype/urw-base35/D050000L.otf"


def main(folder):
    shutil.copyfile(SYMBOL, folder + "/TRBSYM.TT")
    font = TTFont(DINGBATS)
    own = {code: glyph for code, glyph in font.getBestCmap().items() if code < 0x100}
    table = CmapSubtable.newSubtable(4)
    table.platformID, table.platEncID, table.language = 3, 0, 0
    table.cmap = {0xF000 + code: glyph for code, glyph in own.items()}
    font["cmap"].tables = [table]
    font["OS/2"].usFirstCharIndex = min(table.cmap)
    font["OS/2"].usLastCharIndex = max(table.cmap)
    font.save(folder + "/TRBZA.TT")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
