#!/usr/bin/env python3
"""After three pages, Page Up shows their text: read back from the captured
frame by OCR.

    history_ocr.py --scenario PELMARINO_SCENARIO --demo DEMO_DIR

Plays a four-page story on the demo content's assets with the scenario runner
(headless, its own manual clock), turns three pages, opens the history with
Page Up, captures the frame and reads it with Debian's tesseract, installed
here when it is missing. Every word of the three pages and their speakers
must be read back.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
from debian_packages import install  # noqa: E402

PAGES = [
    ("Marlow", "Harbour lanterns glowing softly tonight."),
    ("Tamsin", "Seven copper kettles whistling together."),
    ("Marlow", "Violet umbrellas drifting northward."),
    ("Tamsin", "Quartz giraffes remain visible."),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    install(["tesseract-ocr", "tesseract-ocr-eng"], "history_ocr")
    with tempfile.TemporaryDirectory(prefix="pelmarino-ocr-") as root:
        os.symlink(os.path.abspath(os.path.join(args.demo, "assets")), os.path.join(root, "assets"))
        story = [{"speaker": s, "text": t, "text_speed": 0} for s, t in PAGES]
        with open(os.path.join(root, "story.json"), "w", encoding="utf-8") as f:
            json.dump(story, f)
        with open(os.path.join(root, "script.txt"), "w", encoding="utf-8") as f:
            f.write("frame 0 key Return\nframe 2 key Return\nframe 4 key Return\n"
                    "frame 6 key Return\nframe 8 key PageUp\n"
                    "frame 10 capture history.png\nframe 11 quit\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   XDG_DATA_HOME=os.path.join(root, "data"),
                   XDG_CONFIG_HOME=os.path.join(root, "config"))
        run = subprocess.run([os.path.abspath(args.scenario), os.path.join(root, "script.txt"), root], env=env,
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"the runner failed ({run.returncode}): {run.stderr}")
        ocr = subprocess.run(["tesseract", os.path.join(root, "history.png"), "-", "--psm", "4"],
                             capture_output=True, text=True, check=True).stdout
    read = set(re.findall(r"[a-z]+", ocr.lower()))
    wanted = set()
    for speaker, text in PAGES[:3]:
        wanted |= set(re.findall(r"[a-z]+", (speaker + " " + text).lower()))
    missing = sorted(wanted - read)
    # The page on screen is not in the history yet.
    shown = set(re.findall(r"[a-z]+", PAGES[3][1].lower())) - wanted
    if missing or shown & read:
        print(f"OCR read:\n{ocr}\nmissing: {missing}; current page's words read: "
              f"{sorted(shown & read)}")
        sys.exit(1)
    print(f"history read back by OCR: all {len(wanted)} words of the three pages")


if __name__ == "__main__":
    main()
