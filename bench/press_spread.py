#!/usr/bin/python3
"""How precisely a press is timed in a real window.

Makes a copy of the demo content whose song `lanternhop` has one left note
every SPACING ms (257 by default: not a whole number of 60 fps frames, so the
presses fall at every moment inside the frame), starts the stage test entry on
it in an Xvfb window, and sends the left arrow through XTEST at the same
spacing, each press at an exact moment of the monotonic clock (a sleep, then a
busy wait for the last millisecond), with no sound device so that song time
and the presses run on the same clock. The presses start before the first note
(those are judged "miss" and leave the notes waiting), so every later press
meets the note nearest to it: its recorded error is the train's constant phase
plus whatever the timing adds. The results panel then shows the presses'
spread, and a screenshot of it is saved.

    bench/press_spread.py STAGE_TEST DEMO_DIR OUT_DIR [--spacing MS] [--notes N]

Needs Xvfb and python3-xlib (Debian's xvfb, python3-xlib: installed when missing).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "scripts"))
from debian_packages import install, install_for  # noqa: E402

try:
    from Xlib import X, display as xdisplay
    from Xlib.ext import xtest
except ImportError:
    install(["python3-xlib"], "press_spread")
    from Xlib import X, display as xdisplay
    from Xlib.ext import xtest


def make_content(demo, out, spacing, notes):
    if os.path.exists(out):
        shutil.rmtree(out)
    for root, dirs, files in os.walk(demo):
        rel = os.path.relpath(root, demo)
        os.makedirs(os.path.join(out, rel), exist_ok=True)
        for f in files:
            os.symlink(os.path.abspath(os.path.join(root, f)), os.path.join(out, rel, f))
    chart_path = os.path.join(out, "assets/minigame/songs/lanternhop/lanternhop.json")
    os.remove(chart_path)
    first = 6000
    section = {"sectionNotes": [[first + spacing * i, 0, 0] for i in range(notes)],
               "mustHitSection": True}
    chart = {"song": {"bpm": 120, "speed": 1.0, "notes": [section], "events": []}}
    with open(chart_path, "w") as f:
        json.dump(chart, f)
    return first


def wait_until(deadline_ns):
    left = deadline_ns - time.monotonic_ns()
    if left > 1_500_000:
        time.sleep((left - 1_000_000) / 1e9)
    while time.monotonic_ns() < deadline_ns:
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("stage_test")
    parser.add_argument("demo")
    parser.add_argument("out")
    parser.add_argument("--spacing", type=int, default=257)
    parser.add_argument("--notes", type=int, default=100)
    parser.add_argument("--display", default=":77")
    # No sound device by default: the song clock then runs on the monotonic
    # clock, as the presses do, so that a device's own pace (the dummy driver
    # runs a few per cent off on a busy machine) does not drift the notes
    # away from the press train.
    parser.add_argument("--audio", default="none")
    # The sender and the X server at a real-time priority (as root), so that a
    # busy machine delays neither the presses nor the server's stamps.
    parser.add_argument("--realtime", action="store_true")
    args = parser.parse_args()
    install_for("Xvfb", "xvfb", "press_spread")

    first = make_content(args.demo, args.out, args.spacing, args.notes)
    if args.realtime:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(50))
    xvfb = subprocess.Popen((["chrt", "-f", "50"] if args.realtime else []) + ["Xvfb", args.display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    env = dict(os.environ, DISPLAY=args.display, SDL_AUDIODRIVER=args.audio,
               XDG_DATA_HOME=os.path.join(os.path.abspath(args.out), "data"),
               XDG_CONFIG_HOME=os.path.join(os.path.abspath(args.out), "config"))
    # The game at the ordinary priority: the stamps are the server's business.
    normal = (lambda: os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))) if args.realtime else None
    game = subprocess.Popen([os.path.abspath(args.stage_test), ".", "--song", "lanternhop"],
                            preexec_fn=normal,
                            cwd=args.out, env=env, stdout=open(os.path.join(args.out, "game.log"), "w"))
    d = xdisplay.Display(args.display)
    left = d.keysym_to_keycode(0xFF51)  # XK_Left
    # The window shows once the stage is built and the song has started.
    root = d.screen().root
    deadline = time.time() + 30
    while time.time() < deadline and not root.query_tree().children:
        time.sleep(0.05)
    time.sleep(1.0)
    start = time.monotonic_ns()
    # Presses from well before the first note to well after the last: the song
    # starts once the stage's sprites are read, a few seconds after the window.
    presses = int((first + args.spacing * args.notes + 15000) / args.spacing)
    for i in range(presses):
        at = start + i * args.spacing * 1_000_000
        wait_until(at)
        xtest.fake_input(d, X.KeyPress, left)
        d.sync()
        wait_until(at + 40_000_000)
        xtest.fake_input(d, X.KeyRelease, left)
        d.sync()
    # The results panel's frame on the left edge of its box.
    deadline = time.time() + 60
    while time.time() < deadline:
        pixel = root.get_image(231, 360, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        if pixel[2] == 255 and pixel[1] == 105 and pixel[0] == 180:
            break
        time.sleep(0.2)
    time.sleep(0.5)
    shot = os.path.join(args.out, "results.png")
    subprocess.run(["import", "-display", args.display, "-window", "root", shot], check=False)
    game.terminate()
    game.wait()
    xvfb.terminate()
    print("screenshot:", shot)
    records = os.path.join(args.out, "data/pelmarino/records")
    if os.path.isdir(records):
        for name in os.listdir(records):
            with open(os.path.join(records, name)) as f:
                record = json.load(f)
            errors = [p["press_ms"] - p["note_ms"] for p in record["last"]["presses"]
                      if p["judgement"] != "miss"]
            if errors:
                mean = sum(errors) / len(errors)
                sd = (sum((e - mean) ** 2 for e in errors) / len(errors)) ** 0.5
                print(f"{len(errors)} hits: mean {mean:+.2f} ms, sd {sd:.2f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
