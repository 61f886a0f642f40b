#!/usr/bin/env python3
"""The stage launch as a player sees it: the real game in a real X window,
audio through SDL's disk driver, keys from xdotool.

    player_launch.py GAME PROBE_LIB CONTENT_DIR DISPLAY RUNS

CONTENT_DIR is one made by long_song (a short page, then the game page of the
long song). Per run: the game starts in the window on DISPLAY (an X server
already running there), Return chooses "Start Game", Return turns the first
page once it is typed, the game page is read for two
seconds (the stage's images are read ahead meanwhile, as while a player
reads), then Return is sent. The launch is the time from just before that key
is sent to the first frame that shows the stage. Frames are noted by
PROBE_LIB (present_probe, preloaded), with the colour of a pixel that the
stage's backdrop covers, so that a story frame finishing after the key is not
taken for the stage. Prints one JSON object: launch times in ms, and the
game's peak memory (VmHWM) in MB after half a second of song.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

# A pixel of the stage backdrop that no story frame of the bench story shows
# in that colour: bottom-left corner, under no side's sprites.
PIXEL = (5, 715)
# Where the game page shows its singer and the first page shows sky.
SINGER = (920, 300)


def presents(log_path):
    try:
        with open(log_path, encoding="ascii") as f:
            rows = [line.split() for line in f if line.strip()]
    except FileNotFoundError:
        return []
    return [(int(r[0]), (int(r[1]), int(r[2]), int(r[3]))) for r in rows if len(r) == 4]


def wait_for(condition, seconds, what):
    give_up = time.monotonic() + seconds
    while time.monotonic() < give_up:
        value = condition()
        if value:
            return value
        time.sleep(0.005)
    raise RuntimeError(f"timed out waiting for {what}")


def key(display, name):
    subprocess.run(["xdotool", "key", name], check=True, env={**os.environ, "DISPLAY": display})


def screen_pixel(display, x, y):
    """The colour at (x, y) of the X screen, from an xwd dump."""
    dump = subprocess.run(["xwd", "-root", "-silent", "-display", display], check=True,
                          capture_output=True).stdout
    field = lambda i: int.from_bytes(dump[4 * i:4 * i + 4], "big")
    header, byte_order, bits_per_pixel, bytes_per_line, colours = (
        field(0), field(7), field(11), field(12), field(19))
    if bits_per_pixel != 32:
        raise RuntimeError(f"xwd gave {bits_per_pixel} bits per pixel")
    at = header + 12 * colours + y * bytes_per_line + 4 * x
    value = int.from_bytes(dump[at:at + 4], "big" if byte_order else "little")
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


def peak_mb(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def one_run(game, probe, content, display, scratch):
    log_path = os.path.join(scratch, "presents.txt")
    if os.path.exists(log_path):
        os.remove(log_path)
    env = {k: v for k, v in os.environ.items() if k not in ("SDL_VIDEODRIVER", "SDL_AUDIODRIVER")}
    env.update({
        "DISPLAY": display,
        "SDL_AUDIODRIVER": "disk",
        "SDL_DISKAUDIOFILE": os.path.join(scratch, "speakers.raw"),
        "LD_PRELOAD": probe,
        "PRESENT_PROBE_LOG": log_path,
        "PRESENT_PROBE_PIXEL": f"{PIXEL[0]},{PIXEL[1]}",
    })
    game_process = subprocess.Popen([game], cwd=content, env=env, stdout=subprocess.DEVNULL)
    try:
        wait_for(lambda: len(presents(log_path)) >= 5, 30, "the start menu")
        key(display, "Return")  # Start Game
        time.sleep(1.0)          # the first page's short text types itself out
        first_page = screen_pixel(display, *SINGER)
        for _ in range(5):       # a key may first complete the text, then turn the page
            key(display, "Return")
            time.sleep(0.7)
            if screen_pixel(display, *SINGER) != first_page:
                break
        else:
            raise RuntimeError("the game page never came")
        time.sleep(2.0)          # read it
        before = presents(log_path)
        # Story frames, and the black of a frame saying that the song is loading.
        backdrop_free = {colour for _, colour in before} | {(0, 0, 0)}
        sent = time.monotonic_ns()
        key(display, "Return")
        stage = wait_for(
            lambda: next((t for t, colour in presents(log_path)
                          if t > sent and colour not in backdrop_free), None),
            30, "the first stage frame")
        time.sleep(0.5)
        memory = peak_mb(game_process.pid)
        return (stage - sent) / 1e6, memory
    finally:
        game_process.send_signal(signal.SIGKILL)
        game_process.wait()


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: player_launch.py GAME PROBE_LIB CONTENT_DIR DISPLAY RUNS")
    game, probe, content, display, runs = sys.argv[1:6]
    launches, memory = [], []
    with tempfile.TemporaryDirectory() as scratch:
        for _ in range(int(runs)):
            launch_ms, peak = one_run(os.path.abspath(game), os.path.abspath(probe), content,
                                      display, scratch)
            launches.append(launch_ms)
            memory.append(peak)
    print(json.dumps({"launch_ms": launches, "peak_mb": memory}))


if __name__ == "__main__":
    main()
