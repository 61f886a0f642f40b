#!/usr/bin/env python3
"""Prints the performance table from a folder of benchmark results.

    table.py RESULTS_DIR

RESULTS_DIR holds one Google Benchmark JSON file per bench_* program (named
after it), optionally startup_probe.json from the start-up and memory probe
and player_launch.json from the launch in a real window.
Times are CPU times, the figures that suffer least from a shared machine: of
the drawing thread for frames, of the process for one-off work.

For each benchmark: the median and the 99th percentile of one frame, from the
per-frame counters (p50_cpu_ms, p99_cpu_ms) where the benchmark records them,
taking the median of those over the repetitions; otherwise from the
distribution of the repetitions' average times. The share is of the budget the
hot path has to fit in: a story frame (33.3 ms at 30 fps), a stage frame
(16.7 ms at 60 fps), or the stage launch (300 ms) for work done once when a
stage starts.
"""
import json
import os
import platform
import re
import statistics
import sys

BUDGETS_MS = {"story": 1000 / 30, "stage": 1000 / 60, "launch": 300.0, "history": 50.0,
              "skip": 5000.0}
BUDGET_NAMES = {"story": "story frame", "stage": "stage frame", "launch": "stage launch",
                "history": "history opening", "skip": "skip of 100 pages"}
STORY_PROGRAMS = {"bench_story_text", "bench_frames"}
UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# Readable names and goals of the hot paths the issue names; other benchmarks
# show under their own names.
KNOWN = [
    (r"BM_StartScreenFrame/cached:1$", "start-screen frame", None),
    (r"BM_StartScreenFrame/cached:0$", "start-screen frame, backdrop decoded and font opened every frame", None),
    (r"BM_StoryFrame/typing:0(/iterations:\d+)?$", "story frame: long marked-up page shown, crossfade, composed character", 3.0),
    (r"BM_StoryFrame/typing:1(/iterations:\d+)?$", "story frame: long marked-up page typing, crossfade, composed character", 3.0),
    (r"BM_StoryFrame/typing:0(/iterations:\d+)?/turn$", "story frames after a key: a new page's first (character composed again), a skip's (whole text rendered)", None),
    (r"BM_StoryFrame/typing:1(/iterations:\d+)?/turn$", "story frames after a key, typing: a new page's first", None),
    (r"BM_PresentFrame$", "showing a frame (dummy video driver)", None),
    (r"BM_StoryTyping/chars:(\d+)/ms:(\d+)(/iterations:\d+)?$",
     "story frame while a {0:,}-character marked-up page types at {1} ms a character", 3.0),
    (r"BM_PresentWindowFrame/surface:0/everywhere:1$", "showing a frame 1:1, renderer (SDL's software one, dummy driver), all changed", None),
    (r"BM_PresentWindowFrame/surface:0/everywhere:0$", "showing a frame 1:1, renderer (SDL's software one, dummy driver), a line changed", None),
    (r"BM_PresentWindowFrame/surface:1/everywhere:1$", "showing a frame 1:1, window surface (dummy driver), all changed", None),
    (r"BM_PresentWindowFrame/surface:1/everywhere:0$", "showing a frame 1:1, window surface (dummy driver), a line changed", None),
    (r"BM_DrawRevealedPage$", "story text: 1,000-character marked-up page shown", None),
    (r"BM_TypingText/chars:(\d+)/ms:(\d+)/afresh:0(/iterations:\d+)?$",
     "story text: {0:,}-character page typing at {1} ms a character", None),
    (r"BM_TypingText/chars:(\d+)/ms:(\d+)/afresh:1(/iterations:\d+)?$",
     "story text: {0:,}-character page typing at {1} ms a character, laid out and rendered afresh", None),
    (r"BM_LoadChartFromFile$", "chart loading, 100,000 notes, from file", None),
    (r"BM_LoadChartFromMemory$", "chart loading, 100,000 notes, from memory", None),
    (r"BM_SectionAwareRows$", "section-aware rows of 100,000 notes", None),
    (r"BM_JsonReaderBaseline$", "JSON reader alone on the same chart (baseline)", None),
    (r"BM_CutNoteAtlas$", "atlas cutting: 4096² note atlas, 400 frames", None),
    (r"BM_CutCharacterAtlas$", "atlas cutting: character atlas", None),
    (r"BM_CutManyFrames/(\d+)$", "atlas cutting: {0} frames of 4×4 pixels", None),
    (r"BM_LoadNoteAtlasFromFiles$", "note atlas from PNG + XML files", None),
    (r"BM_StageFrame/video:0/iterations:\d+$", "stage frame: dense chart, both sides, holds, judgement word", 2.0),
    (r"BM_StageFrame/video:1/iterations:\d+$", "stage frame: the same with a 640×360 video overlay", 5.0),
    (r"BM_DrawOneSide$", "one side's sprites (character, receptors, judgement)", None),
    (r"BM_PauseFrame/kind:0/iterations:\d+$", "pausing: the frame's extra work (stage dimmed and kept, menu drawn)", 2.0),
    (r"BM_PauseFrame/kind:1/iterations:\d+$", "a paused frame (the kept stage and the menu)", 2.0),
    (r"BM_PauseFrame/kind:2/iterations:\d+$", "resuming: the frame's extra work (sound and song clock on again)", 2.0),
    (r"BM_HistoryOpen$", "history: opening it on 250 long pages (the view and its first frame)", 50.0),
    (r"BM_HistoryScroll(/iterations:\d+)?$",
     "history: a frame while scrolling 250 long pages a line a frame, entries rendered as they come near", 2.0),
    (r"BM_SkipReadPages$",
     "skipping 100 pages read before to the first new one: CPU of its 101 frames (at 30 fps they take 3.37 s)", 5000.0),
    (r"BM_VideoFrameConversion/direct:0/width:(\d+)/height:(\d+)$",
     "video frame conversion {0}×{1} → 1280×720 (BGR→RGB, resize, image)", 5.0),
    (r"BM_VideoFrameConversion/direct:1/width:(\d+)/height:(\d+)$",
     "video frame conversion {0}×{1} → 1280×720, resized into the surface", 5.0),
]


