#!/usr/bin/env python3
"""Cragway level tool: turns authored level sources into level scenes.

A source (tools/leveltool/levels/<level>.json) describes the ground as
curves -- control vertices, each with an optional tangent handle -- and
places the start, the finish, coin groups, fuel cans, checkpoints and an
optional unlock mark along it, by x (their height follows the ground). The
tool evaluates the curves into the terrain's surface points and bounds and
writes assets/scenes/<level>.json; the game itself never evaluates a curve.

  leveltool.py            regenerate every scene
  leveltool.py LEVEL...   regenerate those levels
  leveltool.py --check    exit 1 when a committed scene differs from its source

Curves: between two neighbouring control vertices the ground is a cubic
Bezier curve. A control vertex's tangent vertex is one end of its symmetric
handle (the other end is its mirror image through the vertex); a segment
uses the handle end that points right at its left vertex and the one that
points left at its right vertex. A vertex without an authored tangent gets
a smooth one: parallel to the line from its left to its right neighbour, a
third of the shorter neighbouring span long. The computed tangents are
written into the scene with the control vertices as authoring data.

Surface points: every control vertex, and between two of them the fewest
points of the curve that keep the surface within TOLERANCE of it (no straight
piece longer than MAX_EDGE): nearly flat ground takes long pieces, bends
short ones. A piece may set its own "tolerance" and "maxEdge".

Liquids: a pool is a span of the ground with a surface height,
{"kind": "water" | "oil", "from": x0, "to": x1, "surface": y}. Its rectangle
runs from x0 to x1 and from the lowest ground in the span up to the surface;
the ground must dip below the surface in the span, and an oil pool needs room
for two wave points or more. Pools lie on the liquids' physics layer.

Look: "groundTexture" (the terrain's picture) and "sky" (the camera's
background colour) set a world's look; "backdrop" (a picture) is hung
behind the level as the camera's painted background ("sky_texture").
"pumps" places oil pumps by x on the ground behind the track.

"meantFor" names the vehicles a level is made for (catalog identifiers);
the end-to-end tests ride it with each of them. The tool only checks the
names; the scene does not carry them.
"""

import json
import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SOURCES = os.path.join(ROOT, "tools", "leveltool", "levels")
SCENES = os.path.join(ROOT, "assets", "scenes")

VEHICLE_CLEARANCE = 1.0   # start height above the ground: the wheels hang 0.85 below the vehicle's origin
TOLERANCE = 0.004         # farthest the surface may lie from its curve (world units)
MAX_EDGE = 2.0            # longest straight piece of surface (world units)
FINE_STEP = 1.0 / 32      # spacing of the samples the surface is chosen from
COIN_TEMPLATES = {"gold": "CoinGold", "silver": "CoinSilver", "bronze": "CoinBronze"}
GROUND_TEXTURE = "textures/terrain/ground.png"
LIQUID_LAYER = 4          # the "Water" layer: hovercraft cushions ride on it, vehicles wade through it
LIQUID_DEPTH = 2.1        # drawn depth of a pool along z
OIL_STEP = 0.7            # the oil surface's wave point spacing
PUMP_DEPTH = 1.0          # oil pumps stand on the ground's top strip, behind the track
BACKDROP_DISTANCE = 60    # the painted backdrop hangs this far in front of the camera
VEHICLES = ("rover", "sprinter", "hauler", "crystal", "prototype", "hovercraft")
LIQUIDS = {
    "water": ("WaterScript", "textures/liquids/water.png"),
    "oil": ("OilScript", "textures/liquids/oil.png"),
}


class SourceError(Exception):
    pass


def r(v):
    """Rounds for stable, readable output."""
    v = round(v, 4)
    return 0.0 if v == 0 else v


# ---- curves ----

def tangents_for(control, authored):
    """Tangent vertices of every control vertex: the authored ones, else smooth ones."""
    n = len(control)
    out = []
    for i, c in enumerate(control):
        t = authored[i] if authored and i < len(authored) and authored[i] is not None else None
        if t is not None:
            out.append((float(t[0]), float(t[1])))
            continue
        left = control[i - 1] if i > 0 else c
        right = control[i + 1] if i + 1 < n else c
        dx, dy = right[0] - left[0], right[1] - left[1]
        span = min(c[0] - left[0] if i > 0 else math.inf, right[0] - c[0] if i + 1 < n else math.inf)
        if span == math.inf or dx <= 0:
            span, dx, dy = 1.0, 1.0, 0.0
        k = (span / 3.0) / math.hypot(dx, dy)
        out.append((c[0] + dx * k, c[1] + dy * k))
    return out


