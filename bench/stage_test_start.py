#!/usr/bin/env python3
"""How soon the stage test entry starts its song, heard as a player hears it:
the real executable in a real X window, audio through SDL's disk driver.

    stage_test_start.py STAGE_TEST CONTENT_DIR DISPLAY RUNS

SDL's disk driver writes what would reach the speakers to a file from the
moment the program opens its audio device, at the pace of a sound card
(silence while nothing plays). The song's start is its first sample in that
file that is not silent: the demo's songs sound from their first sample (the
instrumental opens with a chord and the bass at 0 s), so the figure is the
time from the audio device opening to the song's start. Prints one JSON
object: the start times in ms.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

RATE = 44100      # the game opens its audio at 44.1 kHz,
FRAME_BYTES = 4   # 16-bit stereo


def first_sound(raw):
    """Index of the first stereo frame of 16-bit samples that is not silent."""
    samples = memoryview(raw)[: len(raw) // FRAME_BYTES * FRAME_BYTES].cast("h")
    for i, value in enumerate(samples):
        if value:
            return i // 2
    return None


def one_run(program, content, display, scratch):
    speakers = os.path.join(scratch, "speakers.raw")
    if os.path.exists(speakers):
        os.remove(speakers)
    env = {k: v for k, v in os.environ.items() if k not in ("SDL_VIDEODRIVER", "SDL_AUDIODRIVER")}
    env.update(DISPLAY=display, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=speakers)
    game = subprocess.Popen([program], cwd=content, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        give_up = time.monotonic() + 30
        while time.monotonic() < give_up:
            if game.poll() is not None:
                raise RuntimeError("the stage test ended: " + game.stderr.read().decode(errors="replace"))
            time.sleep(0.25)
            try:
                with open(speakers, "rb") as f:
                    start = first_sound(f.read())
            except FileNotFoundError:
                continue
            if start is not None:
                return start * 1000 / RATE
        raise RuntimeError("the song never started")
    finally:
        game.kill()
        game.wait()


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: stage_test_start.py STAGE_TEST CONTENT_DIR DISPLAY RUNS")
    program, content, display, runs = sys.argv[1:5]
    starts = []
    with tempfile.TemporaryDirectory() as scratch:
        for _ in range(int(runs)):
            starts.append(one_run(os.path.abspath(program), content, display, scratch))
    print(json.dumps({"start_ms": starts}))


if __name__ == "__main__":
    main()
