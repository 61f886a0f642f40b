#!/usr/bin/env python3
"""Thai and Urdu story pages in the real game's window, read from the screen.

    scripts_window.py --game PELMARINO --demo DEMO_DIR

Runs the game on an X server of its own (Xvfb) in a copy of the demo content
whose story is three pages: a Thai paragraph whose words carry vowels below
their letters (sara u and sara uu, as in "ทุก" and "อยู่"), the same paragraph
with those vowels left out, and an Urdu sentence (heh goal, yeh barree and
the full stop among Arabic letters). The pages type one character in ten
minutes, so each shows its speaker alone until a key completes it. The keys
are a player's, sent with xdotool: Return on "Start Game", then on each page
Return to complete its text, a capture of the screen (xwd), and Return to turn
to the next. Every step waits until the screen has changed and then holds
still for three looks, however long the machine takes.

- The vowels below show: on every line of the Thai paragraph, ink lies under
  the lowest row the page without them has (the letters' baseline), one patch
  of it for each sara u and sara uu of the line.
- The pages read back: tesseract, with Debian's Thai and Urdu data, finds the
  Thai words with their vowels below (and not on the page without them), and
  the Urdu sentence whole, whose letters only read as such when they join,
  drawn from one font.

What it needs and lacks (Xvfb, xdotool, xwd, tesseract and its Thai and Urdu
data) it installs with apt-get when it runs as root (or may use sudo without
a password); without them, or when no X server starts, it exits with 77
(skipped).
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unicodedata
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
from debian_packages import install  # noqa: E402

SKIPPED = 77
PACKAGES = ["xvfb", "xdotool", "x11-apps", "tesseract-ocr", "tesseract-ocr-tha",
            "tesseract-ocr-urd"]

THAI_LINES = ["ทุกคนอยู่ที่บ้าน ทุกวันพุธ หนูอยู่กับคุณปู่", "ผู้คนทุกคนชอบดูหนังสือ"]
THAI = "\n".join(THAI_LINES)
LOWER_VOWELS = "\u0E38\u0E39"  # sara u, sara uu
# The same letters, the vowels below them left out.
THAI_WITHOUT = "".join(c for c in THAI if c not in LOWER_VOWELS)
URDU = "یہ اچھی کتاب ہے۔"
# Every Thai word with a vowel below.
THAI_WORDS = ["ทุกคน", "อยู่", "พุธ", "หนู", "คุณปู่", "ผู้คน", "ดู"]
# Ten minutes a character: a page shows nothing of its text until Return.
SLOW_TYPING_MS = 600000

# The dialogue box's inside (its speaker line and ornaments are on every page
# alike and drop out against the page before its text is completed).
BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_BOTTOM = 40, 410, 1216, 582
# Rows without ink this many or fewer apart belong to one line (Thai marks
# above the letters sit a row or two over them).
LINE_GAP = 3


def ocr_languages():
    if not shutil.which("tesseract"):
        return set()
    listed = subprocess.run(["tesseract", "--list-langs"], capture_output=True, text=True)
    return set(listed.stdout.split())


class Shot:
    """One xwd dump of the whole screen."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, self.stride, colours = (fields[7], fields[11], fields[12],
                                                            fields[19])
        if bits_per_pixel != 32:
            raise SystemExit(f"scripts window: xwd gave {bits_per_pixel} bits a pixel, not 32")
        # Byte offsets of red, green and blue within a pixel.
        self.rgb = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
        self.pixels = data[header_size + 12 * colours:]

    def __eq__(self, other):
        return other is not None and self.pixels == other.pixels

    def blank(self):
        """One colour all over: nothing drawn yet."""
        first = self.pixels[:4]
        return self.pixels.count(first) * 4 >= len(self.pixels)

    def row(self, y):
        return self.pixels[y * self.stride:y * self.stride + 4 * self.width]

    def grey(self, row, x):
        r, g, b = self.rgb
        return (row[4 * x + r] + row[4 * x + g] + row[4 * x + b]) // 3


def ink(page, empty):
    """The text's dark pixels in the box: {row: set of columns}, leaving out
    what the page shows before its text (the speaker, the ornaments)."""
    found = {}
    for y in range(BOX_TOP, BOX_BOTTOM):
        row, before = page.row(y), empty.row(y)
        if row == before:
            continue
        columns = {x for x in range(BOX_LEFT, BOX_RIGHT)
                   if row[4 * x:4 * x + 4] != before[4 * x:4 * x + 4] and page.grey(row, x) < 128}
        if columns:
            found[y] = columns
    return found


