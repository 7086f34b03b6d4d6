"""Whole-game benchmarks for scripts/bench (see there)."""
import argparse
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import headless_env
import menu_points

GOALS = {
    "headless_speed": 500.0,     # x real time, one core
    "allocs_after_5s": 0.0,      # heap allocations per frame after 5 s
    "median_ms": 16.7,           # windowed fight, 2 cores
    "p99_ms": 25.0,
    "first_menu_frame_ms": 250.0,
    # A scene change, from the request to the new scene's first presented frame: 100 ms is the
    # longest a response still reads as immediate, so a tap on a level or the back key never looks
    # like a freeze; the picture itself stands still for at most 3 frames at 60 fps.
    "scene_change_ms": 100.0,
    "scene_gap_ms": 50.0,
}


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def run(cmd, env=None, timeout=600):
    start = time.perf_counter()
    subprocess.run(cmd, env=env, check=True, timeout=timeout, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)
    return time.perf_counter() - start


def stats(path):
    with open(path) as f:
        return json.load(f)


def verdict(value, goal, lower_is_better=True):
    ok = value <= goal if lower_is_better else value >= goal
    return "ok  " if ok else "MISS"


def headless_env():
    return headless_env.environment()


def bench_headless(exe, args, tmp):
    core = args.core
    pin = ["taskset", "-c", str(core)]
    base = [exe, "--headless", "--scene", "snowfight", "--autoplay", "--seed", "1",
            "--data-dir", tmp, "--log-level", "error"]
    game_s = 20.0 if args.quick else 95.0
    walls, empties = [], []
    fs = os.path.join(tmp, "headless.json")
    for _ in range(args.runs):  # paired: empty launch, whole game, in turn
        empties.append(run(pin + base + ["--seconds", "0"], headless_env()))
        walls.append(run(pin + base + ["--seconds", str(game_s), "--frame-stats", fs], headless_env()))
    wall = statistics.median(walls)
    empty = statistics.median(empties)
    speed = game_s / max(1e-6, wall - empty)
    print(f"headless fight, {game_s:.0f} s of game on core {core}: {wall:.3f} s wall "
          f"(launch alone {empty:.3f} s), {speed:.0f}x real time   goal >= {GOALS['headless_speed']:.0f}x   "
          f"{verdict(speed, GOALS['headless_speed'], False)}")
    s = stats(fs)
    frames = s["frames"]
    print_allocations(s)
    bodies = [f["bodies"] for f in frames]
    if bodies:
        print(f"  rigid bodies: median {statistics.median(bodies):.0f}, max {max(bodies)}")


def print_allocations(s):
    frames = s["frames"]
    if not s["summary"].get("allocationsCountMalloc"):
        print("  (allocations counted without the malloc hook: figures are low)")
    windows = [(5, 30), (30, 60), (60, 90), (90, 1e9)]
    worst = 0.0
    for a, b in windows:
        sel = [f["allocations"] for f in frames if a < f["realTime"] <= b]
        if not sel:
            continue
        per = sum(sel) / len(sel)
        worst = max(worst, per)
        blocks = [f.get("sceneMemoryBlocks", 0) for f in frames if a < f["realTime"] <= b]
        print(f"  allocations per frame {a:>3}-{b if b < 1e8 else 'end':>3} s: {per:8.3f}   (max in a frame {max(sel)}; "
              f"scene-memory blocks per frame {sum(blocks) / len(blocks):.2f})")
    print(f"  allocations per frame after 5 s (worst window): {worst:.3f}   goal {GOALS['allocs_after_5s']:.0f}   "
          f"{verdict(worst, GOALS['allocs_after_5s'])}")


def bench_scene_allocations(exe, args, tmp):
    """Allocations per frame of the menu and the autoplayed sled run, headless, one launch each."""
    game_s = 20.0 if args.quick else 95.0
    for scene, extra, label in (("menu", [], "menu"), ("sled", ["--autoplay"], "autoplayed sled run")):
        fs = os.path.join(tmp, f"allocations_{scene}.json")
        run(["taskset", "-c", str(args.core), exe, "--headless", "--scene", scene, "--seed", "1",
             "--seconds", str(game_s), "--data-dir", tmp, "--log-level", "error", "--frame-stats", fs] + extra,
            headless_env())
        print(f"{label}, headless, {game_s:.0f} s:")
        print_allocations(stats(fs))