def describe(name):
    for pattern, text, goal in KNOWN:
        match = re.match(pattern, name)
        if match:
            groups = [g for g in match.groups() if g and not g.startswith("/")]
            return text.format(*[int(g) if g.isdigit() else g for g in groups]), goal
    return name, None


def budget_of(program, name, label):
    for word in (label or "").split():
        if word.startswith("budget:"):
            return word[len("budget:"):]
    if re.search(r"Load|Cut|Launch|JsonReader", name):
        return "launch"
    return "story" if program in STORY_PROGRAMS else "stage"


def nearest_rank(values, percent):
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * percent // 100))
    return ordered[rank - 1]


def fmt_ms(value):
    if value is None:
        return "—"
    if value >= 100:
        return f"{value:.0f} ms"
    if value >= 1:
        return f"{value:.2f} ms"
    return f"{value * 1000:.0f} µs"


def fmt_share(value, budget):
    return f"{100 * value / budget:.1f} %"


def figure_row(name, samples, unit, goal):
    """A table row for a figure measured over several runs, with its goal."""
    median, p99 = statistics.median(samples), nearest_rank(samples, 99)
    show = fmt_ms if unit == "ms" else (lambda v: f"{v:.0f} MB")
    share = lambda v: f"{100 * v / goal:.1f} %"
    return [f"{name} ({len(samples)} runs)", show(median), show(p99), f"goal {goal} {unit}",
            share(median), share(p99), f"≤ {goal} {unit} " + ("ok" if p99 <= goal else "OVER")]


