#!/usr/bin/env python3
"""Song time against the sound, measured from outside: the real stage test
entry in a real X window, its audio through SDL's disk driver, which writes
what would reach the speakers to a file at the pace of a sound card, or, with
SDL_DISKAUDIODELAY, at a pace of its own (21 ms a 1024-frame buffer is a
device about 10 % fast).

    song_clock_drift.py STAGE_TEST PROBE_LIB CONTENT_DIR [--display :N]
                        [--seconds 40] [--delays 21,default]

CONTENT_DIR is one made by long_song (a four-minute lanternhop in two tracks).
The stage test entry's song is replaced, in a private copy of that folder, by
those tracks and a chart of one tap note every 500 ms in the player's left
lane. PROBE_LIB (present_probe, preloaded) notes every frame's time and the
colour of a pixel of that lane 150 px below the receptors: each note head
passing it marks a known song time (its note time less a constant). The size
of the disk driver's file, read every few ms, marks the sound handed to the
device. Over SECONDS, the slope of song time against the sound should be 1.

Installs Xvfb when it is missing and starts one on the display (default :97)
when none runs there. Prints one JSON object per delay.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "scripts"))
from debian_packages import install_for  # noqa: E402

RATE = 44100
FRAME_BYTES = 4  # 16-bit stereo
NOTE_EVERY_MS = 500
FIRST_NOTE_MS = 2000
# The stage test's player receptors are centred at x 900, 100 px apart, at y 100.
PIXEL = (750, 250)
SONG = "morrowlark"
LONG_SONG = "lanternhop"


def make_content(source, scratch, seconds):
    """A mirror of `source` by links, with the stage test song replaced."""
    out = os.path.join(scratch, "content")
    source = os.path.realpath(source)
    for root, _, files in os.walk(source):
        rel = os.path.relpath(root, source)
        os.makedirs(os.path.join(out, rel), exist_ok=True)
        for name in files:
            os.symlink(os.path.realpath(os.path.join(root, name)), os.path.join(out, rel, name))
    songs = os.path.join(out, "assets", "minigame", "songs")
    folder = os.path.join(songs, SONG)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for track in ("Inst.ogg", "Voices.ogg"):
        os.symlink(os.path.realpath(os.path.join(songs, LONG_SONG, track)),
                   os.path.join(folder, track))
    notes = [[t, 0, 0] for t in range(FIRST_NOTE_MS, int(seconds * 1000), NOTE_EVERY_MS)]
    chart = {"song": {"bpm": 120, "speed": 1.0, "events": [],
                      "notes": [{"sectionNotes": notes, "mustHitSection": True}]}}
    with open(os.path.join(folder, SONG + ".json"), "w", encoding="ascii") as f:
        json.dump(chart, f)
    return out


def presents(path):
    with open(path, encoding="ascii") as f:
        rows = [line.split() for line in f if line.strip()]
    return [(int(r[0]), (int(r[1]), int(r[2]), int(r[3]))) for r in rows if len(r) == 4]


def fit(points):
    """Slope and intercept of the least-squares line through (x, y) points."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    sxy = sum((x - mx) * (y - my) for x, y in points)
    slope = sxy / sxx
    return slope, my - slope * mx