def bench_windowed(exe, args, tmp, scene="snowfight", label="windowed fight", extra=None, seconds=None):
    if seconds is None:
        seconds = 20.0 if args.quick else 95.0
    fs = os.path.join(tmp, f"windowed_{scene}.json")
    medians, p99s = [], []
    for _ in range(max(1, args.runs // 2)):
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", "taskset", "-c", args.cores, exe,
               "--scene", scene, "--seed", "1", "--window", "1280x720", "--seconds", str(seconds),
               "--data-dir", tmp, "--log-level", "error", "--frame-stats", fs] + (extra or [])
        env = headless_env.environment(windowed=True)
        run(cmd, env, timeout=seconds + 120)
        s = stats(fs)
        work = sorted(f["workMs"] for f in s["frames"][1:])
        medians.append(statistics.median(work))
        p99s.append(work[min(len(work) - 1, int(0.99 * len(work)))])
        last = s
    med, p99 = statistics.median(medians), statistics.median(p99s)
    print(f"{label}, {seconds:.0f} s pinned to cores {args.cores}: median {med:.2f} ms   goal <= {GOALS['median_ms']}   "
          f"{verdict(med, GOALS['median_ms'])};  p99 {p99:.2f} ms   goal <= {GOALS['p99_ms']}   "
          f"{verdict(p99, GOALS['p99_ms'])}")
    for w in last["summary"]["windows"]:
        print(f"  {w['from']:>3}-{w['to']:<3} s: median {w['medianMs']:6.2f}  p99 {w['p99Ms']:6.2f}  "
              f"max {w['maxMs']:6.2f}  frames {w['frames']}")
    draws = [f["draws"] for f in last["frames"]]
    tris = [f["triangles"] for f in last["frames"]]
    if draws:
        print(f"  3D draws a frame: median {statistics.median(draws):.0f}; triangles median {statistics.median(tris):.0f}")
    return med


def bench_bare(exe, args, tmp):
    """The same measurement of an empty scene (one camera): how much the machine's load costs."""
    assets = os.path.join(tmp, "assets")
    if not os.path.isdir(assets):
        shutil.copytree(os.path.join(args.root, "assets"), assets)
    with open(os.path.join(assets, "scenes", "bare.json"), "w") as f:
        json.dump({"objects": [{"name": "Main Camera", "tag": "MainCamera",
                                "components": [{"type": "Camera"}]}]}, f)
    saved = args.quick
    args.quick = True
    bench_windowed(exe, args, tmp, scene="bare", label="bare frame (baseline, not a goal)",
                   extra=["--assets", assets])
    args.quick = saved


def bench_menu(exe, args, tmp):
    """The menu left alone (its world animates, nobody taps): the same budget as the fight."""
    bench_windowed(exe, args, tmp, scene="menu", label="windowed menu", seconds=10.0 if args.quick else 30.0)


def bench_startup(exe, args, tmp):
    fs = os.path.join(tmp, "startup.json")
    firsts = []
    for _ in range(max(3, args.runs)):
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", "taskset", "-c", args.cores, exe,
               "--scene", "menu", "--seed", "1", "--window", "1280x720", "--seconds", "0.5", "--data-dir", tmp,
               "--log-level", "error", "--frame-stats", fs]
        env = headless_env.environment(windowed=True)
        run(cmd, env)
        firsts.append(stats(fs)["summary"]["firstFrameMs"])
    med = statistics.median(firsts)
    print(f"start to first menu frame, cores {args.cores}: median {med:.0f} ms of {len(firsts)} "
          f"({', '.join(f'{x:.0f}' for x in firsts)})   goal <= {GOALS['first_menu_frame_ms']:.0f}   "
          f"{verdict(med, GOALS['first_menu_frame_ms'])}")


