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

import headless_env as headless_env_file
import menu_points

GOALS = {
    "bullet_share": 0.85,        # headless speed against the Bullet-only cap of the same run
    "allocs_after_5s": 0.0,      # heap allocations per frame after 5 s, headless
    "windowed_allocs": 50.0,     # heap allocations per windowed frame, the driver's included
    "median_ms": 16.7,           # windowed at 1920x1080, 2 cores
    "p99_ms": 25.0,
    "first_menu_frame_ms": 200.0,   # a launch that finds its cache folder filled
    "cold_menu_frame_ms": 300.0,    # a first launch: empty cache folder
    "rss_growth_mb": 2.0,        # windowed sled session, from 60 s to its end
    "per_body_growth": 1.2,      # per-body frame cost at 4x the fight's spawn rate over 1x
    # A scene change, from the request to the new scene's first presented frame: 100 ms is the
    # longest a response still reads as immediate, so a tap on a level or the back key never looks
    # like a freeze; the picture itself stands still for at most 3 frames at 60 fps.
    "scene_change_ms": 100.0,
    "scene_gap_ms": 50.0,
    # The browser build (--only web): what a player downloads, gzip-compressed as a server sends
    # it; navigation to the first menu frame with a warm cache; the page's frame work against the
    # native build's on the same two cores, both drawing in software.
    "web_download_mb": 4.0,
    "web_first_frame_ms": 1500.0,
    "web_work_ratio": 1.5,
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
    return headless_env_file.environment()


def bullet_seconds(frames):
    return sum(f.get("bulletMs", 0) for f in frames) / 1000.0


def paired_headless(command, game_s, fs, runs, fresh=None):
    """Median wall of an empty launch and of a whole game, and the frames of a recorded game,
    taken in turn `runs` times. The timed game runs without --frame-stats (the recorder's own
    work and the file it writes at exit are not the game's); a third launch records the frames,
    Bullet's step time among them. `fresh` gives each launch its own data folder."""
    walls, empties = [], []
    data = (lambda: ["--data-dir", fresh()]) if fresh else (lambda: [])
    for _ in range(runs):
        empties.append(run(command + ["--seconds", "0"] + data(), headless_env()))
        walls.append(run(command + ["--seconds", str(game_s)] + data(), headless_env()))
        run(command + ["--seconds", str(game_s), "--frame-stats", fs] + data(), headless_env())
    return statistics.median(walls), statistics.median(empties), stats(fs)


def bench_headless(exe, args, tmp):
    core = args.core
    pin = ["taskset", "-c", str(core)]
    base = [exe, "--headless", "--scene", "snowfight", "--autoplay", "--seed", "1",
            "--data-dir", tmp, "--log-level", "error"]
    game_s = 20.0 if args.quick else 95.0
    fs = os.path.join(tmp, "headless.json")
    wall, empty, s = paired_headless(pin + base, game_s, fs, args.runs)
    game = max(1e-6, wall - empty)
    frames = s["frames"]
    bullet = bullet_seconds(frames)
    share = bullet / game
    work = sum(f["workMs"] for f in frames) / 1000.0
    print(f"headless fight, {game_s:.0f} s of game on core {core}: {wall:.3f} s wall "
          f"(launch alone {empty:.3f} s), {game_s / game:.0f}x real time; Bullet's step {bullet:.3f} s: "
          f"cap {game_s / max(1e-6, bullet):.0f}x, reached {share:.2f} of it   goal >= {GOALS['bullet_share']}   "
          f"{verdict(share, GOALS['bullet_share'], False)}")
    print(f"  inside the frames alone (the recorded run's work time, {work:.3f} s): Bullet's step "
          f"{bullet / max(1e-6, work):.2f} of it")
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


def xvfb(args):
    return ["xvfb-run", "-a", "-s", f"-screen 0 {args.size}x24"]


def print_windowed_allocations(frames):
    late = [f["allocations"] for f in frames if f["realTime"] > 5]
    if late:
        per = sum(late) / len(late)
        print(f"  allocations per frame after 5 s (the driver's included): {per:.0f} (median "
              f"{statistics.median(late):.0f}, max {max(late)})   goal <= {GOALS['windowed_allocs']:.0f}   "
              f"{verdict(per, GOALS['windowed_allocs'])}")


def bench_windowed(exe, args, tmp, scene="snowfight", label="windowed fight", extra=None, seconds=None):
    if seconds is None:
        seconds = 20.0 if args.quick else 95.0
    fs = os.path.join(tmp, f"windowed_{scene}.json")
    medians, p99s = [], []
    for _ in range(max(1, args.runs // 2)):
        cmd = xvfb(args) + ["taskset", "-c", args.cores, exe,
               "--scene", scene, "--seed", "1", "--window", args.size, "--seconds", str(seconds),
               "--data-dir", tmp, "--log-level", "error", "--frame-stats", fs] + (extra or [])
        env = headless_env_file.environment(windowed=True)
        run(cmd, env, timeout=seconds + 120)
        s = stats(fs)
        work = sorted(f["workMs"] for f in s["frames"][1:])
        medians.append(statistics.median(work))
        p99s.append(work[min(len(work) - 1, int(0.99 * len(work)))])
        last = s
    med, p99 = statistics.median(medians), statistics.median(p99s)
    print(f"{label}, {args.size}, {seconds:.0f} s pinned to cores {args.cores}: median {med:.2f} ms   goal <= {GOALS['median_ms']}   "
          f"{verdict(med, GOALS['median_ms'])};  p99 {p99:.2f} ms   goal <= {GOALS['p99_ms']}   "
          f"{verdict(p99, GOALS['p99_ms'])}")
    for w in last["summary"]["windows"]:
        print(f"  {w['from']:>3}-{w['to']:<3} s: median {w['medianMs']:6.2f}  p99 {w['p99Ms']:6.2f}  "
              f"max {w['maxMs']:6.2f}  frames {w['frames']}")
    draws = [f["draws"] for f in last["frames"]]
    tris = [f["triangles"] for f in last["frames"]]
    if draws:
        print(f"  3D draws a frame: median {statistics.median(draws):.0f}; triangles median {statistics.median(tris):.0f}")
    scales = [f.get("renderScale", 1.0) for f in last["frames"]]
    if scales:
        print(f"  3D view's scale (dynamic resolution): mean {statistics.mean(scales):.2f}, lowest {min(scales):.2f}, "
              f"below 1 in {sum(1 for x in scales if x < 0.999) / len(scales):.0%} of frames")
    print_windowed_allocations(last["frames"])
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
    """Start to the first menu frame, in turn: a first launch (an empty cache folder, so neither
    our bakes nor the driver's compiled shaders are there) and a launch that finds it filled."""
    fs = os.path.join(tmp, "startup.json")
    firsts = {"cold": [], "warm": []}
    seconds = {"cold": [], "warm": []}  # the second frame's work: the shaders of what the first hid
    cache = os.path.join(tmp, "startup_cache")
    for _ in range(max(3, args.runs)):
        for kind in ("cold", "warm"):
            if kind == "cold":
                shutil.rmtree(cache, ignore_errors=True)
            os.makedirs(cache, exist_ok=True)
            cmd = xvfb(args) + ["taskset", "-c", args.cores, exe,
                   "--scene", "menu", "--seed", "1", "--window", "1280x720", "--seconds", "0.5", "--data-dir", tmp,
                   "--log-level", "error", "--frame-stats", fs]
            env = headless_env_file.environment(windowed=True)
            env["XDG_CACHE_HOME"] = cache
            run(cmd, env)
            s = stats(fs)
            firsts[kind].append(s["summary"]["firstFrameMs"])
            seconds[kind].append(s["frames"][1]["workMs"] if len(s["frames"]) > 1 else 0.0)
    for kind, goal, label in (("cold", "cold_menu_frame_ms", "first launch (empty cache folder)"),
                              ("warm", "first_menu_frame_ms", "cache folder filled")):
        med = statistics.median(firsts[kind])
        print(f"start to first menu frame, {label}, cores {args.cores}: median {med:.0f} ms of {len(firsts[kind])} "
              f"({', '.join(f'{x:.0f}' for x in firsts[kind])})   goal <= {GOALS[goal]:.0f}   {verdict(med, GOALS[goal])}")
        print(f"  its second frame (under the opening wipe, the 3D shaders compiled): median "
              f"{statistics.median(seconds[kind]):.0f} ms (not a goal)")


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
        env = headless_env_file.environment(windowed=True)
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


# The autoplayed sled session both sled benches run (fresh data folder each launch).
SLED_SESSION = ["--scene", "sled", "--autoplay", "--seed", "1", "--log-level", "error"]


def bench_sled(exe, args, tmp):
    """The sled run over a whole autoplayed session (the bot plays three runs of four lives; the
    last game-over menu shows at about 200 s), windowed at --size pinned to the two cores. Each
    launch gets a fresh data folder, so every session starts as a first launch does."""
    seconds = 30.0 if args.quick else 205.0
    base = SLED_SESSION

    def fresh():
        return tempfile.mkdtemp(dir=tmp)

    medians, p99s = [], []
    fs = os.path.join(tmp, "sled_windowed.json")
    for _ in range(max(1, args.runs // 2)):
        env = headless_env_file.environment(windowed=True)
        run(xvfb(args) + ["taskset", "-c", args.cores, exe] + base +
            ["--window", args.size, "--seconds", str(seconds), "--data-dir", fresh(),
             "--frame-stats", fs, "--dump", fs + ".dump"], env, timeout=seconds + 120)
        s = stats(fs)
        work = sorted(f["workMs"] for f in s["frames"][1:])
        medians.append(statistics.median(work))
        p99s.append(work[min(len(work) - 1, int(0.99 * len(work)))])
    med, p99 = statistics.median(medians), statistics.median(p99s)
    bot = stats(fs + ".dump").get("autoplaySled", {})
    print(f"windowed sled run, {args.size}, {seconds:.0f} s pinned to cores {args.cores}: median {med:.2f} ms   goal <= {GOALS['median_ms']}   "
          f"{verdict(med, GOALS['median_ms'])};  p99 {p99:.2f} ms   goal <= {GOALS['p99_ms']}   "
          f"{verdict(p99, GOALS['p99_ms'])}   (bot: {bot.get('runs', 0)} runs, {bot.get('lives', 0)} lives)")
    for w in s["summary"]["windows"]:
        print(f"  {w['from']:>3}-{w['to']:<3} s: median {w['medianMs']:6.2f}  p99 {w['p99Ms']:6.2f}  "
              f"max {w['maxMs']:6.2f}  frames {w['frames']}  allocations per frame {w['allocationsPerFrame']:.1f}")
    frames = s["frames"]
    print(f"  3D draws a frame: median {statistics.median(f['draws'] for f in frames):.0f}; triangles median "
          f"{statistics.median(f['triangles'] for f in frames):.0f}")
    print_windowed_allocations(frames)


def bench_sled_headless(exe, args, tmp):
    """The autoplayed sled session headless on one core, the bot's thinking timed apart."""
    seconds = 30.0 if args.quick else 205.0
    base = SLED_SESSION

    def fresh():
        return tempfile.mkdtemp(dir=tmp)

    pin = ["taskset", "-c", str(args.core), exe, "--headless"] + base
    fs = os.path.join(tmp, "sled_headless.json")
    wall, empty, s = paired_headless(pin, seconds, fs, args.runs, fresh)
    frames = s["frames"]
    bullet = bullet_seconds(frames)
    bot = sum(f.get("botMs", 0) for f in frames) / 1000.0
    whole = max(1e-6, wall - empty)
    game = max(1e-6, whole - bot)
    print(f"headless sled run, {seconds:.0f} s of game on core {args.core}: {wall:.3f} s wall "
          f"(launch alone {empty:.3f} s), {seconds / whole:.0f}x real time with the bot")
    print(f"  the game {game:.3f} s ({seconds / game:.0f}x real time), the autoplay bot {bot:.3f} s "
          f"({bot / whole:.0%}); Bullet's step {bullet:.3f} s, {bullet / game:.2f} of the game alone (not a goal)")
    late = [f["allocations"] for f in frames if f["realTime"] > 5]
    if late:
        print(f"  allocations per frame after 5 s: {sum(late) / len(late):.3f} (max in a frame {max(late)}; "
              f"the runs' scene reloads included)   goal {GOALS['allocs_after_5s']:.0f}")


def bench_rss(exe, args, tmp):
    """Resident memory over a long windowed sled session (the bot plays on; each death reloads
    the scene): the growth from 60 s to the end."""
    seconds = 150.0 if args.quick else 600.0
    fs = os.path.join(tmp, "rss.json")
    env = headless_env_file.environment(windowed=True)
    run(xvfb(args) + ["taskset", "-c", args.cores, exe, "--scene", "sled", "--autoplay", "--seed", "1",
        "--log-level", "error", "--window", args.size, "--seconds", str(seconds), "--data-dir", tempfile.mkdtemp(dir=tmp),
        "--frame-stats", fs], env, timeout=seconds + 120)
    frames = [f for f in stats(fs)["frames"] if f.get("rssKb")]
    at = lambda t: next((f["rssKb"] for f in frames if f["realTime"] >= t), frames[-1]["rssKb"]) / 1024.0
    start, end = at(60), frames[-1]["rssKb"] / 1024.0
    peak = max(f["rssKb"] for f in frames if f["realTime"] >= 60) / 1024.0
    marks = "  ".join(f"{t:.0f} s {at(t):.1f}" for t in (30, 60, 120, 240, 360, 480) if t < seconds)
    print(f"windowed sled session RSS, {args.size}, {seconds:.0f} s: {start:.1f} MB at 60 s -> {end:.1f} MB at the end "
          f"(+{end - start:.1f} MB)   goal <= +{GOALS['rss_growth_mb']:.0f} MB   {verdict(end - start, GOALS['rss_growth_mb'])}")
    print(f"  MB at {marks}; highest after 60 s {peak:.1f} (+{peak - start:.1f})")


def bench_scaling(exe, args, tmp):
    """Cost per live body, headless on one core: the fight with its spawners 1x, 2x and 4x as fast
    (a copy of the assets), one launch each in turn per run; a frame's cost over its rigid bodies,
    after the first 10 s, our part and Bullet's step apart."""
    game_s = 40.0 if args.quick else 95.0
    per = {}
    for rate in (1, 2, 4):
        assets = os.path.join(tmp, f"assets_x{rate}")
        if not os.path.isdir(assets):
            shutil.copytree(os.path.join(args.root, "assets"), assets)
            path = os.path.join(assets, "scenes", "snowfight.json")
            with open(path) as f:
                scene = json.load(f)

            def faster(node):
                if isinstance(node, dict):
                    for k, v in node.items():
                        if k in ("_startRandSpawnTime", "_endRandSpawnTime") and isinstance(v, (int, float)):
                            node[k] = v / rate
                        else:
                            faster(v)
                elif isinstance(node, list):
                    for v in node:
                        faster(v)
            faster(scene)
            with open(path, "w") as f:
                json.dump(scene, f)
    for _ in range(max(1, args.runs // 2)):
        for rate in (1, 2, 4):
            fs = os.path.join(tmp, f"scaling_x{rate}.json")
            run(["taskset", "-c", str(args.core), exe, "--headless", "--scene", "snowfight", "--autoplay", "--seed", "1",
                 "--assets", os.path.join(tmp, f"assets_x{rate}"), "--seconds", str(game_s), "--data-dir", tmp,
                 "--log-level", "error", "--frame-stats", fs], headless_env())
            frames = [f for f in stats(fs)["frames"] if f["realTime"] > 10 and f["bodies"] > 0]
            bodies = sum(f["bodies"] for f in frames)
            work = sum(f["workMs"] for f in frames)
            bullet = sum(f.get("bulletMs", 0) for f in frames)
            per.setdefault(rate, []).append((1000 * work / bodies, 1000 * bullet / bodies, bodies / len(frames)))
    base = statistics.median(p[0] for p in per[1])
    base_bullet = statistics.median(p[1] for p in per[1])
    for rate in (1, 2, 4):
        cost = statistics.median(p[0] for p in per[rate])
        bullet = statistics.median(p[1] for p in per[rate])
        mean_bodies = statistics.median(p[2] for p in per[rate])
        line = (f"per-body frame cost, spawners {rate}x, core {args.core}: {cost:.2f} us a body a frame "
                f"({mean_bodies:.0f} bodies on average; Bullet's step {bullet:.2f}, {bullet / max(1e-9, base_bullet):.2f}x of 1x); "
                f"{cost / base:.2f}x of 1x")
        if rate == 4:
            line += f"   goal <= {GOALS['per_body_growth']}x   {verdict(cost / base, GOALS['per_body_growth'])}"
        print(line)


def bench_web(exe, args, tmp):
    """The browser build (scripts/web --build-only first): sizes, load time, frame work against
    the native windowed build (llvmpipe under Xvfb) on the same cores."""
    import gzip
    site = os.path.join(args.root, "build-web", "site")
    if not os.path.exists(os.path.join(site, "snowbound.wasm")):
        sys.exit(f"bench: {site} not built (scripts/web --build-only)")
    subprocess.run([os.path.join(args.root, "scripts", "web_test_modules")], check=True)
    total = 0
    parts = []
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            raw = f.read()
        packed = len(gzip.compress(raw, 9))
        total += packed
        parts.append(f"{name} {len(raw) / 1e6:.2f} MB -> {packed / 1e6:.2f} MB")
    mb = total / 1e6
    print(f"web download, gzip -9: {mb:.2f} MB   goal <= {GOALS['web_download_mb']}   "
          f"{verdict(mb, GOALS['web_download_mb'])}\n  " + "\n  ".join(parts))
    seconds = 20 if args.quick else 60
    scenes = ["snowfight", "sled"]
    renderers = ["swiftshader", "llvmpipe"]
    native = {scene: {"work": [], "interval": []} for scene in scenes}
    web = {(r, scene): {"work": [], "interval": []} for r in renderers for scene in scenes}
    loads, cold, drawn_with = [], [], {}
    for _ in range(max(1, args.runs // 2)):
        # In turn, so both see the same load on the machine.
        for scene in scenes:
            fs = os.path.join(tmp, f"web_native_{scene}.json")
            cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", "taskset", "-c", args.cores, exe,
                   "--scene", scene, "--autoplay", "--seed", "1", "--window", "1280x720",
                   "--seconds", str(seconds), "--data-dir", tmp, "--log-level", "error", "--frame-stats", fs]
            run(cmd, headless_env_file.environment(windowed=True), timeout=seconds + 120)
            frames = stats(fs)["frames"][1:]
            native[scene]["work"].append(statistics.median(f["workMs"] for f in frames))
            native[scene]["interval"].append(statistics.median(
                (b["realTime"] - a["realTime"]) * 1000 for a, b in zip(frames, frames[1:])))
        for renderer in renderers:
            out = subprocess.run(["taskset", "-c", args.cores, "node",
                                  os.path.join(args.root, "web", "test", "bench.mjs"), site, str(seconds), "3",
                                  renderer],
                                 check=True, capture_output=True, text=True, timeout=4 * seconds + 300)
            r = json.loads(out.stdout.strip().splitlines()[-1])
            for scene in scenes:
                web[(renderer, scene)]["work"].append(statistics.median(r["modes"][scene]["workMs"]))
                web[(renderer, scene)]["interval"].append(statistics.median(r["modes"][scene]["intervalMs"]))
            if renderer == "swiftshader":  # the tests' browser: its load times
                loads += r["loads"]
                cold.append(r["cold"])
            drawn_with[renderer] = r["renderer"]
    first = statistics.median(loads)
    print(f"web navigation to the first menu frame, warm cache, cores {args.cores}: median {first:.0f} ms "
          f"({', '.join(f'{x:.0f}' for x in loads)}; cold {', '.join(f'{x:.0f}' for x in cold)})   "
          f"goal <= {GOALS['web_first_frame_ms']:.0f}   {verdict(first, GOALS['web_first_frame_ms'])}")
    # The page's frame work leaves out the drawing, which the browser does in its GPU process:
    # the time from frame to frame (both paced to 60 frames a second at most) is the comparison.
    for renderer in renderers:
        print(f"the page drawing with {drawn_with[renderer]}; the native build with Mesa's llvmpipe (Xvfb)")
        for scene in scenes:
            n = {k: statistics.median(v) for k, v in native[scene].items()}
            w = {k: statistics.median(v) for k, v in web[(renderer, scene)].items()}
            ratio = w["interval"] / n["interval"]
            print(f"  {scene}, {seconds} s autoplayed, cores {args.cores}: frame to frame {w['interval']:.2f} ms in "
                  f"the page, {n['interval']:.2f} ms native: {ratio:.2f}x   goal <= {GOALS['web_work_ratio']}   "
                  f"{verdict(ratio, GOALS['web_work_ratio'])}")
            print(f"    work of the frame's own code: {w['work']:.2f} ms in the page (drawing not included), "
                  f"{n['work']:.2f} ms native (drawing included)")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--exe", help="the executable to measure (default: build/snowbound)")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--core", type=int, default=2, help="the core of the headless run")
    p.add_argument("--cores", default="0,1", help="the two cores of the windowed runs")
    p.add_argument("--quick", action="store_true", help="20 s of game instead of a whole one")
    p.add_argument("--size", default="1920x1080", help="the window of the windowed runs")
    p.add_argument("--only", choices=["headless", "windowed", "menu", "startup", "bare", "scenes", "sled", "rss",
                                      "scaling", "web"])
    args = p.parse_args()
    exe = args.exe or os.path.join(args.root, "build", "snowbound")
    if not os.path.exists(exe):
        sys.exit(f"bench: {exe} not built (scripts/build)")
    print(f"load average {load()} on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory() as tmp:
        if args.only in (None, "headless"):
            bench_headless(exe, args, tmp)
            bench_sled_headless(exe, args, tmp)
            bench_scene_allocations(exe, args, tmp)
        if args.only in (None, "scaling"):
            bench_scaling(exe, args, tmp)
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
            if args.only == "sled":
                bench_sled_headless(exe, args, tmp)
        if args.only in (None, "rss"):
            bench_rss(exe, args, tmp)
        if args.only == "web" or (args.only is None and os.path.isdir(os.path.join(args.root, "build-web", "site"))):
            bench_web(exe, args, tmp)
    print(f"load average {load()} at the end")


if __name__ == "__main__":
    main()
