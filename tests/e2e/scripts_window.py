#!/usr/bin/env python3
"""Thai and Urdu story pages in the real game's window, read from the screen.

    scripts_window.py --game PELMARINO --demo DEMO_DIR

Runs the game on an X server of its own (Xvfb) in a copy of the demo content
whose story is three pages: a Thai paragraph whose words carry vowels below
their letters (sara u and sara uu, as in "ทุก" and "อยู่"), the same paragraph
with those vowels left out, and an Urdu sentence (heh goal, yeh barree and
the full stop among Arabic letters). Each page is reached with Return as a
player does and captured from the screen with xwd.

- The vowels below show: the Thai page has ink under the lowest row the page
  without them has (the letters' baseline), on every line of the paragraph.
- The pages read back: tesseract, with Debian's Thai and Urdu data, finds the
  Thai words with their vowels below and the Urdu words, whose letters only
  read as such when they join, drawn from one font.

What it needs and lacks (Xvfb, xdotool, xwd, tesseract and its Thai and Urdu
data) it installs with apt-get when it runs as root; without an X server it
exits with 77 (skipped), and without tesseract it checks the pixels only.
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

SKIPPED = 77
PACKAGES = ["xvfb", "xdotool", "x11-apps", "tesseract-ocr", "tesseract-ocr-tha",
            "tesseract-ocr-urd"]

THAI = "ทุกคนอยู่ที่บ้าน ทุกวันพุธ หนูอยู่กับคุณปู่\nผู้คนทุกคนชอบดูหนังสือ"
# The same letters, the vowels below them left out.
THAI_WITHOUT = "".join(c for c in THAI if c not in "\u0E38\u0E39")
URDU = "یہ اچھی کتاب ہے۔"
THAI_WORDS = ["ทุก", "อยู่", "ผู้คน"]
URDU_WORDS = ["اچھی", "کتاب"]

# Where the typewriter draws: the text box's inside, below the speaker line.
TEXT_LEFT, TEXT_TOP, TEXT_RIGHT, TEXT_BOTTOM = 50, 445, 1230, 600


def installed(package):
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                            capture_output=True, text=True)
    return "install ok installed" in status.stdout


def install_missing():
    missing = [p for p in PACKAGES if not installed(p)]
    if not missing or os.geteuid() != 0 or not shutil.which("apt-get"):
        return
    print("scripts window: installing " + " ".join(missing), file=sys.stderr)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "update", "-qq"], env=env, capture_output=True)
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                   env=env, capture_output=True)


def read_xwd(data):
    """The text area's rows of an xwd dump of the screen, by row number, as
    lists of (r, g, b) from column 0."""
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, colours = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise SystemExit(f"scripts window: xwd gave {bits_per_pixel} bits a pixel, not 32")
    start = header_size + 12 * colours
    if width < TEXT_RIGHT or height < TEXT_BOTTOM:
        raise SystemExit(f"scripts window: the screen is {width}x{height}")
    rows = {}
    for y in range(TEXT_TOP, TEXT_BOTTOM):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
        if byte_order == 0:  # least significant byte first: blue, green, red
            rows[y] = [(row[4 * x + 2], row[4 * x + 1], row[4 * x]) for x in range(width)]
        else:
            rows[y] = [(row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]) for x in range(width)]
    return rows


def dark(pixel):
    return sum(pixel) < 200


def ink_rows(rows):
    """Per screen row of the text area, how many dark pixels it holds."""
    return {y: sum(1 for x in range(TEXT_LEFT, TEXT_RIGHT) if dark(rows[y][x]))
            for y in range(TEXT_TOP, TEXT_BOTTOM)}


def line_bands(counts):
    """The text lines: runs of rows with ink, split where a row has none."""
    bands, start = [], None
    for y in range(TEXT_TOP, TEXT_BOTTOM + 1):
        inked = counts.get(y, 0) > 0
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            bands.append((start, y - 1))
            start = None
    return bands


def write_pgm(path, rows, scale=3):
    """The text area, grey, scaled up for the OCR engine."""
    width = (TEXT_RIGHT - TEXT_LEFT) * scale
    lines = []
    for y in range(TEXT_TOP, TEXT_BOTTOM):
        grey = bytes(min(255, sum(rows[y][x]) // 3)
                     for x in range(TEXT_LEFT, TEXT_RIGHT) for _ in range(scale))
        lines.extend([grey] * scale)
    with open(path, "wb") as f:
        f.write(f"P5 {width} {len(lines)} 255\n".encode())
        for line in lines:
            f.write(line)


def ocr(path, language):
    if not shutil.which("tesseract"):
        return None
    listed = subprocess.run(["tesseract", "--list-langs"], capture_output=True, text=True)
    if language not in listed.stdout.split():
        return None
    result = subprocess.run(["tesseract", path, "-", "-l", language, "--psm", "6"],
                            capture_output=True, text=True)
    return unicodedata.normalize("NFC", result.stdout)


class Game:
    def __init__(self, game, content, work):
        self.work = work
        display_file = os.path.join(work, "display")
        with open(display_file, "w") as out:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0", "1280x720x24",
                 "-nolisten", "tcp"], pass_fds=(out.fileno(),), stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.getsize(display_file) > 0:
                break
            time.sleep(0.1)
        with open(display_file) as f:
            self.env = dict(os.environ, DISPLAY=":" + f.read().strip(), SDL_AUDIODRIVER="dummy")
        self.env.pop("SDL_VIDEODRIVER", None)
        self.game = subprocess.Popen([game, content], env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def close(self):
        for process in (self.game, self.xvfb):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()

    def screen(self):
        shot = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True)
        if shot.returncode != 0:
            return None
        return read_xwd(shot.stdout)

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=self.env, capture_output=True)

    def settled(self, changed_from=None, timeout=30):
        """The screen once its text area has ink, differs from `changed_from`
        and holds still between two looks."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            rows = self.screen()
            if rows is not None:
                counts = ink_rows(rows)
                if (any(counts.values()) and counts != changed_from and counts == last):
                    return rows, counts
                last = counts
            time.sleep(0.3)
        raise SystemExit("scripts window: the page did not show in time")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()

    install_missing()
    if not all(shutil.which(tool) for tool in ("Xvfb", "xdotool", "xwd")):
        print("scripts window: no X server to run the game in; skipped")
        return SKIPPED

    work = tempfile.mkdtemp()
    game = None
    try:
        content = os.path.join(work, "content")
        os.mkdir(content)
        for entry in os.listdir(args.demo):
            if entry != "story.json":
                os.symlink(os.path.join(os.path.abspath(args.demo), entry),
                           os.path.join(content, entry))
        pages = [{"speaker": "Wren", "text": text, "text_speed": 0}
                 for text in (THAI, THAI_WITHOUT, URDU)]
        with open(os.path.join(content, "story.json"), "w", encoding="utf-8") as f:
            json.dump(pages, f, ensure_ascii=False)

        game = Game(args.game, content, work)
        start = game.settled(timeout=60)[1]  # the start screen
        game.key("Return")
        thai_rows, thai = game.settled(changed_from=start)
        game.key("Return")
        without_rows, without = game.settled(changed_from=thai)
        game.key("Return")
        urdu_rows, _ = game.settled(changed_from=without)

        failures = []
        # Pixels under the baseline: each line of the page without the
        # vowels below ends at its letters' baseline; the page with them has
        # ink below it, as deep as sara u reaches.
        bands = line_bands(without)
        if len(bands) != THAI.count("\n") + 1:
            failures.append(f"the Thai page shows {len(bands)} lines, not {THAI.count(chr(10)) + 1}")
        for top, baseline in bands:
            below = sum(thai.get(y, 0) for y in range(baseline + 1, baseline + 12))
            print(f"line at rows {top}-{baseline}: {below} dark pixels under the baseline")
            if below < 20:
                failures.append(f"the line at rows {top}-{baseline} shows no vowels below")

        thai_path = os.path.join(work, "thai.pgm")
        urdu_path = os.path.join(work, "urdu.pgm")
        write_pgm(thai_path, thai_rows)
        write_pgm(urdu_path, urdu_rows)
        for path, language, words in ((thai_path, "tha", THAI_WORDS),
                                      (urdu_path, "urd", URDU_WORDS)):
            read = ocr(path, language)
            if read is None:
                print(f"scripts window: no OCR for {language}; pixels checked only")
                continue
            print(f"read back ({language}): {' '.join(read.split())}")
            for word in words:
                if word not in read:
                    failures.append(f"{word} is not read back from the {language} page")
        for failure in failures:
            print("scripts window: " + failure)
        return 1 if failures else 0
    finally:
        if game:
            game.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