def bench_scenes(exe, args, tmp):
    """Scene changes windowed on the two cores: menu -> sled -> menu -> fight -> menu, by clicks on
    the level objects and the back key, each timed from the load's request to the new scene's
    first presented frame (the game's own figures in --frame-stats). The first run starts with an
    empty cache folder, as the first launch on a new machine does; the others find it filled."""
    points = menu_points.level_points(exe, tmp)
    script = os.path.join(tmp, "scenes_input.json")
    with open(script, "w") as f:
        json.dump([{"t": 3, "type": "click", "x": points["sled"][0], "y": points["sled"][1]},
                   {"t": 6, "type": "key", "key": "escape"},
                   {"t": 9, "type": "click", "x": points["snowfight"][0], "y": points["snowfight"][1]},
                   {"t": 12, "type": "key", "key": "escape"}], f)
    fs = os.path.join(tmp, "scenes.json")
    by_change, cold = {}, {}
    for i in range(max(2, args.runs + 1)):
        cache = os.path.join(tmp, "scenes_cache")
        if i == 0:
            shutil.rmtree(cache, ignore_errors=True)
        os.makedirs(cache, exist_ok=True)
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", "taskset", "-c", args.cores, exe,
               "--scene", "menu", "--seed", "1", "--window", "1280x720", "--seconds", "14", "--input", script,
               "--data-dir", os.path.join(tmp, f"scenes_data{i}"), "--log-level", "error", "--frame-stats", fs]
        env = headless_env.environment(windowed=True)
        env["XDG_CACHE_HOME"] = cache
        run(cmd, env, timeout=120)
        for c in stats(fs)["summary"]["sceneChanges"]:
            key = f"{c['from']} -> {c['to']}"
            (cold if i == 0 else by_change).setdefault(key, []).append(c)
    worst = 0.0
    print(f"scene changes, cores {args.cores} (medians of {max(1, args.runs)} runs; first launch in brackets):")
    for key in ["menu -> sled", "sled -> menu", "menu -> snowfight", "snowfight -> menu"]:
        runs = by_change.get(key, [])
        if not runs:
            print(f"  {key:<18} did not happen   MISS")
            worst = float("inf")
            continue
        med = {k: statistics.median(c[k] for c in runs) for k in ("requestToFrameMs", "buildMs", "firstFrameMs", "gapMs")}
        first = cold.get(key, [{}])[0]
        worst = max(worst, med["requestToFrameMs"])
        print(f"  {key:<18} request to frame {med['requestToFrameMs']:6.1f} ms ({first.get('requestToFrameMs', 0):6.1f})  "
              f"build {med['buildMs']:5.1f}  first frame {med['firstFrameMs']:5.1f}  "
              f"stall {med['gapMs']:5.1f} ({first.get('gapMs', 0):6.1f})   "
              f"{verdict(med['requestToFrameMs'], GOALS['scene_change_ms'])} {verdict(med['gapMs'], GOALS['scene_gap_ms'])}")
    print(f"  worst request to frame {worst:.1f} ms   goal <= {GOALS['scene_change_ms']:.0f} ms, "
          f"stall <= {GOALS['scene_gap_ms']:.0f} ms   {verdict(worst, GOALS['scene_change_ms'])}")