def handle(c, t, rightward):
    """The end of c's symmetric handle that points right (or left)."""
    hx, hy = t[0] - c[0], t[1] - c[1]
    if (hx < 0) == rightward:
        hx, hy = -hx, -hy
    return (c[0] + hx, c[1] + hy)


def bezier(p0, p1, p2, p3, s):
    u = 1 - s
    return (u * u * u * p0[0] + 3 * u * u * s * p1[0] + 3 * u * s * s * p2[0] + s * s * s * p3[0],
            u * u * u * p0[1] + 3 * u * u * s * p1[1] + 3 * u * s * s * p2[1] + s * s * s * p3[1])


def fewest_points(samples, tolerance, max_edge):
    """Keeps the ends and as few of the samples between as leave every sample
    within `tolerance` of the polyline, with no edge longer than `max_edge`:
    long straight pieces where the ground is nearly flat, short ones in bends."""
    out = [samples[0]]
    i = 0
    while i < len(samples) - 1:
        best = i + 1
        for j in range(i + 2, len(samples)):
            a, b = samples[i], samples[j]
            length = math.hypot(b[0] - a[0], b[1] - a[1])
            if length > max_edge:
                break
            if any(abs((b[0] - a[0]) * (a[1] - p[1]) - (a[0] - p[0]) * (b[1] - a[1])) / length > tolerance
                   for p in samples[i + 1:j]):
                break
            best = j
        out.append(samples[best])
        i = best
    return out


def evaluate(control, tangents, tolerance=TOLERANCE, max_edge=MAX_EDGE):
    """The surface points: every control vertex, and between two of them the
    fewest points of their curve that keep the surface within `tolerance` of it."""
    points = [control[0]]
    for i in range(len(control) - 1):
        p0, p3 = control[i], control[i + 1]
        p1 = handle(p0, tangents[i], True)
        p2 = handle(p3, tangents[i + 1], False)
        chord = math.hypot(p3[0] - p0[0], p3[1] - p0[1])
        n = max(1, int(math.ceil(chord / FINE_STEP)))
        samples = [p0] + [bezier(p0, p1, p2, p3, k / n) for k in range(1, n)] + [p3]
        points.extend(fewest_points(samples, tolerance, max_edge)[1:])
    for a, b in zip(points, points[1:]):
        if b[0] <= a[0]:
            raise SourceError("the ground turns back near x = %.2f (points must run left to right)" % a[0])
    return points


def height_at(points, x):
    if x <= points[0][0]:
        return points[0][1]
    for a, b in zip(points, points[1:]):
        if a[0] <= x <= b[0]:
            return a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0])
    return points[-1][1]


# ---- scene objects ----

def ground_piece(piece, index, texture=GROUND_TEXTURE):
    control = [(float(p[0]), float(p[1])) for p in piece["control"]]
    if len(control) < 2:
        raise SourceError("a terrain piece needs two control vertices or more")
    tangents = tangents_for(control, piece.get("tangents"))
    points = evaluate(control, tangents, float(piece.get("tolerance", TOLERANCE)), float(piece.get("maxEdge", MAX_EDGE)))
    min_height = float(piece.get("minHeight", 1))
    left, right = points[0][0], points[-1][0]
    base = min(y for _, y in points) - min_height
    top = max(y for _, y in points)
    obj = {
        "name": piece.get("name", "Ground%d" % index),
        "layer": 10,
        "components": [{
            "type": "TerrainScript",
            "material": {"name": "Ground", "friction": float(piece.get("friction", 0.9)), "bounciness": 0},
            "materials": [{"shader": "Unlit/Texture", "textures": {"_MainTex": texture}}],
            "width": 2.15,
            "textureScale": [0.25, 1],
            "points": [[r(x), r(y)] for x, y in points],
            "bounds": [r(left), r(base), r(right - left), r(top - base)],
            "controlVertices": [[r(x), r(y), 0] for x, y in control],
            "tangentVertices": [[r(x), r(y), 0] for x, y in tangents],
            "minHeight": min_height,
        }],
    }
    return obj, points


def ground_height(grounds, x):
    for points in grounds:
        if points[0][0] <= x <= points[-1][0]:
            return height_at(points, x)
    raise SourceError("x = %.2f is not above any ground" % x)


def lowest_ground(grounds, x0, x1, step=0.05):
    n = max(1, int(math.ceil((x1 - x0) / step)))
    return min(ground_height(grounds, x0 + (x1 - x0) * k / n) for k in range(n + 1))


