#!/usr/bin/env python3
"""What the stage test entry's practice options sound like, heard as a player
hears them: the real executable in a real X window (Xvfb), its audio through
SDL's disk driver, which writes what would reach the speakers to a file from
the moment the program opens its audio device, at the pace of a sound card
(silence while nothing plays).

    practice_audio.py STAGE_TEST CONTENT_DIR [--probe PRESENT_PROBE_LIB]

In a private copy of CONTENT_DIR (links, but for the song) the song
`lanternhop` (its chart kept: notes up to 58 s) gets tracks of its own,
written here and encoded with oggenc, and the entry plays it twice:

  from  `--from 30`. Both tracks are quiet noise all through, so the song's
        first sample is the first sound in the file. Inst has loud clicks at
        30.000 s and 30.500 s, Voices one at 30.250 s. The click at 30 s must
        come within 10 ms of the first sound; the one at 30.5 s gives the song
        time of the first sound even when the start was late enough to cut
        the first click off; the Voices click shows both tracks sought alike.
  rate  `--rate 0.5`. Inst is a steady 440 Hz tone for its first 2 s, then
        quiet noise; Voices is quiet noise. The tone must last 4 s (within
        2 %) and its frequency, from its upward zero crossings over the whole
        tone, must be within 1 % of 440 Hz.

Both runs also give the song's start: `start_ms`, from the audio device
opening to the first sound (its place in the file, as stage_test_start.py
measures it); `launch_to_sound_ms`, from starting the program to the moment
the first sound was in the file; and, with the present probe (by default the
one built next to STAGE_TEST, bench/libpresent_probe.so, when there is one),
`first_frame_to_sound_ms`, from the stage's first frame shown to that same
moment, which must be at most 100 ms. The probe only counts the frames here
(its live count, polled beside the file): reading a pixel of each frame, as
its log does, makes the first present far slower than the game's own.

The file is read as 44.1 kHz signed 16-bit stereo, the device the game asks
for; `file_bytes_per_s` (its growth against the wall clock, 176400 for that
format at a sound card's pace) checks it. Installs Xvfb and vorbis-tools when
missing. Prints one JSON object; exits 1 when a figure misses its bound.
"""
import argparse
import json
import math
import struct
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave
from array import array
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "scripts"))
from debian_packages import install_for  # noqa: E402

RATE = 44100      # the game opens its audio at 44.1 kHz,
CHANNELS = 2      # stereo,
FRAME_BYTES = 4   # 16-bit
SONG = "lanternhop"
NOISE = 300                  # quiet noise, of a full scale of 32767
CLICK = 20000                # a loud click: 2 ms of a 2 kHz tone
CLICK_MS = 2
TONE = 12000
TONE_HZ = 440.0
TONE_S = 2.0
FROM_S = 30.0
# The clicks of the "from" song and of the "rate" song, in ms of song time: (track, time).
FROM_CLICKS = (("Inst", 30000), ("Voices", 30250), ("Inst", 30500))
RATE_CLICKS = (("Inst", 3000), ("Voices", 3250))
PRACTICE_RATE = 0.5
STAGE_BUDGET_MS = 100


# --- The song's tracks ---------------------------------------------------------

def noise(frames, rnd):
    return array("h", (rnd.randint(-NOISE, NOISE) for _ in range(frames * CHANNELS)))


def put_click(samples, at_ms):
    start = round(at_ms * RATE / 1000)
    for i in range(round(CLICK_MS * RATE / 1000)):
        value = round(CLICK * math.sin(2 * math.pi * 2000 * i / RATE))
        samples[(start + i) * CHANNELS] = value
        samples[(start + i) * CHANNELS + 1] = value


def put_tone(samples, seconds):
    for i in range(round(seconds * RATE)):
        value = round(TONE * math.sin(2 * math.pi * TONE_HZ * i / RATE))
        samples[i * CHANNELS] = value
        samples[i * CHANNELS + 1] = value


