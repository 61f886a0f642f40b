#!/usr/bin/env python3
"""Measures the real game in a real X window, from outside the process.

    window_probe.py --display N --build DIR --counter LIB --out FILE
                    [--seconds S] [--runs R] [--shots DIR]

Starts the game's executables from DIR/apps in DIR/demo on the X display :N
(an Xvfb server the caller started), with SDL's disk audio driver and LIB
(the present counter) preloaded, on these screens:

  start screen  the game as it starts
  story page    a page that types slowly beside a composed character, reached
                with keys sent by xdotool
  stage         the stage test entry, its song playing
  long page     a 5,000-character marked-up page typing at 1 ms a character
                beside a composed character (a story made here from the demo)
  mixed page    the same in Cyrillic, CJK, Arabic, Devanagari and colour emoji

On each, after a settling second, it reads the CPU time (utime + stime of
/proc/PID/stat) of the game and of the X server and the presents counted,
waits S seconds and reads them again: CPU per frame of the game, of the game
plus the X server, and presents per second. With --shots it saves an xwd dump
of the screen of each screen's first run. The figures go to FILE as JSON, each
run's and the medians.

Then the time a window close request (WM_DELETE_WINDOW, as a window manager
sends it) takes to end the game, and its exit status, with the long page
typing: right after "Start Game" (while the stage's images are read ahead)
and 3 s into the typing.
"""
import argparse
import ctypes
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


# The long page: marked-up sentences up to 5,000 shown characters, typed at
# 1 ms a character, which takes 5 s.
LONG_PAGE_SENTENCE = ("The *harbour* bell rings [color=orange]twice[/color], and __everyone__ "
                      "on the pier sings along. ")
LONG_PAGE_CHARACTERS = 5000
# The mixed page: the same length in Cyrillic, Chinese and Japanese, Arabic,
# Devanagari and colour emoji, every run drawn with a fallback font.
MIXED_PAGE_SENTENCE = ("Привет, как *дела* сегодня? 東京で会いましょう、駅の前で。北京欢迎你。"
                       "مرحبا بالعالم، كيف حالك؟ नमस्ते दुनिया, आज कैसा दिन है? "
                       "\U0001F600\U0001F44D\U0001F3FD\U0001F1EF\U0001F1F5 ")