def lines_of(inked):
    """The text's lines as (top, bottom) rows: runs of rows with ink, split
    where more than LINE_GAP rows have none."""
    bands = []
    for y in sorted(inked):
        if bands and y - bands[-1][1] <= LINE_GAP + 1:
            bands[-1][1] = y
        else:
            bands.append([y, y])
    return [tuple(band) for band in bands]


def patches(columns):
    """How many runs of neighbouring columns `columns` holds."""
    return sum(1 for x in columns if x - 1 not in columns)


def write_pgm(path, page, empty, margin=10):
    """The box's text alone, its own greys on white, cut to the text with a
    margin (at the screen's own scale: the OCR engine reads it best so)."""
    changed = {}
    for y in range(BOX_TOP, BOX_BOTTOM):
        row, before = page.row(y), empty.row(y)
        if row != before:
            changed[y] = {x for x in range(BOX_LEFT, BOX_RIGHT)
                          if row[4 * x:4 * x + 4] != before[4 * x:4 * x + 4]}
    if not changed:
        raise SystemExit(f"scripts window: {path}: the page shows no text")
    left = min(min(columns) for columns in changed.values()) - margin
    right = max(max(columns) for columns in changed.values()) + margin + 1
    top, bottom = min(changed) - margin, max(changed) + margin + 1
    with open(path, "wb") as f:
        f.write(f"P5 {right - left} {bottom - top} 255\n".encode())
        for y in range(top, bottom):
            row, columns = page.row(y), changed.get(y, ())
            f.write(bytes(page.grey(row, x) if x in columns else 255 for x in range(left, right)))


def ocr(path, language):
    result = subprocess.run(["tesseract", path, "-", "-l", language, "--psm", "6"],
                            capture_output=True, text=True)
    return unicodedata.normalize("NFC", result.stdout)