def encode(samples, path):
    """Writes the samples to a WAV file and encodes it next to it as Ogg Vorbis."""
    wav = path[: -len(".ogg")] + ".wav"
    with wave.open(wav, "wb") as f:
        f.setnchannels(CHANNELS)
        f.setsampwidth(2)
        f.setframerate(RATE)
        if sys.byteorder != "little":
            samples = array("h", samples)
            samples.byteswap()
        f.writeframes(samples.tobytes())
    subprocess.run(["oggenc", "--quiet", "-q", "8", "-o", path, wav], check=True)
    os.remove(wav)


def from_tracks(folder, rnd):
    seconds = FROM_S + 5
    tracks = {"Inst": noise(round(seconds * RATE), rnd), "Voices": noise(round(seconds * RATE), rnd)}
    for track, at_ms in FROM_CLICKS:
        put_click(tracks[track], at_ms)
    for track, samples in tracks.items():
        encode(samples, os.path.join(folder, track + ".ogg"))


def rate_tracks(folder, rnd):
    seconds = 10
    tracks = {"Inst": noise(round(seconds * RATE), rnd), "Voices": noise(round(seconds * RATE), rnd)}
    put_tone(tracks["Inst"], TONE_S)
    for track, at_ms in RATE_CLICKS:
        put_click(tracks[track], at_ms)
    for track, samples in tracks.items():
        encode(samples, os.path.join(folder, track + ".ogg"))


def make_content(source, out, write_tracks, rnd):
    """A mirror of `source` by links, but for the song's folder: its chart
    copied, its tracks written by `write_tracks`."""
    source = os.path.realpath(source)
    rel_song = os.path.join("assets", "minigame", "songs", SONG)
    # Real folders along the way to the song, links for everything beside it.
    here, there = source, out
    os.makedirs(out)
    for part in rel_song.split(os.sep):
        for name in os.listdir(here):
            if name != part:
                os.symlink(os.path.join(here, name), os.path.join(there, name))
        here, there = os.path.join(here, part), os.path.join(there, part)
        os.makedirs(there)
    shutil.copy(os.path.join(here, SONG + ".json"), there)
    write_tracks(there, rnd)
    return out


# --- Reading what was heard ----------------------------------------------------