def liquid_pool(liquid, index, grounds, lm_path):
    kind = liquid.get("kind")
    if kind not in LIQUIDS:
        raise SourceError("a pool's kind is %s, not %r" % (" or ".join(sorted(LIQUIDS)), kind))
    x0, x1, surface = float(liquid["from"]), float(liquid["to"]), float(liquid["surface"])
    if x1 <= x0:
        raise SourceError("pool %d: 'to' must lie right of 'from'" % index)
    bottom = lowest_ground(grounds, x0, x1)
    if bottom >= surface:
        raise SourceError("pool %d (x %.2f to %.2f): the ground never dips below its surface %.2f" % (index, x0, x1, surface))
    if kind == "oil" and x1 - x0 < 2 * OIL_STEP:
        raise SourceError("pool %d: an oil pool is at least %.1f wide" % (index, 2 * OIL_STEP))
    component, texture = LIQUIDS[kind]
    return {
        "name": "%s%d" % (kind.capitalize(), index),
        "layer": LIQUID_LAYER,
        "components": [{
            "type": component,
            "rect": [r(x0), r(bottom), r(x1 - x0), r(surface - bottom)],
            "width": LIQUID_DEPTH,
            "material": {"shader": "Unlit/Transparent", "textures": {"_MainTex": texture}},
            "waterSplashFX": "Effects/WaterSplash",
            "levelManager": lm_path,
            "sfx": "sounds/liquids/splash.wav",
        }],
    }


def level_scene(src):
    level = src["level"]
    pieces = src.get("terrain") or []
    if not pieces:
        raise SourceError("no terrain")
    objects = []
    grounds = []
    terrain_children = []
    for i, piece in enumerate(pieces):
        obj, points = ground_piece(piece, i, src.get("groundTexture", GROUND_TEXTURE))
        terrain_children.append(obj)
        grounds.append(points)

    for v in src.get("meantFor", []):
        if v not in VEHICLES:
            raise SourceError("meantFor names %r, not a vehicle (%s)" % (v, ", ".join(VEHICLES)))
    start_x = float(src.get("start", 0))
    start = [r(start_x), r(ground_height(grounds, start_x) + VEHICLE_CLEARANCE), 0]
    finish_x = float(src["finish"])
    if finish_x <= start_x:
        raise SourceError("the finish must lie right of the start")
    finish = [r(finish_x), r(ground_height(grounds, finish_x)), 0]
    lm_path = "LevelManager:LevelManager"

    objects.append({
        "name": "Main Camera", "tag": "MainCamera", "position": [start[0], start[1] + 1.5, -10],
        "components": [
            {"type": "Camera", "orthographic": False, "fieldOfView": 25, "farClipPlane": 200,
             "backgroundColor": src.get("sky", "#8ec5e8")},
            {"type": "CameraScript", "perspective": True},
            {"type": "AudioListener"},
        ],
    })
    if "backdrop" in src:
        objects[-1]["children"] = [{
            "name": "sky_texture", "position": [0, float(src.get("backdropHeight", 4)), BACKDROP_DISTANCE],
            "components": [{"type": "SpriteRenderer", "sprite": {
                "texture": src["backdrop"], "pivot": [0.5, 0.5], "pixelsPerUnit": 76}}]}]
    objects.append({"name": "Terrain", "children": terrain_children})

    lm = {
        "type": "LevelManager",
        "startPosition": start,
        "gravity": src.get("gravity", [0, -9.81]),
        "particleColor": src.get("particleColor", "#8b6a45"),
        "showInstructions": bool(src.get("showInstructions", False)),
        "coinSpawner": "Coins:CoinSpawner",
        "targetCoinValue": int(src.get("targetCoinValue", 0)),
        "camera": "Main Camera",
        "coinAudioClip": "sounds/pickups/coin.wav",
        "fuelCanAudioClip": "sounds/pickups/fuel_can.wav",
        "fuelWarningClip": "sounds/pickups/fuel_warning.wav",
        "sfxAudioSource": "LevelManager/Sfx:AudioSource",
        "engineAudioSource": "LevelManager/EngineIdle:AudioSource",
        "engineHighAudioSource": "LevelManager/EngineHigh:AudioSource",
        "testCarPrefab": "Vehicles/rover",
        "testUpgradeLevels": [1, 1, 1, 1],
    }
    testx = float(src.get("testPosition", start_x + 2))
    lm["testPosition"] = [r(testx), r(ground_height(grounds, testx) + VEHICLE_CLEARANCE), 0]
    if "unlockMark" in src:
        lm["unlockLevelMark"] = "UnlockMark"
    objects.append({
        "name": "LevelManager",
        "components": [lm],
        "children": [
            # The first child is the finish line, with the balloons that celebrate it.
            {"template": "Celebration/Celebration", "name": "Finish", "position": finish, "children": [
                {"name": "Flag", "position": [0, 1.2, 0.5],
                 "components": [{"type": "SpriteRenderer", "sprite": {
                     "texture": "textures/pickups/finish_flag.png", "pivot": [0.5, 0.5], "pixelsPerUnit": 100}}]}]},
            {"name": "Sfx", "components": [{"type": "AudioSource", "playOnAwake": False}]},
            {"name": "EngineIdle", "components": [{"type": "AudioSource", "playOnAwake": False, "loop": True}]},
            {"name": "EngineHigh", "components": [{"type": "AudioSource", "playOnAwake": False, "loop": True, "volume": 0}]},
        ],
    })

    groups = []
    for gi, g in enumerate(src.get("coinGroups", [])):
        x0 = float(g["x"])
        count = int(g.get("count", 3))
        spacing = float(g.get("spacing", 1.2))
        lift = float(g.get("height", 1.3))
        places = []
        for k in range(count):
            x = x0 + k * spacing
            places.append({"name": "Place%d" % k, "position": [r(x), r(ground_height(grounds, x) + lift), 0],
                           "components": [{"type": "CoinPlaceholder"}]})
        groups.append({"name": "CoinGroup%02d" % gi, "components": [{"type": "CoinGroup"}], "children": places})
    objects.append({
        "name": "Coins",
        "components": [{"type": "CoinSpawner", "goldCoinPrefab": COIN_TEMPLATES["gold"],
                        "silverCoinPrefab": COIN_TEMPLATES["silver"], "bronzeCoinPrefab": COIN_TEMPLATES["bronze"]}],
        "children": groups,
    })

    pools = [liquid_pool(p, i, grounds, lm_path) for i, p in enumerate(src.get("liquids", []))]
    if pools:
        objects.append({"name": "Liquids", "children": pools})

    for i, x in enumerate(src.get("pumps", [])):
        objects.append({"name": "OilPump%d" % i, "template": "OilPump",
                        "position": [r(x), r(ground_height(grounds, x)), PUMP_DEPTH]})
    for i, x in enumerate(src.get("fuelCans", [])):
        objects.append({"name": "FuelCan%d" % i, "template": "FuelCan",
                        "position": [r(x), r(ground_height(grounds, x) + 1.0), 0],
                        "set": {"FuelCanScript": {"levelManager": lm_path}}})
    for i, x in enumerate(src.get("checkpoints", [])):
        objects.append({"name": "Checkpoint%d" % i, "template": "Checkpoint",
                        "position": [r(x), r(ground_height(grounds, x)), 0],
                        "set": {"Checkpoint": {"levelManager": lm_path}}})
    if "unlockMark" in src:
        x = float(src["unlockMark"])
        objects.append({"name": "UnlockMark", "position": [r(x), r(ground_height(grounds, x)), 0], "children": [
            {"name": "Sign", "position": [0, 1.0, 0.5],
             "components": [{"type": "SpriteRenderer", "sprite": {
                 "texture": "textures/pickups/unlock_mark.png", "pivot": [0.5, 0.5], "pixelsPerUnit": 100}}]}]})
    return {"level": level, "objects": objects}


