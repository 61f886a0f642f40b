#!/usr/bin/python3
"""The Windows folder as a player unzips it, run under wine with nothing else
on its PATH: the scenario runner plays the demo from the start menu into its
first song and its frames match the Linux build's; the checker finds the demo
clean; the chart tool imports a StepMania file; a settings file is read from
%APPDATA%. Prints what it measured; exit status 1 on the first failure."""

import argparse
import importlib
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
from debian_packages import install  # noqa: E402


def ensure_pillow():
    try:
        import PIL  # noqa: F401
    except ImportError:
        install(["python3-pil"], "folder_check")
        importlib.invalidate_caches()


def fail(message):
    print(f"folder_check: {message}", file=sys.stderr)
    sys.exit(1)


# From the start menu through the story's first pages (two names typed on
# page 4) to page 12, which launches the first song; frames captured on the
# way and 3 s into the song.
LAUNCH_FRAME = 55
LAUNCH_MS = LAUNCH_FRAME * 1000 // 30


def scenario():
    lines = ["frame 0 capture shots/menu.png", "frame 1 key Return"]
    lines += [f"frame {f} key Return" for f in range(3, 18, 2)]
    lines += ["frame 12 capture shots/story.png"]
    lines += ['frame 19 type "Wren"', "frame 21 key Down", 'frame 23 type "Pie"',
              "frame 25 key Return"]
    lines += [f"frame {f} key Return" for f in range(27, 54, 2)]
    lines += [f"frame {LAUNCH_FRAME} key Return"]
    lines += [f"{LAUNCH_MS + 3000}ms capture shots/stage.png",
              f"{LAUNCH_MS + 3100}ms quit",   # the song: back to the story
              f"{LAUNCH_MS + 3300}ms quit"]   # the story
    return "\n".join(lines) + "\n"


SHOTS = ["menu.png", "story.png", "stage.png"]


class Wine:
    def __init__(self, folder, prefix):
        self.folder = folder
        self.env = dict(os.environ)
        for name in ("WINEPATH", "FONTCONFIG_FILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            self.env.pop(name, None)
        self.env.update({
            "WINEPREFIX": str(prefix), "WINEDEBUG": "-all", "WINEARCH": "win64",
            # Wine's own zlib1 would win over the folder's.
            "WINEDLLOVERRIDES": "zlib1=n,b",
            "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy",
        })

    def run(self, program, args, cwd):
        # Output to files: wine services started by a run keep its handles.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(["/usr/lib/wine/wine64", str(self.folder / program)] + args,
                                    cwd=cwd, env=self.env, stdout=out, stderr=err,
                                    timeout=600).returncode
            out.seek(0)
            err.seek(0)
            text = lambda f: f.read().decode("utf-8", "replace").replace("\r\n", "\n")
            return status, text(out), text(err)