def read_samples(path):
    with open(path, "rb") as f:
        raw = f.read()
    samples = array("h", raw[: len(raw) // FRAME_BYTES * FRAME_BYTES])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def mono(samples):
    return [(samples[i] + samples[i + 1]) / 2 for i in range(0, len(samples) - 1, 2)]


def first_sound_in(chunk):
    """Index of the first sample of `chunk` (bytes) that is not silent, or None."""
    samples = memoryview(bytes(chunk))[: len(chunk) // 2 * 2].cast("h")
    for i, value in enumerate(samples):
        if value:
            return i
    return None


def frames_shown(path):
    """The probe's live count of frames shown; 0 before it has one."""
    try:
        with open(path, "rb") as f:
            data = f.read(8)
    except FileNotFoundError:
        return 0
    return struct.unpack("<Q", data)[0] if len(data) == 8 else 0


def play(program, content, args, display, scratch, probe, seconds_after_sound):
    """Runs the entry until the file holds `seconds_after_sound` of audio past
    the first sound. Returns the file's samples and the start figures."""
    speakers = os.path.join(scratch, "speakers.raw")
    count_path = os.path.join(scratch, "presents.count")
    for path in (speakers, count_path):
        if os.path.exists(path):
            os.remove(path)
    env = {k: v for k, v in os.environ.items()
           if k not in ("SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_DISKAUDIODELAY", "LD_PRELOAD")}
    env.update({
        "DISPLAY": display,
        "SDL_AUDIODRIVER": "disk",
        "SDL_DISKAUDIOFILE": speakers,
        # No player's settings (default volumes, no offsets), no records left behind.
        "XDG_CONFIG_HOME": os.path.join(scratch, "config"),
        "XDG_DATA_HOME": os.path.join(scratch, "data"),
        "XDG_STATE_HOME": os.path.join(scratch, "state"),
    })
    if probe:
        env.update(LD_PRELOAD=probe, PRESENT_COUNT_FILE=count_path)
    launched = time.monotonic_ns()
    game = subprocess.Popen([program, content, "--song", SONG] + args, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    opened = None        # the first poll that saw the file
    sound_seen = None    # the first poll that saw a sound in it
    frame_seen = None    # the first poll that saw a frame counted
    growth = []          # (monotonic ns, bytes in the file)
    try:
        give_up = time.monotonic() + 60
        f = None
        read = bytearray()
        first = None     # the first sound's index, in 16-bit samples
        while True:
            if time.monotonic() > give_up:
                raise RuntimeError("no song within 60 s")
            if game.poll() is not None:
                raise RuntimeError("the stage test ended: " + game.stderr.read().decode(errors="replace"))
            now = time.monotonic_ns()
            if probe and frame_seen is None and frames_shown(count_path) > 0:
                frame_seen = now
            if f is None:
                try:
                    f = open(speakers, "rb")
                    opened = now
                except FileNotFoundError:
                    time.sleep(0.001)
                    continue
            chunk = f.read()
            if chunk:
                growth.append((now, len(read) + len(chunk)))
                if first is None:
                    # From the last whole sample on: a read can end inside one.
                    from_sample = len(read) // 2
                    found = first_sound_in(read[from_sample * 2:] + chunk)
                    if found is not None:
                        first, sound_seen = from_sample + found, now
                read += chunk
            if (first is not None and len(read) >= (first // 2 + seconds_after_sound * RATE) * FRAME_BYTES
                    and (frame_seen is not None or not probe)):
                break
            time.sleep(0.002)
        f.close()
    finally:
        game.send_signal(signal.SIGKILL)
        game.wait()
    (t0, b0), (t1, b1) = growth[0], growth[-1]
    figures = {
        "start_ms": round(first // 2 * 1000 / RATE, 1),
        "launch_to_device_ms": round((opened - launched) / 1e6, 1),
        "launch_to_sound_ms": round((sound_seen - launched) / 1e6, 1),
        "first_frame_to_sound_ms": round((sound_seen - frame_seen) / 1e6, 1) if frame_seen else None,
        "file_bytes_per_s": round((b1 - b0) / ((t1 - t0) / 1e9)),
    }
    return read_samples(speakers), first // 2, figures


def bursts_after(signal_, search_from):
    """Where the loud bursts after `search_from` begin (frame indices): the
    first frame above a third of the loudest, bursts 20 ms apart at least."""
    peak = max(abs(v) for v in signal_[search_from:])
    bursts = []  # [first frame, last frame] above the threshold
    for i in range(search_from, len(signal_)):
        if abs(signal_[i]) > peak / 3:
            if bursts and i - bursts[-1][1] <= RATE // 50:
                bursts[-1][1] = i
            else:
                bursts.append([i, i])
    return [begin for begin, _ in bursts]


def clicks_found(signal_, search_from, after_first_ms, first):
    """The bursts within 100 ms of `after_first_ms` after the first sound."""
    expected = first + after_first_ms * RATE / 1000
    return [o for o in bursts_after(signal_, search_from) if abs(o - expected) < RATE / 10]


def clicks_heard(signal_, first, search_from, clicks, song_ms_at_first, rate):
    """Where each click of `clicks` ((track, song ms) pairs) begins in the
    output (a frame index, None when it is not there): the burst above a third
    of the loudest after `search_from` nearest to where the click belongs when
    the first sound is `song_ms_at_first` of the song played at `rate`."""
    onsets = bursts_after(signal_, search_from)
    found = []
    for _, at_ms in clicks:
        expected = first + (at_ms - song_ms_at_first) / rate * RATE / 1000
        near = [o for o in onsets if abs(o - expected) < RATE / 10]
        found.append(min(near, key=lambda o: abs(o - expected)) if near else None)
    return found, len(onsets)


def ms(frames):
    return round(frames * 1000 / RATE, 2)


def measure_from(program, content, display, scratch, probe):
    samples, first, figures = play(program, content, ["--from", f"{FROM_S:g}"], display, scratch,
                                   probe, 1.0)
    signal_ = mono(samples)
    (first_click, voices_click, last_click), bursts = clicks_heard(
        signal_, first, first, FROM_CLICKS, FROM_S * 1000, 1.0)
    figures.update({
        "clicks_heard": bursts,
        # The 30 s click after the first sound: 0 when the song starts exactly at 30 s.
        "click_30s_after_first_sound_ms": ms(first_click - first) if first_click is not None else None,
        # The song time of the first sound, from the 30.5 s click.
        "song_ms_at_first_sound": round(FROM_CLICKS[2][1] - ms(last_click - first), 2)
        if last_click is not None else None,
        # The Voices click against the Inst click after it: 0 when the tracks are in step.
        "voices_vs_inst_ms": round(ms(voices_click - last_click) + (FROM_CLICKS[2][1] - FROM_CLICKS[1][1]), 2)
        if voices_click is not None and last_click is not None else None,
    })
    misses = []
    if figures["click_30s_after_first_sound_ms"] is None or abs(figures["click_30s_after_first_sound_ms"]) > 10:
        misses.append("the 30 s click is not within 10 ms of the first sound")
    if figures["song_ms_at_first_sound"] is None or abs(figures["song_ms_at_first_sound"] - FROM_S * 1000) > 10:
        misses.append("the first sound is not the song 30 s in (within 10 ms)")
    if figures["voices_vs_inst_ms"] is None or abs(figures["voices_vs_inst_ms"]) > 10:
        misses.append("Voices is not within 10 ms of Inst")
    return figures, misses


def upward_crossings(signal_, begin, end):
    """Places (fractional frames) where the signal crosses 0 going up."""
    out = []
    for i in range(begin, end - 1):
        a, b = signal_[i], signal_[i + 1]
        if a < 0 <= b:
            out.append(i + (-a) / (b - a))
    return out


def frequency(crossings):
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def measure_rate(program, content, display, scratch, probe):
    samples, first, figures = play(program, content, ["--rate", f"{PRACTICE_RATE:g}"], display,
                                   scratch, probe, RATE_CLICKS[-1][1] / 1000 / PRACTICE_RATE + 0.5)
    signal_ = mono(samples)
    # Loudness in windows of about two periods of the tone.
    window = round(2 * RATE / TONE_HZ)
    rms = []
    for begin in range(first, len(signal_) - window, window):
        rms.append(math.sqrt(sum(v * v for v in signal_[begin:begin + window]) / window))
    tone_level = sorted(rms[: round(RATE / window)])[round(RATE / window) // 2]  # over its first second
    loud = [level > tone_level / 2 for level in rms]
    # The tone ends where 50 ms of quiet begin: a splice of the stretcher can
    # dip for a window or two inside it.
    quiet_run = math.ceil(RATE / 20 / window)
    start_w = loud.index(True)
    end_w = next((w for w in range(start_w, len(loud) - quiet_run)
                  if not any(loud[w:w + quiet_run])), None)
    if end_w is None:
        raise RuntimeError("the tone did not end within the audio captured")
    start, end = first + start_w * window, first + end_w * window
    # The tone's loud stretches: where a splice of the stretcher plays what
    # followed the tone (the end of the tone comes twice at half speed), its
    # few ms of noise are no part of the tone's pitch.
    runs = []
    for w in range(start_w, end_w):
        if loud[w] and runs and runs[-1][1] == w:
            runs[-1][1] = w + 1
        elif loud[w]:
            runs.append([w, w + 1])
    cycles, span, pieces = 0, 0.0, []  # pieces: the crossings of each half second of a stretch
    for begin_w, end_run in runs:
        # A window of margin each side: the splices fade in and out.
        crossings = upward_crossings(signal_, first + (begin_w + 1) * window, first + (end_run - 1) * window)
        if len(crossings) < 2:
            continue
        cycles += len(crossings) - 1
        span += crossings[-1] - crossings[0]
        pieces.append([crossings[0]])
        for crossing in crossings[1:]:
            pieces[-1].append(crossing)
            if crossing - pieces[-1][0] >= RATE / 2:
                pieces.append([crossing])
    halves = [frequency(piece) for piece in pieces if len(piece) > TONE_HZ / 4]
    # The stretcher can play a click twice, a splice apart: every copy near
    # where the click belongs tells the song time of the first sound.
    copies = {}
    for track, at_ms in RATE_CLICKS:
        found = clicks_found(signal_, end + RATE // 50, at_ms / PRACTICE_RATE, first)
        copies[track] = [round(at_ms - ms(o - first) * PRACTICE_RATE, 2) for o in found]
    figures.update({
        "tone_ms": round((end - start) * 1000 / RATE, 1),
        "tone_starts_after_first_sound_ms": round((start - first) * 1000 / RATE, 1),
        "tone_hz": round(cycles * RATE / span, 2),
        "tone_hz_each_half_second": [round(min(halves), 2), round(max(halves), 2)],
        # Where the tone breaks off for a splice (ms after it starts), and for how long.
        "tone_breaks_ms": [[ms((a_end - start_w) * window), ms((b_begin - a_end) * window)]
                           for (_, a_end), (b_begin, _) in zip(runs, runs[1:])],
        "tone_to_noise_level": round(tone_level / max(1.0, min(rms[end_w:end_w + 20])), 1),
        # The song time of the first sound from each copy of the Inst click at 3 s and of
        # the Voices click at 3.25 s: 0 when the song starts at its start.
        "song_ms_at_first_sound_from_inst_click": copies["Inst"],
        "song_ms_at_first_sound_from_voices_click": copies["Voices"],
    })
    misses = []
    expected_ms = TONE_S / PRACTICE_RATE * 1000
    if abs(figures["tone_ms"] - expected_ms) > 0.02 * expected_ms:
        misses.append(f"the tone lasts {figures['tone_ms']} ms, not {expected_ms:g} ms within 2 %")
    if abs(figures["tone_hz"] - TONE_HZ) > 0.01 * TONE_HZ:
        misses.append(f"the tone is {figures['tone_hz']} Hz, not {TONE_HZ:g} Hz within 1 %")
    if figures["first_frame_to_sound_ms"] is not None and abs(figures["first_frame_to_sound_ms"]) > STAGE_BUDGET_MS:
        misses.append(f"the stretched audio starts {figures['first_frame_to_sound_ms']} ms from the "
                      f"stage's first frame, not within {STAGE_BUDGET_MS} ms")
    return figures, misses


def start_xvfb():
    """An Xvfb on a display it finds free itself; returns it and the display."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x720x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("stage_test")
    parser.add_argument("content")
    parser.add_argument("--probe", help="the present probe library (default: the one built next to STAGE_TEST)")
    args = parser.parse_args()
    program = os.path.abspath(args.stage_test)
    probe = args.probe
    if probe is None:
        built = os.path.join(os.path.dirname(os.path.dirname(program)), "bench", "libpresent_probe.so")
        probe = built if os.path.exists(built) else None
    probe = os.path.abspath(probe) if probe else None
    install_for("Xvfb", "xvfb", "practice_audio")
    install_for("oggenc", "vorbis-tools", "practice_audio")
    rnd = random.Random(35)
    result, misses = {}, []
    with tempfile.TemporaryDirectory() as scratch:
        contents = {
            "from": make_content(args.content, os.path.join(scratch, "from"), from_tracks, rnd),
            "rate": make_content(args.content, os.path.join(scratch, "rate"), rate_tracks, rnd),
        }
        xvfb, display = start_xvfb()
        try:
            for case, measure in (("from", measure_from), ("rate", measure_rate)):
                figures, case_misses = measure(program, contents[case], display, scratch, probe)
                result[case] = figures
                misses += [f"{case}: {m}" for m in case_misses]
        finally:
            xvfb.terminate()
            xvfb.wait()
    result["misses"] = misses
    print(json.dumps(result))
    sys.exit(1 if misses else 0)


if __name__ == "__main__":
    main()