def one_run(program, probe, content, display, scratch, delay, seconds):
    speakers = os.path.join(scratch, "speakers.raw")
    log_path = os.path.join(scratch, "presents.txt")
    for path in (speakers, log_path):
        if os.path.exists(path):
            os.remove(path)
    env = {k: v for k, v in os.environ.items()
           if k not in ("SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_DISKAUDIODELAY")}
    env.update({
        "DISPLAY": display,
        "SDL_AUDIODRIVER": "disk",
        "SDL_DISKAUDIOFILE": speakers,
        "LD_PRELOAD": probe,
        "PRESENT_PROBE_LOG": log_path,
        "PRESENT_PROBE_PIXEL": f"{PIXEL[0]},{PIXEL[1]}",
        # No player's settings: the offsets are 0.
        "XDG_CONFIG_HOME": os.path.join(scratch, "config"),
    })
    if delay is not None:
        env["SDL_DISKAUDIODELAY"] = str(delay)
    game = subprocess.Popen([program], cwd=content, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    sound = []  # (monotonic ns, frames written)
    try:
        until = time.monotonic() + seconds + 12
        while time.monotonic() < until:
            if game.poll() is not None:
                raise RuntimeError("the stage test ended: " + game.stderr.read().decode(errors="replace"))
            try:
                size = os.path.getsize(speakers)
            except FileNotFoundError:
                size = 0
            sound.append((time.monotonic_ns(), size // FRAME_BYTES))
            time.sleep(0.005)
    finally:
        game.send_signal(signal.SIGKILL)
        game.wait()

    frames = presents(log_path)
    colours = {}
    for _, colour in frames:
        colours[colour] = colours.get(colour, 0) + 1
    backdrop = max(colours, key=colours.get)
    differs = lambda c: sum(abs(a - b) for a, b in zip(c, backdrop)) > 60
    # A note head's first frame on the pixel; its own inner edges are not new notes.
    # Edges after a late frame are noted late: they count notes, not time.
    edges, sharp = [], []
    for (t, c), (t_before, before) in zip(frames[1:], frames):
        if differs(c) and not differs(before) and (not edges or t - edges[-1] > 0.6 * NOTE_EVERY_MS * 1e6):
            edges.append(t)
            sharp.append(t - t_before <= 40e6)
    if len(edges) < 10:
        raise RuntimeError(f"only {len(edges)} notes seen passing {PIXEL}")
    gaps = [(b - a) / 1e6 for a, b in zip(edges, edges[1:])]
    # Note k's head passes the pixel at song time FIRST_NOTE_MS + k * NOTE_EVERY_MS - constant.
    # A busy machine can skip frames past a note: a gap of several note
    # spacings (the median gap is one) counts the notes skipped in it.
    spacing = sorted(gaps)[len(gaps) // 2]
    index = [0]
    for gap in gaps:
        index.append(index[-1] + max(1, round(gap / spacing)))
    song = [(t / 1e6, FIRST_NOTE_MS + k * NOTE_EVERY_MS)
            for k, t, ok in zip(index, edges, sharp) if ok]
    start = song[0][0] + 3000
    window = [(t, s) for t, s in song if start <= t <= start + seconds * 1000]
    heard = [(t / 1e6, n * 1000 / RATE) for t, n in sound if n > 0 and start * 1e6 <= t <= (start + seconds * 1000) * 1e6]
    song_slope, song_at = fit(window)
    sound_slope, sound_at = fit(heard)
    # Song time less sound, at the window's two ends: how far apart they drift.
    gap = lambda t: (song_slope - sound_slope) * t + (song_at - sound_at)
    return {
        "delay_ms": delay if delay is not None else "default",
        "notes_seen": len(window),
        "notes_skipped": index[-1] + 1 - len(edges),
        "late_edges_left_out": sharp.count(False),
        "note_gap_ms": [round(min(gaps), 1), round(max(gaps), 1)],
        "sound_per_wall": round(sound_slope, 4),
        "song_per_wall": round(song_slope, 4),
        "song_per_sound": round(song_slope / sound_slope, 4),
        "drift_over_window_ms": round(gap(window[-1][0]) - gap(window[0][0]), 1),
        "window_s": round((window[-1][0] - window[0][0]) / 1000, 1),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("stage_test")
    parser.add_argument("probe")
    parser.add_argument("content")
    parser.add_argument("--display", default=":97")
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--delays", default="21,default")
    args = parser.parse_args()
    install_for("Xvfb", "xvfb", "song_clock_drift")
    xvfb = None
    if not os.path.exists(f"/tmp/.X11-unix/X{args.display.lstrip(':')}"):
        xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
    try:
        with tempfile.TemporaryDirectory() as scratch:
            content = make_content(args.content, scratch, 240)
            for delay in args.delays.split(","):
                result = one_run(os.path.abspath(args.stage_test), os.path.abspath(args.probe),
                                 content, args.display, scratch,
                                 None if delay == "default" else int(delay), args.seconds)
                print(json.dumps(result), flush=True)
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    main()
