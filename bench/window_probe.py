#!/usr/bin/env python3
"""Measures the real game in a real X window, from outside the process.

    window_probe.py --display N --build DIR --counter LIB --out FILE
                    [--seconds S] [--runs R] [--shots DIR]

Starts the game's executables from DIR/apps in DIR/demo on the X display :N
(an Xvfb server the caller started), with SDL's disk audio driver and LIB
(the present counter) preloaded, on three screens:

  start screen  the game as it starts
  story page    a page that types slowly beside a composed character, reached
                with keys sent by xdotool
  stage         the stage test entry, its song playing

On each, after a settling second, it reads the CPU time (utime + stime of
/proc/PID/stat) of the game and of the X server and the presents counted,
waits S seconds and reads them again: CPU per frame of the game, of the game
plus the X server, and presents per second. With --shots it saves an xwd dump
of the screen of each screen's first run. The figures go to FILE as JSON, each
run's and the medians.
"""
import argparse
import json
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")

# Keys from the start screen to the demo story's eighth page (Mirelle,
# composed from a pose and face parts, typing at 65 ms a character), each with
# the pause after it: start, then each page's text completed while it is still
# typing and the page turned, names typed into the prompt.
STORY_KEYS = ([("Return", 0.1)] + [("Return", 0.3), ("Return", 0.1)] * 4 +
              [("type:Wren", 0.2), ("Down", 0.2), ("type:Tea", 0.2), ("Return", 0.1)] +
              [("Return", 0.3), ("Return", 0.1)] * 2)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def presents(path):
    try:
        with open(path, "rb") as f:
            data = f.read(8)
    except OSError:
        return 0
    return struct.unpack("<Q", data)[0] if len(data) == 8 else 0


def xdotool(env, *args):
    subprocess.run(["xdotool", *args], env=env, check=True)


def send_keys(env, keys):
    for key, pause in keys:
        if key.startswith("type:"):
            xdotool(env, "type", "--delay", "60", key[5:])
        else:
            xdotool(env, "key", key)
        time.sleep(pause)


def run_screen(args, screen, env, x_pid, shot):
    workdir = os.path.join(args.build, "demo")
    program = "pelmarino-stage-test" if screen == "stage" else "pelmarino"
    with tempfile.TemporaryDirectory() as tmp:
        count_file = os.path.join(tmp, "presents")
        game_env = dict(env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(tmp, "audio.raw"),
                        LD_PRELOAD=args.counter, PRESENT_COUNT_FILE=count_file)
        game_env.pop("SDL_VIDEODRIVER", None)
        game = subprocess.Popen([os.path.join(args.build, "apps", program)], cwd=workdir,
                                env=game_env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 30
            while presents(count_file) == 0:
                if game.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError(f"{program} showed no frame: "
                                       + game.stderr.read().decode(errors="replace"))
                time.sleep(0.05)
            time.sleep(1.0)
            if screen == "story":
                send_keys(env, STORY_KEYS)
            time.sleep(1.0)
            before = (time.monotonic(), cpu_ticks(game.pid), cpu_ticks(x_pid), presents(count_file))
            time.sleep(args.seconds)
            after = (time.monotonic(), cpu_ticks(game.pid), cpu_ticks(x_pid), presents(count_file))
            if shot:
                with open(shot, "wb") as f:
                    subprocess.run(["xwd", "-root", "-silent"], env=env, stdout=f, check=True)
            if game.poll() is not None:
                raise RuntimeError(f"{program} ended during the measurement")
        finally:
            game.terminate()
            try:
                game.wait(timeout=10)
            except subprocess.TimeoutExpired:
                game.kill()
                game.wait()
    seconds = after[0] - before[0]
    frames = after[3] - before[3]
    game_ms = (after[1] - before[1]) * 1000 / TICK
    x_ms = (after[2] - before[2]) * 1000 / TICK
    return {"seconds": seconds, "frames": frames, "presents_per_s": frames / seconds,
            "game_ms_per_frame": game_ms / max(frames, 1),
            "game_x_ms_per_frame": (game_ms + x_ms) / max(frames, 1)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--display", required=True)
    parser.add_argument("--x-pid", type=int, required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--counter", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seconds", type=float, default=8.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--shots")
    parser.add_argument("--label", default="")
    args = parser.parse_args()
    env = dict(os.environ, DISPLAY=f":{args.display}")
    load = list(os.getloadavg())
    screens = {}
    for screen in ("start screen", "story", "stage"):
        runs = []
        for run in range(args.runs):
            shot = None
            if args.shots and run == 0:
                os.makedirs(args.shots, exist_ok=True)
                shot = os.path.join(args.shots, screen.replace(" ", "-") + ".xwd")
            print(f"window probe: {screen}, run {run + 1}", file=sys.stderr)
            runs.append(run_screen(args, screen, env, args.x_pid, shot))
        screens[screen] = {
            "runs": runs,
            **{key: statistics.median(r[key] for r in runs)
               for key in ("presents_per_s", "game_ms_per_frame", "game_x_ms_per_frame")},
        }
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump({"label": args.label, "seconds": args.seconds, "runs": args.runs,
                   "load_avg_start": load, "load_avg_end": list(os.getloadavg()),
                   "screens": screens}, f, indent=2)


if __name__ == "__main__":
    main()
