#!/usr/bin/env python3
"""Runs the shell commands that README.md and docs/*.md show.

    run_doc_commands.py --apps DIR --demo DIR --data DIR --source DIR

Each Markdown file gets a workspace of its own: `my-game`, a copy of the demo
content, and the example sources under DATA (`Bring In/bring-in.sm`, with the
demo's `morrowlark` instrumental as its music). The programs of APPS come first
on the PATH. The blocks of a file run in order in its workspace, by the
marker after the fence's language:

    ```sh               run with bash -e; must end with status 0
    ```sh window        each line one program that opens the game: it runs with
                        the dummy video driver and SDL's disk audio driver until
                        sound reaches the file (or 30 s pass), then gets SIGTERM,
                        as a window manager's close does; it must end with
                        status 0 and nothing on standard error
    ```sh skip-test     builds, installs or starts a desktop session: only
                        checked for shell syntax and for the scripts it names

A fence with another language is not a command. The README must stay within
200 lines. Exit status 0 when every block passed, 1 otherwise.
"""
import argparse
import glob
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

README_MAX_LINES = 200
FENCE = re.compile(r"^```(\S*)\s*(.*)$")


def blocks_of(path):
    """(line number, language, markers, text) of every fenced block."""
    blocks = []
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        start = i
        language, markers = match.group(1), match.group(2).split()
        body = []
        i += 1
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        blocks.append((start + 1, language, markers, "\n".join(body) + "\n"))
        i += 1
    return blocks


def make_workspace(args):
    workspace = tempfile.mkdtemp(prefix="pelmarino-docs-")
    shutil.copytree(args.demo, os.path.join(workspace, "my-game"))
    for entry in os.listdir(args.data):
        shutil.copytree(os.path.join(args.data, entry), os.path.join(workspace, entry))
    shutil.copyfile(os.path.join(args.demo, "assets/minigame/songs/morrowlark/Inst.ogg"),
                    os.path.join(workspace, "Bring In", "bring-in.ogg"))
    return workspace


def environment(args, workspace):
    env = dict(os.environ)
    env["PATH"] = os.path.abspath(args.apps) + os.pathsep + env.get("PATH", "")
    env["SDL_VIDEODRIVER"] = "dummy"
    env["SDL_AUDIODRIVER"] = "dummy"
    env["HOME"] = workspace
    env["XDG_CONFIG_HOME"] = os.path.join(workspace, ".config")
    env["XDG_RUNTIME_DIR"] = workspace  # no presence service to talk to
    return env


def run_shell(text, workspace, env):
    result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", text], cwd=workspace, env=env,
                            capture_output=True, text=True, timeout=300)
    problems = []
    if result.returncode != 0:
        problems.append(f"status {result.returncode}\n--- stdout\n{result.stdout}"
                        f"--- stderr\n{result.stderr}")
    return problems


def block_sigterm():
    # Held until the game has taken over SIGTERM as a quit request, so that
    # an early one cannot end it outright.
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})


def sounded(path):
    try:
        with open(path, "rb") as file:
            return any(file.read())
    except FileNotFoundError:
        return False


def run_window(text, workspace, env, number):
    problems = []
    for line in text.splitlines():
        argv = shlex.split(line, comments=True)
        if not argv:
            continue
        sound = os.path.join(workspace, f"sound-{number}.raw")
        window_env = dict(env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=sound)
        process = subprocess.Popen(argv, cwd=workspace, env=window_env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, preexec_fn=block_sigterm)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and process.poll() is None and not sounded(sound):
            time.sleep(0.2)
        heard = sounded(sound)
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            out, err = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
        if process.returncode != 0:
            problems.append(f"{line}: status {process.returncode}\n{out}{err}")
        if err:
            problems.append(f"{line}: standard error is not empty:\n{err}")
        if not heard:
            problems.append(f"{line}: no sound reached the audio device")
    return problems


def check_skipped(text, source):
    problems = []
    syntax = subprocess.run(["bash", "-n", "-c", text], capture_output=True, text=True)
    if syntax.returncode != 0:
        problems.append("not valid shell: " + syntax.stderr)
    for line in text.splitlines():
        words = shlex.split(line, comments=True) if line.strip() else []
        for word in words:
            if word.startswith("scripts/") and not os.path.exists(os.path.join(source, word)):
                problems.append(f"names {word}, which is not in the source tree")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--apps", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()

    readme = os.path.join(args.source, "README.md")
    files = [readme] + sorted(glob.glob(os.path.join(args.source, "docs", "*.md")))
    failures = 0
    with open(readme, encoding="utf-8") as file:
        lines = file.read().count("\n")
    if lines > README_MAX_LINES:
        print(f"README.md: {lines} lines, more than {README_MAX_LINES}")
        failures += 1

    for path in files:
        name = os.path.relpath(path, args.source)
        shell_blocks = [b for b in blocks_of(path) if b[1] == "sh"]
        if not shell_blocks:
            continue
        workspace = make_workspace(args)
        env = environment(args, workspace)
        try:
            for number, (line, _, markers, text) in enumerate(shell_blocks):
                if "skip-test" in markers:
                    kind, problems = "checked", check_skipped(text, args.source)
                elif "window" in markers:
                    kind, problems = "ran", run_window(text, workspace, env, number)
                elif markers:
                    kind, problems = "?", [f"unknown marker {' '.join(markers)}"]
                else:
                    kind, problems = "ran", run_shell(text, workspace, env)
                print(f"{name}:{line}: {kind}" + (": FAILED" if problems else ""))
                for problem in problems:
                    print("  " + problem.replace("\n", "\n  "))
                failures += bool(problems)
        finally:
            shutil.rmtree(workspace, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