def bench_sled(exe, args, tmp):
    """The sled run over a whole autoplayed session (the bot plays three runs of four lives; the
    last game-over menu shows at about 200 s): windowed at 1280x720 pinned to the two cores, and
    headless on one core. Each launch gets a fresh data folder, so every session starts as a
    first launch does."""
    seconds = 30.0 if args.quick else 205.0
    base = ["--scene", "sled", "--autoplay", "--seed", "1", "--log-level", "error"]

    def fresh():
        return tempfile.mkdtemp(dir=tmp)

    medians, p99s = [], []
    fs = os.path.join(tmp, "sled_windowed.json")
    for _ in range(max(1, args.runs // 2)):
        env = headless_env.environment(windowed=True)
        run(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", "taskset", "-c", args.cores, exe] + base +
            ["--window", "1280x720", "--seconds", str(seconds), "--data-dir", fresh(),
             "--frame-stats", fs, "--dump", fs + ".dump"], env, timeout=seconds + 120)
        s = stats(fs)
        work = sorted(f["workMs"] for f in s["frames"][1:])
        medians.append(statistics.median(work))
        p99s.append(work[min(len(work) - 1, int(0.99 * len(work)))])
    med, p99 = statistics.median(medians), statistics.median(p99s)
    bot = stats(fs + ".dump").get("autoplaySled", {})
    print(f"windowed sled run, {seconds:.0f} s pinned to cores {args.cores}: median {med:.2f} ms   goal <= {GOALS['median_ms']}   "
          f"{verdict(med, GOALS['median_ms'])};  p99 {p99:.2f} ms   goal <= {GOALS['p99_ms']}   "
          f"{verdict(p99, GOALS['p99_ms'])}   (bot: {bot.get('runs', 0)} runs, {bot.get('lives', 0)} lives)")
    for w in s["summary"]["windows"]:
        print(f"  {w['from']:>3}-{w['to']:<3} s: median {w['medianMs']:6.2f}  p99 {w['p99Ms']:6.2f}  "
              f"max {w['maxMs']:6.2f}  frames {w['frames']}  allocations per frame {w['allocationsPerFrame']:.1f}")
    frames = s["frames"]
    print(f"  3D draws a frame: median {statistics.median(f['draws'] for f in frames):.0f}; triangles median "
          f"{statistics.median(f['triangles'] for f in frames):.0f}")

    pin = ["taskset", "-c", str(args.core), exe, "--headless"] + base
    walls, empties = [], []
    fs = os.path.join(tmp, "sled_headless.json")
    for _ in range(args.runs):  # paired: empty launch, whole session, in turn
        empties.append(run(pin + ["--seconds", "0", "--data-dir", fresh()], headless_env()))
        walls.append(run(pin + ["--seconds", str(seconds), "--data-dir", fresh(), "--frame-stats", fs],
                         headless_env()))
    wall, empty = statistics.median(walls), statistics.median(empties)
    speed = seconds / max(1e-6, wall - empty)
    print(f"headless sled run, {seconds:.0f} s of game on core {args.core}: {wall:.3f} s wall "
          f"(launch alone {empty:.3f} s), {speed:.0f}x real time   goal >= {GOALS['headless_speed']:.0f}x   "
          f"{verdict(speed, GOALS['headless_speed'], False)}")
    frames = stats(fs)["frames"]
    late = [f["allocations"] for f in frames if f["realTime"] > 5]
    if late:
        print(f"  allocations per frame after 5 s: {sum(late) / len(late):.3f} (max in a frame {max(late)}; "
              f"the runs' scene reloads included)   goal {GOALS['allocs_after_5s']:.0f}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--core", type=int, default=2, help="the core of the headless run")
    p.add_argument("--cores", default="0,1", help="the two cores of the windowed runs")
    p.add_argument("--quick", action="store_true", help="20 s of game instead of a whole one")
    p.add_argument("--only", choices=["headless", "windowed", "menu", "startup", "bare", "scenes", "sled"])
    args = p.parse_args()
    exe = os.path.join(args.root, "build", "snowbound")
    if not os.path.exists(exe):
        sys.exit(f"bench: {exe} not built (scripts/build)")
    print(f"load average {load()} on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory() as tmp:
        if args.only in (None, "headless"):
            bench_headless(exe, args, tmp)
            bench_scene_allocations(exe, args, tmp)
        if args.only in (None, "startup"):
            bench_startup(exe, args, tmp)
        if args.only in (None, "scenes"):
            bench_scenes(exe, args, tmp)
        if args.only in (None, "bare"):
            bench_bare(exe, args, tmp)
        if args.only in (None, "menu"):
            bench_menu(exe, args, tmp)
        if args.only in (None, "windowed"):
            bench_windowed(exe, args, tmp, extra=["--autoplay"])
        if args.only in (None, "sled"):
            bench_sled(exe, args, tmp)
    print(f"load average {load()} at the end")


if __name__ == "__main__":
    main()
