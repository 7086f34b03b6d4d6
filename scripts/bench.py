"""Whole-game benchmarks for scripts/bench (see there)."""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOALS = {
    "headless_speed": 500.0,     # x real time, one core
    "allocs_after_5s": 0.0,      # heap allocations per frame after 5 s
    "median_ms": 16.7,           # windowed fight, 2 cores
    "p99_ms": 25.0,
    "first_menu_frame_ms": 250.0,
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
    env = dict(os.environ)
    env.update(ALSOFT_DRIVERS="null", SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="offscreen")
    return env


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
        print(f"  allocations per frame {a:>3}-{b if b < 1e8 else 'end':>3} s: {per:8.3f}   (max in a frame {max(sel)})")
    print(f"  allocations per frame after 5 s (worst window): {worst:.3f}   goal {GOALS['allocs_after_5s']:.0f}   "
          f"{verdict(worst, GOALS['allocs_after_5s'])}")
    bodies = [f["bodies"] for f in frames]
    if bodies:
        print(f"  rigid bodies: median {statistics.median(bodies):.0f}, max {max(bodies)}")


def bench_windowed(exe, args, tmp, scene="snowfight", label="windowed fight", extra=None, seconds=None):
    if seconds is None:
        seconds = 20.0 if args.quick else 95.0
    fs = os.path.join(tmp, f"windowed_{scene}.json")
    medians, p99s = [], []
    for _ in range(max(1, args.runs // 2)):
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", "taskset", "-c", args.cores, exe,
               "--scene", scene, "--seed", "1", "--window", "1280x720", "--seconds", str(seconds),
               "--data-dir", tmp, "--log-level", "error", "--frame-stats", fs] + (extra or [])
        env = dict(os.environ)
        env.update(ALSOFT_DRIVERS="null", SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)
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
               "--scene", "menu", "--window", "1280x720", "--seconds", "0.5", "--data-dir", tmp,
               "--log-level", "error", "--frame-stats", fs]
        env = dict(os.environ)
        env.update(ALSOFT_DRIVERS="null", SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)
        run(cmd, env)
        firsts.append(stats(fs)["summary"]["firstFrameMs"])
    med = statistics.median(firsts)
    print(f"start to first menu frame, cores {args.cores}: median {med:.0f} ms of {len(firsts)} "
          f"({', '.join(f'{x:.0f}' for x in firsts)})   goal <= {GOALS['first_menu_frame_ms']:.0f}   "
          f"{verdict(med, GOALS['first_menu_frame_ms'])}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--core", type=int, default=2, help="the core of the headless run")
    p.add_argument("--cores", default="0,1", help="the two cores of the windowed runs")
    p.add_argument("--quick", action="store_true", help="20 s of game instead of a whole one")
    p.add_argument("--only", choices=["headless", "windowed", "menu", "startup", "bare"])
    args = p.parse_args()
    exe = os.path.join(args.root, "build", "snowbound")
    if not os.path.exists(exe):
        sys.exit(f"bench: {exe} not built (scripts/build)")
    print(f"load average {load()} on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory() as tmp:
        if args.only in (None, "headless"):
            bench_headless(exe, args, tmp)
        if args.only in (None, "startup"):
            bench_startup(exe, args, tmp)
        if args.only in (None, "bare"):
            bench_bare(exe, args, tmp)
        if args.only in (None, "menu"):
            bench_menu(exe, args, tmp)
        if args.only in (None, "windowed"):
            bench_windowed(exe, args, tmp, extra=["--autoplay"])
    print(f"load average {load()} at the end")


if __name__ == "__main__":
    main()
