#!/usr/bin/python3
"""Ink heights of a few words of several scripts as Pango draws them, each in
the font the game's font chain picks for it on a Debian machine with
fonts-noto-core and fonts-freefont-ttf, all at one size; prints each
script's height against the Latin word's. text_scripts_test.cpp keeps the
figures this printed; run it again (Debian's python3-gi, gir1.2-pango-1.0)
after the fonts or the words change:

    tests/platform/pango_heights.py demo/fonts
"""
import os
import sys
import tempfile

GAME_FONTS = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "demo/fonts")

# The game font is no font of the machine: fontconfig is shown its folder.
conf = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
conf.write(
    '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
    f'<include ignore_missing="yes">/etc/fonts/fonts.conf</include><dir>{GAME_FONTS}</dir>'
    "</fontconfig>"
)
conf.close()
os.environ["FONTCONFIG_FILE"] = conf.name

import gi  # noqa: E402

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

SIZE = 48  # pixels per em, as the test draws
WORDS = [
    ("Latin", "Varela Round", "Handgloves"),
    ("Myanmar", "Noto Sans Myanmar", "မြန်မာဘာသာ"),
    ("Khmer", "Noto Sans Khmer", "ភាសាខ្មែរ"),
    ("Devanagari", "FreeSans", "हिन्दी भाषा"),
    ("Thai", "FreeSerif", "ภาษาไทย"),
]

context = PangoCairo.FontMap.get_default().create_context()
heights = {}
for script, family, text in WORDS:
    layout = Pango.Layout.new(context)
    description = Pango.FontDescription.from_string(family)
    description.set_absolute_size(SIZE * Pango.SCALE)
    layout.set_font_description(description)
    layout.set_text(text, -1)
    ink, _ = layout.get_pixel_extents()
    heights[script] = ink.height
for script, family, _ in WORDS:
    print(f"{script:11} {family:18} ink {heights[script]:3d} px  ratio {heights[script] / heights['Latin']:.3f}")
os.unlink(conf.name)