def compare(linux_png, windows_png):
    """The share of pixels that differ (a channel off by more than 24 of 255)
    and the mean difference of a channel, or a problem."""
    from PIL import Image, ImageChops
    a = Image.open(linux_png).convert("RGB")
    b = Image.open(windows_png).convert("RGB")
    if a.size != b.size:
        return None, None, f"sizes differ: {a.size} and {b.size}"
    channels = ImageChops.difference(a, b).split()
    pixels = a.size[0] * a.size[1]
    off = sum(1 for px in zip(*(c.getdata() for c in channels)) if max(px) > 24)
    mean = sum(sum(i * n for i, n in enumerate(c.histogram())) for c in channels) / (3 * pixels)
    return off / pixels, mean, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True, type=Path)
    parser.add_argument("--linux-scenario", required=True, type=Path)
    parser.add_argument("--linux-demo", required=True, type=Path)
    parser.add_argument("--wineprefix", required=True, type=Path)
    parser.add_argument("--tolerance", type=float, default=0.005,
                        help="the share of pixels allowed to differ")
    parser.add_argument("--keep", type=Path, help="a folder to keep the Windows frames in")
    options = parser.parse_args()
    ensure_pillow()

    # Wine sets %APPDATA% itself, to the prefix's own user folder: the game's
    # folder there is moved aside while the check runs, so that every run
    # starts as a first one.
    roaming = [p for p in (options.wineprefix / "drive_c" / "users").glob("*/AppData/Roaming")
               if p.parent.parent.name != "Public"]
    if len(roaming) != 1:
        fail(f"{options.wineprefix}: expected one user's AppData/Roaming, found {roaming}")
    player_folder = roaming[0] / "pelmarino"
    kept = roaming[0] / "pelmarino.folder-check"
    if player_folder.exists() and not kept.exists():
        player_folder.replace(kept)
    shutil.rmtree(player_folder, ignore_errors=True)
    work = Path(tempfile.mkdtemp(prefix="pelmarino-windows-folder-"))
    try:
        with zipfile.ZipFile(options.zip) as z:
            z.extractall(work / "unzipped")
        folders = [p for p in (work / "unzipped").iterdir() if p.is_dir()]
        if len(folders) != 1:
            fail(f"{options.zip}: expected one folder at the top, found {len(folders)}")
        folder = folders[0]
        wine = Wine(folder, options.wineprefix)
        script = work / "to-the-first-song.txt"
        script.write_text(scenario())

        # The same scenario on the Linux build and from the Windows folder.
        linux_content = work / "linux-demo"
        shutil.copytree(options.linux_demo, linux_content)
        linux_env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                         XDG_CONFIG_HOME=str(work / "linux-config"),
                         XDG_DATA_HOME=str(work / "linux-data"))
        linux = subprocess.run([str(options.linux_scenario), str(script), str(linux_content)],
                               env=linux_env, capture_output=True, text=True, timeout=600)
        if linux.returncode != 0:
            fail(f"the Linux scenario run ended with {linux.returncode}: {linux.stderr}")
        windows_content = work / "windows-demo"
        shutil.copytree(folder / "demo", windows_content)
        status, out, err = wine.run("pelmarino-scenario.exe",
                                    ["Z:" + str(script), "Z:" + str(windows_content)], work)
        if status != 0:
            fail(f"the Windows scenario run ended with {status}: {err}")
        if "lanternhop" not in out and "Section 0" not in out:
            fail("the Windows run never reached the first song:\n" + out)
        for shot in SHOTS:
            share, mean, problem = compare(linux_content / "shots" / shot,
                                           windows_content / "shots" / shot)
            if problem:
                fail(f"{shot}: {problem}")
            print(f"frame {shot}: {share * 100:.3f} % of pixels differ, mean difference "
                  f"{mean:.3f} of 255")
            if share > options.tolerance:
                fail(f"{shot}: {share * 100:.2f} % of pixels differ from the Linux frame "
                     f"(allowed {options.tolerance * 100:.2f} %)")

        # The checker on the folder's demo.
        status, out, err = wine.run("pelmarino-check.exe", ["demo"], folder)
        if status != 0 or err.strip() != "0 errors, 0 warnings in demo":
            fail(f"the checker on the demo: status {status}: {out}{err}")
        print("checker: " + err.strip())

        # A StepMania chart with its audio imported into a copy of the demo.
        song = work / "in" / "Tide Song"
        song.mkdir(parents=True)
        ogg = next((windows_content / "assets" / "minigame" / "songs").rglob("*.ogg"))
        shutil.copy(ogg, song / "tide tune.ogg")
        (song / "tide.sm").write_text("#TITLE:Tide;\n#MUSIC:tide tune.ogg;\n#BPMS:0=120;\n"
                                      "#NOTES:dance-single::Hard:5::\n1000\n0100\n0010\n0001\n;\n")
        status, out, err = wine.run("pelmarino-chart.exe",
                                    ["import", "Z:" + str(song / "tide.sm"), "--into",
                                     "Z:" + str(windows_content)], work)
        made = windows_content / "assets" / "minigame" / "songs" / "tide"
        if status != 0 or not (made / "tide.json").is_file() or not (made / "tide.ogg").is_file():
            fail(f"the chart import: status {status}: {out}{err}")
        print("chart import: " + out.strip().splitlines()[0])

        # A settings file in %APPDATA%\pelmarino is read: its unknown key is
        # warned of, naming the file.
        settings = player_folder / "settings.json"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text('{"volume": {"master": 50}, "not_a_setting": 1}\n')
        quit_script = work / "quit.txt"
        quit_script.write_text("frame 2 quit\n")
        status, out, err = wine.run("pelmarino-scenario.exe", ["Z:" + str(quit_script), "demo"],
                                    folder)
        if status != 0 or "settings.json" not in err or "not_a_setting" not in err:
            fail(f"the settings file in %APPDATA% was not read: status {status}: {err}")
        print("settings: " + err.strip().splitlines()[0])
        if options.keep:
            options.keep.mkdir(parents=True, exist_ok=True)
            for shot in SHOTS:
                shutil.copy(windows_content / "shots" / shot, options.keep / shot)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(player_folder, ignore_errors=True)
        if kept.exists():
            kept.replace(player_folder)
    print("folder_check: the Windows folder plays, checks, imports and reads its settings")


if __name__ == "__main__":
    main()