def read_benchmarks(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    program = os.path.splitext(os.path.basename(path))[0]
    groups = {}
    for entry in data.get("benchmarks", []):
        if entry.get("run_type") != "iteration" or entry.get("error_occurred"):
            continue
        groups.setdefault(entry["run_name"], []).append(entry)
    return program, data.get("context", {}), groups


# The real-window probe (bench/window_probe.sh): the executables in an Xvfb
# window, measured from outside. Goals per frame of the process, and of the
# process plus the X server; the stage shows 60 frames a second, the rest 30.
WINDOW_SCREENS = [("start screen", "start screen", "story", 30),
                  ("story", "story page typing beside a composed character", "story", 30),
                  ("stage", "stage test entry, song playing", "stage", 60),
                  ("long page", "5,000-character page typing at 1 ms a character", "story", 30),
                  ("mixed page", "5,000-character page of Cyrillic, CJK, Arabic, Devanagari and "
                   "emoji typing at 1 ms a character", "story", 30)]
WINDOW_GOALS_MS = {"game_ms_per_frame": 2.5, "game_x_ms_per_frame": 4.0}


def window_rows(folder):
    path = os.path.join(folder, "window_probe.json")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        probe = json.load(f)
    rows = []
    for key, text, budget, rate in WINDOW_SCREENS:
        screen = probe["screens"].get(key)
        if not screen:
            continue
        runs = screen["runs"]
        presents = screen["presents_per_s"]
        pace = f"{presents:.1f} presents/s " + ("ok" if presents >= rate * 0.97 else "SHORT")
        for field, whose in (("game_ms_per_frame", "game"),
                             ("game_x_ms_per_frame", "game + X server")):
            median = screen[field]
            worst = max(r[field] for r in runs)
            goal = WINDOW_GOALS_MS[field]
            seconds = statistics.median(r["seconds"] for r in runs)
            rows.append([f"real window (Xvfb): {text}, CPU per frame of the {whose} "
                         f"({len(runs)} runs of {seconds:.1f} s)",
                         fmt_ms(median), fmt_ms(worst) + " ²", BUDGET_NAMES[budget],
                         fmt_share(median, BUDGETS_MS[budget]), fmt_share(worst, BUDGETS_MS[budget]),
                         f"≤ {fmt_ms(goal)} " + ("ok" if median <= goal else "OVER") + ", " + pace])
    # A window close request on the long page: the time to the game's end.
    for delay, when in ((0.2, "right after Start Game (stage images being read ahead)"),
                        (3.0, "3 s into the typing")):
        closes = [c for c in probe.get("close_requests", []) if c["delay_s"] == delay]
        if not closes:
            continue
        times = [c["seconds"] * 1000 for c in closes]
        statuses = sorted({c["status"] for c in closes})
        row = figure_row(f"real window (Xvfb): close request on the long page {when} to the "
                         f"game's end, exit status {', '.join(map(str, statuses))}", times, "ms", 1000.0)
        if statuses != [0]:
            row[-1] += ", status not 0"
        rows.append(row)
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: table.py RESULTS_DIR")
    folder = sys.argv[1]
    rows, pacing, notes = [], [], []
    context = {}
    for file in sorted(os.listdir(folder)):
        if not file.startswith("bench_") or not file.endswith(".json"):
            continue
        program, ctx, groups = read_benchmarks(os.path.join(folder, file))
        context = context or ctx
        for name, runs in groups.items():
            label = runs[0].get("label", "")
            if label == "pacing":
                pacing.extend(runs)
                continue
            scale = UNIT_MS[runs[0].get("time_unit", "ns")]
            if "p50_cpu_ms" in runs[0]:
                median = statistics.median(r["p50_cpu_ms"] for r in runs)
                p99 = statistics.median(r["p99_cpu_ms"] for r in runs)
                basis = "frames"
            else:
                times = [r["cpu_time"] * scale for r in runs]
                median = statistics.median(times)
                p99 = nearest_rank(times, 99)
                basis = "reps"
            budget = budget_of(program, name, label)
            text, goal = describe(name)
            rows.append((text, median, p99, budget, goal, basis, len(runs)))
            if "turn_p50_cpu_ms" in runs[0]:
                turn_text, turn_goal = describe(name + "/turn")
                rows.append((turn_text, statistics.median(r["turn_p50_cpu_ms"] for r in runs),
                             statistics.median(r["turn_p99_cpu_ms"] for r in runs),
                             budget_of(program, name, label), turn_goal, "frames", len(runs)))

    header = ["hot path", "median", "p99", "budget", "median share", "p99 share", "goal"]
    table = []
    for text, median, p99, budget, goal, basis, reps in rows:
        mark = "" if basis == "frames" else " ¹"
        verdict = ""
        if goal is not None:
            verdict = f"≤ {fmt_ms(goal)} " + ("ok" if p99 <= goal else "OVER")
        table.append([text, fmt_ms(median), fmt_ms(p99) + mark, BUDGET_NAMES[budget],
                      fmt_share(median, BUDGETS_MS[budget]), fmt_share(p99, BUDGETS_MS[budget]),
                      verdict])

    for run in pacing:
        goal = 1.5
        table.append([f"frame pacing error, 60 fps for 10 s ({run['frames']:.0f} frames; max "
                      f"{fmt_ms(run['max_err_ms'])}, mean dt {run['mean_dt_ms']:.2f} ms)",
                      fmt_ms(run["p50_err_ms"]), fmt_ms(run["p99_err_ms"]), "stage frame",
                      fmt_share(run["p50_err_ms"], BUDGETS_MS["stage"]),
                      fmt_share(run["p99_err_ms"], BUDGETS_MS["stage"]),
                      f"p99 ≤ 1.50 ms " + ("ok" if run["p99_err_ms"] <= goal else "OVER")])

    probe_path = os.path.join(folder, "startup_probe.json")
    if os.path.exists(probe_path):
        with open(probe_path, encoding="utf-8") as f:
            probe = json.load(f)
        for fig in probe["figures"]:
            table.append(figure_row(fig["name"], fig["samples"], fig["unit"], fig["goal"]))

    # The launch as a player sees it (bench/player_launch.py): the real game in
    # a real window, audio through SDL's disk driver.
    player_path = os.path.join(folder, "player_launch.json")
    if os.path.exists(player_path):
        with open(player_path, encoding="utf-8") as f:
            player = json.load(f)
        for samples, text, unit, goal in (
                (player["launch_ms"], "stage launch in a real window (Xvfb, disk audio), 4-minute "
                 "two-track song: key sent to first stage frame shown", "ms", 300.0),
                (player["peak_mb"], "peak memory, same run (half a second into the song)", "MB",
                 200.0)):
            table.append(figure_row(text, samples, unit, goal))

    # The stage test entry's song start, heard through SDL's disk driver
    # (bench/stage_test_start.py).
    start_path = os.path.join(folder, "stage_test_start.json")
    if os.path.exists(start_path):
        with open(start_path, encoding="utf-8") as f:
            start = json.load(f)
        table.append(figure_row("stage test entry in a real window (Xvfb, disk audio): audio "
                                "device opened to the song's first sample", start["start_ms"],
                                "ms", 500.0))

    table.extend(window_rows(folder))

    widths = [max(len(str(r[i])) for r in table + [header]) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in table:
        print(line(r))
    print()
    print("Per frame: CPU time of the thread that draws it (work handed to other threads, "
          "reading ahead or decoding video, runs beside it). Per operation: CPU time of the "
          "process. ¹ from the repetitions' averages (the benchmark keeps no per-frame times).")
    if os.path.exists(os.path.join(folder, "window_probe.json")):
        print("Real window: the release executables in an Xvfb window (1280×720), audio through "
              "SDL's disk driver, measured from outside: CPU time (utime + stime) of the game "
              "process, and of it plus the X server, divided by the frames it presented (counted "
              "by a preloaded library). ² the worst run; the goal is on the median.")
    reps = sorted({r[6] for r in rows})
    print(f"Repetitions per benchmark: {', '.join(map(str, reps))}; p99 of a frame is the median over "
          "repetitions of each repetition's 99th percentile.")
    cpu = context.get("num_cpus", os.cpu_count())
    mhz = context.get("mhz_per_cpu", "?")
    model = ""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            model = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), "")
    except OSError:
        pass
    load = context.get("load_avg") or (list(os.getloadavg()) if hasattr(os, "getloadavg") else [])
    print(f"Machine: {model or platform.processor()} ({cpu} CPUs, {mhz} MHz), "
          f"{platform.system()} {platform.release()}, load average at the start "
          f"{', '.join(f'{v:.1f}' for v in load)}; "
          f"build type release ({context.get('library_build_type', '?')} Google Benchmark library).")


if __name__ == "__main__":
    main()