def long_page_story(demo_story, sentence=LONG_PAGE_SENTENCE):
    """The demo's story with a long typing page of `sentence` repeated first,
    beside the demo's first composed character."""
    with open(demo_story, encoding="utf-8") as f:
        story = json.load(f)
    composed = next(page for page in story if "character" in page and "face" in page)
    repeats = -(-LONG_PAGE_CHARACTERS // len(sentence.replace("*", "")))
    page = {key: composed[key] for key in
            ("speaker", "character", "pose_left", "pose_right", "face", "position", "scale")
            if key in composed}
    page.update(text=(sentence * repeats)[:LONG_PAGE_CHARACTERS].strip(), text_speed=1)
    return [page] + story


def long_page_content(build, folder, sentence=LONG_PAGE_SENTENCE):
    """A content folder that shares the demo's assets and starts with the long page."""
    demo = os.path.join(build, "demo")
    os.symlink(os.path.join(demo, "assets"), os.path.join(folder, "assets"))
    with open(os.path.join(folder, "story.json"), "w", encoding="utf-8") as f:
        json.dump(long_page_story(os.path.join(demo, "story.json"), sentence), f)
    return folder


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def request_close(env, pid):
    """Sends the game's window WM_DELETE_WINDOW, as a window manager's close
    button does."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           capture_output=True, text=True).stdout.split()
    if not found:
        raise RuntimeError("the game's window was not found")
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(env["DISPLAY"].encode())
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(found[-1])
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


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


def start_game(args, program, workdir, env, tmp):
    """The game on the display, with the present counter and disk audio, once
    it has shown its first frame."""
    count_file = os.path.join(tmp, "presents")
    game_env = dict(env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(tmp, "audio.raw"),
                    LD_PRELOAD=args.counter, PRESENT_COUNT_FILE=count_file)
    game_env.pop("SDL_VIDEODRIVER", None)
    game = subprocess.Popen([os.path.join(args.build, "apps", program)], cwd=workdir,
                            env=game_env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 30
    while presents(count_file) == 0:
        if game.poll() is not None or time.monotonic() > deadline:
            game.kill()
            raise RuntimeError(f"{program} showed no frame: "
                               + game.stderr.read().decode(errors="replace"))
        time.sleep(0.05)
    return game, count_file


def stop_game(game):
    game.terminate()
    try:
        game.wait(timeout=10)
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()


def run_screen(args, screen, env, x_pid, shot):
    program = "pelmarino-stage-test" if screen == "stage" else "pelmarino"
    seconds = args.seconds
    with tempfile.TemporaryDirectory() as tmp:
        workdir = os.path.join(args.build, "demo")
        if screen in ("long page", "mixed page"):
            sentence = MIXED_PAGE_SENTENCE if screen == "mixed page" else LONG_PAGE_SENTENCE
            workdir = long_page_content(args.build, tmp, sentence)
            # The page types for 5 s from its first frame: measure inside that.
            seconds = min(seconds, 3.5)
        game, count_file = start_game(args, program, workdir, env, tmp)
        try:
            time.sleep(1.0)
            if screen == "story":
                send_keys(env, STORY_KEYS)
            if screen in ("long page", "mixed page"):
                send_keys(env, [("Return", 0.5)])
            else:
                time.sleep(1.0)
            before = (time.monotonic(), cpu_ticks(game.pid), cpu_ticks(x_pid), presents(count_file))
            time.sleep(seconds)
            after = (time.monotonic(), cpu_ticks(game.pid), cpu_ticks(x_pid), presents(count_file))
            if shot:
                with open(shot, "wb") as f:
                    subprocess.run(["xwd", "-root", "-silent"], env=env, stdout=f, check=True)
            if game.poll() is not None:
                raise RuntimeError(f"{program} ended during the measurement")
        finally:
            stop_game(game)
    seconds = after[0] - before[0]
    frames = after[3] - before[3]
    game_ms = (after[1] - before[1]) * 1000 / TICK
    x_ms = (after[2] - before[2]) * 1000 / TICK
    return {"seconds": seconds, "frames": frames, "presents_per_s": frames / seconds,
            "game_ms_per_frame": game_ms / max(frames, 1),
            "game_x_ms_per_frame": (game_ms + x_ms) / max(frames, 1)}


def close_request(args, env, delay):
    """Seconds from a close request sent `delay` s after "Start Game" on the
    long page to the game's end, and its exit status."""
    with tempfile.TemporaryDirectory() as tmp:
        workdir = long_page_content(args.build, tmp)
        game, _ = start_game(args, "pelmarino", workdir, env, tmp)
        try:
            time.sleep(1.0)
            send_keys(env, [("Return", delay)])
            sent = time.monotonic()
            request_close(env, game.pid)
            status = game.wait(timeout=30)
            return {"delay_s": delay, "seconds": time.monotonic() - sent, "status": status}
        finally:
            if game.poll() is None:
                stop_game(game)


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
    for screen in ("start screen", "story", "stage", "long page", "mixed page"):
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
    closes = []
    for delay in (0.2, 3.0):
        for run in range(args.runs):
            print(f"window probe: close request {delay} s into the long page, run {run + 1}",
                  file=sys.stderr)
            closes.append(close_request(args, env, delay))
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump({"label": args.label, "seconds": args.seconds, "runs": args.runs,
                   "load_avg_start": load, "load_avg_end": list(os.getloadavg()),
                   "screens": screens, "close_requests": closes}, f, indent=2)


if __name__ == "__main__":
    main()