def render(scene):
    body = {"objects": scene["objects"]}
    return json.dumps(body, indent=1, ensure_ascii=False) + "\n"


def sources(names):
    if names:
        return [os.path.join(SOURCES, n + ".json") for n in names]
    return sorted(os.path.join(SOURCES, f) for f in os.listdir(SOURCES) if f.endswith(".json"))


def build(path):
    with open(path, encoding="utf-8") as f:
        src = json.load(f)
    name = os.path.splitext(os.path.basename(path))[0]
    if src.get("level") != name:
        raise SourceError("the source names level %r, its file %r" % (src.get("level"), name))
    return name, render(level_scene(src))


def main(argv):
    check = "--check" in argv
    names = [a for a in argv if not a.startswith("--")]
    stale = []
    for path in sources(names):
        try:
            name, text = build(path)
        except (SourceError, KeyError, ValueError) as e:
            print("%s: %s" % (os.path.relpath(path, ROOT), e), file=sys.stderr)
            return 2
        out = os.path.join(SCENES, name + ".json")
        if check:
            try:
                with open(out, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(out)
            except FileNotFoundError:
                stale.append(out)
        else:
            with open(out, "w", encoding="utf-8") as f:
                f.write(text)
            print("wrote " + os.path.relpath(out, ROOT))
    if stale:
        for s in stale:
            print("out of date: %s (run tools/leveltool/leveltool.py)" % os.path.relpath(s, ROOT), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
