"""Where a player clicks each level of the menu's world, found from a dump of the menu (the
benchmarks and the soak click the levels the same way, whatever the camera or the window)."""
import json
import math
import os
import subprocess

import headless_env


def level_points(exe, tmp, width=1280, height=720):
    """Where a player clicks each level object of the menu (scene name -> screen pixel from the
    bottom left): the middle of its collider, projected with the main camera as a headless launch
    of the menu dumps them."""
    dump = os.path.join(tmp, "menu_dump.json")
    subprocess.run([exe, "--headless", "--scene", "menu", "--seed", "1", "--seconds", "0.1", "--data-dir", tmp,
                    "--log-level", "error", "--window", f"{width}x{height}", "--dump", dump],
                   env=headless_env.environment(), check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    objects = []

    def walk(o):
        objects.append(o)
        for c in o.get("children", []):
            walk(c)
    with open(dump) as f:
        top = json.load(f)["objects"]
    for o in top:
        walk(o)

    def rotate(q, v):  # q = [x, y, z, w]
        x, y, z, w = q
        u = (x, y, z)
        cross = lambda a, b: (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
        t = tuple(2 * c for c in cross(u, v))
        ct = cross(u, t)
        return tuple(v[i] + w * t[i] + ct[i] for i in range(3))
    fields = lambda o, kind: next((c["fields"] for c in o.get("components", []) if c["type"] == kind), None)
    cam = next(o for o in objects if o.get("tag") == "MainCamera" and fields(o, "Camera"))
    fov = math.radians(fields(cam, "Camera")["_fieldOfView"])
    inverse = [-cam["rotation"][0], -cam["rotation"][1], -cam["rotation"][2], cam["rotation"][3]]
    points = {}
    for o in objects:
        level = fields(o, "Level")
        if not level:
            continue
        box = fields(o, "BoxCollider") or {"_center": [0, 0, 0]}
        world = [o["position"][i] + rotate(o["rotation"], box["_center"])[i] for i in range(3)]
        p = rotate(inverse, [world[i] - cam["position"][i] for i in range(3)])
        half = math.tan(fov / 2)
        x = (1 + p[0] / (p[2] * half * width / height)) / 2 * width
        y = (1 + p[1] / (p[2] * half)) / 2 * height
        points[level["_sceneToLoad"]] = (round(x, 1), round(y, 1))
    return points