class Game:
    """The game in a window on an X server of its own."""

    def __init__(self, work):
        self.work = work
        self.game = None
        display_file = os.path.join(work, "display")
        with open(display_file, "w") as out:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0", "1280x720x24",
                 "-nolisten", "tcp", "-br"], pass_fds=(out.fileno(),),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        self.display = None
        while time.monotonic() < deadline and self.xvfb.poll() is None:
            with open(display_file) as f:
                written = f.read()
            if written.endswith("\n"):  # the display's number, once it takes clients
                self.display = ":" + written.strip()
                break
            time.sleep(0.05)
        self.env = dict(os.environ, DISPLAY=self.display or "", SDL_AUDIODRIVER="dummy",
                        XDG_DATA_HOME=os.path.join(work, "data"),
                        XDG_CONFIG_HOME=os.path.join(work, "config"),
                        XDG_STATE_HOME=os.path.join(work, "state"),
                        XDG_CACHE_HOME=os.path.join(work, "cache"))
        self.env.pop("SDL_VIDEODRIVER", None)

    def start(self, game, content):
        self.log = open(os.path.join(self.work, "game.log"), "w")
        self.game = subprocess.Popen([game, content], env=self.env, stdout=self.log,
                                     stderr=subprocess.STDOUT)

    def close(self):
        for process in (self.game, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.game:
            self.log.close()

    def check_running(self):
        if self.game.poll() is not None:
            with open(os.path.join(self.work, "game.log")) as f:
                said = f.read().strip()
            raise SystemExit(f"scripts window: the game ended with status {self.game.returncode}"
                             + (": " + said if said else ""))

    def wait_for_window(self, timeout=60):
        """The game's window once it is mapped; keys go to it from then on."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.check_running()
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Pelmarino$"],
                                   env=self.env, capture_output=True, text=True)
            windows = found.stdout.split()
            if windows:
                subprocess.run(["xdotool", "windowfocus", windows[0]], env=self.env,
                               capture_output=True)
                return
            time.sleep(0.1)
        raise SystemExit("scripts window: the game's window did not show")

    def screen(self):
        shot = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True)
        return Shot(shot.stdout) if shot.returncode == 0 else None

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=self.env, capture_output=True, check=True)

    def settled(self, what, changed_from=None, timeout=30, looks=3):
        """The screen once something is drawn, it differs from `changed_from`
        and holds still for `looks` looks in a row."""
        deadline = time.monotonic() + timeout
        last, same = None, 0
        while time.monotonic() < deadline:
            self.check_running()
            shot = self.screen()
            if shot is not None and not shot.blank() and shot != changed_from:
                same = same + 1 if shot == last else 1
                if same == looks:
                    return shot
                last = shot
            else:
                last, same = None, 0
            time.sleep(0.15)
        raise SystemExit(f"scripts window: {what} did not show in {timeout} s")

    def complete_page(self, what, before):
        """Return on the next page: its speaker alone; Return again: its whole text."""
        self.key("Return")
        empty = self.settled(f"the page before {what}", changed_from=before)
        self.key("Return")
        return empty, self.settled(what, changed_from=empty)


def write_content(demo, content):
    os.mkdir(content)
    for entry in os.listdir(demo):
        if entry != "story.json":
            os.symlink(os.path.join(os.path.abspath(demo), entry), os.path.join(content, entry))
    pages = [{"speaker": "Wren", "text": text, "text_speed": SLOW_TYPING_MS}
             for text in (THAI, THAI_WITHOUT, URDU)]
    with open(os.path.join(content, "story.json"), "w", encoding="utf-8") as f:
        json.dump(pages, f, ensure_ascii=False)


def check_lower_vowels(thai, without):
    """Each line's ink under the baseline of the page without the vowels
    below: one patch of it for each of the line's vowels below."""
    failures = []
    lines = lines_of(without)
    if len(lines) != len(THAI_LINES):
        return [f"the Thai page without vowels below shows {len(lines)} lines, "
                f"not {len(THAI_LINES)}"]
    next_tops = [top for top, _ in lines[1:]] + [BOX_BOTTOM]
    for (top, baseline), next_top, text in zip(lines, next_tops, THAI_LINES):
        expected = sum(1 for c in text if c in LOWER_VOWELS)
        below = {y: columns for y, columns in thai.items() if baseline < y < next_top}
        columns = set().union(*below.values()) if below else set()
        print(f"scripts window: the line at rows {top}-{baseline}: "
              f"{sum(map(len, below.values()))} dark pixels in {len(below)} rows under its "
              f"baseline, {patches(columns)} vowels below (of {expected})")
        if len(below) < 3 or patches(columns) != expected:
            failures.append(f"the line at rows {top}-{baseline} shows {patches(columns)} vowels "
                            f"below, {len(below)} rows deep, not {expected}")
    return failures


def check_read_back(work, pages):
    failures = []
    read = {}
    for name, page, empty, language in pages:
        path = os.path.join(work, name + ".pgm")
        write_pgm(path, page, empty)
        read[name] = ocr(path, language)
        print(f"scripts window: read back from the {name} page: {' '.join(read[name].split())}")
    for word in THAI_WORDS:
        if word not in read["Thai"]:
            failures.append(f"{word} is not read back from the Thai page")
        if word in read["Thai without vowels below"]:
            failures.append(f"{word} is read back from the page without vowels below")
    # The whole sentence, its heh goal, yeh barree and full stop too: letters
    # that do not join read as other letters.
    if "".join(read["Urdu"].split()) != "".join(URDU.split()):
        failures.append(f"the Urdu page does not read back as {URDU}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    began = time.monotonic()

    install(PACKAGES, "scripts window", required=False)
    if not all(shutil.which(tool) for tool in ("Xvfb", "xdotool", "xwd")):
        print("scripts window: no Xvfb, xdotool or xwd to run the game in; skipped")
        return SKIPPED
    if not {"tha", "urd"} <= ocr_languages():
        print("scripts window: no tesseract with Thai and Urdu data to read the pages; skipped")
        return SKIPPED

    work = tempfile.mkdtemp(prefix="pelmarino-scripts-")
    game = Game(work)
    try:
        if not game.display:
            print("scripts window: the X server did not start; skipped")
            return SKIPPED
        content = os.path.join(work, "content")
        write_content(args.demo, content)
        game.start(os.path.abspath(args.game), content)
        game.wait_for_window()
        start = game.settled("the start screen", timeout=60)
        thai_empty, thai_page = game.complete_page("the Thai page", start)
        without_empty, without_page = game.complete_page("the Thai page without vowels below",
                                                         thai_page)
        urdu_empty, urdu_page = game.complete_page("the Urdu page", without_page)

        failures = []
        if not thai_empty == without_empty == urdu_empty:
            failures.append("the pages differ before their text is completed")
        failures += check_lower_vowels(ink(thai_page, thai_empty),
                                      ink(without_page, without_empty))
        failures += check_read_back(work, [
            ("Thai", thai_page, thai_empty, "tha"),
            ("Thai without vowels below", without_page, without_empty, "tha"),
            ("Urdu", urdu_page, urdu_empty, "urd"),
        ])
        for failure in failures:
            print("scripts window: " + failure)
        print(f"scripts window: {time.monotonic() - began:.1f} s")
        return 1 if failures else 0
    finally:
        game.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
