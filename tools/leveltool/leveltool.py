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
background colour) set a world's look; "groundTint" (a colour) darkens or
tints the ground, its ice and its platforms, for a night level.

Obstacles are placed by distance along the ground ("at", world units along
the curve from the start; a gap between two pieces counts as the straight
line across it):
  "ice": {"at": d, "length": L}  a slab of ice over the ground from d for L
      along x; the ground under it must be nearly flat (MAX_ICE_BUMP).
  "bridges": {"gap": i}  a rope bridge of planks over the gap between
      terrain piece i and piece i + 1, hung from the pieces' ends; optional
      "segmentMass", "segmentDrag".
  "platforms": {"at": d, "length": L, "lift": 0, "wait": 1}  a collapsing
      platform whose top lies level with the ground (plus lift) at d, L long
      along x.
  "flags": {"at": d, "color": "red" | "blue"}  a slalom flag on the ground.
  "props": {"at": d, "kind": "pumpkin" | "cow" | "barrel" | "snowman"}  a
      breakable prop standing on the ground.
Obstacles and ice lie on the ground's layer, so wheels and the autopilot's
ground rays meet them; flags and props on the interactive layer.

Vehicle: "vehicle" names the vehicle a level is meant for (a catalog
identifier); the autopilot's end-to-end test drives each level with it. The
scene does not change with it.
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
LIQUIDS = {
    "water": ("WaterScript", "textures/liquids/water.png"),
    "oil": ("OilScript", "textures/liquids/oil.png"),
}

TERRAIN_LAYER = 10
INTERACTIVE_LAYER = 11
ICE_TEXTURE = "textures/obstacles/ice.png"
ICE_FRICTION = 0.03       # against the tyres' 0.75..1: the wheels spin and slide
ICE_DEPTH = 2.3           # drawn a little deeper than the ground, so its front face shows
ICE_SINK = 0.6            # the slab reaches this far below the lowest ground under it
ICE_RISE = 0.04           # its top lies this far above the highest ground under it
MAX_ICE_BUMP = 0.35       # most the ground may rise and fall under a slab
PLATFORM_THICKNESS = 0.35
PLATFORM_Z = -1.15        # drawn just in front of the ground's front face, which would hide its ends
PLANK_MASS = 1.0          # planks much lighter than a vehicle let the hinge chain stretch under it
PLANK_DRAG = 3
BRIDGE_Z = 0.3            # behind the vehicle's wheels, in front of the ground's back edge
FLAG_TEMPLATES = {"red": "Obstacles/SlalomFlagRed", "blue": "Obstacles/SlalomFlagBlue"}
PROPS = {
    "pumpkin": ("Props/Pumpkin", "PumpkinSmash", 0.0),  # (template, component, depth z)
    "cow": ("Props/Cow", "CowScript", 0.1),
    "barrel": ("Props/Barrel", "ExplodeOnTouch", 0.0),
    "snowman": ("Props/Snowman", "CrushableBgObject", 0.5),  # stands back from the track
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

def ground_material(texture, tint):
    m = {"shader": "Unlit/Texture", "textures": {"_MainTex": texture}}
    if tint is not None:
        m["colors"] = {"_Color": colour(tint)}
    return m


def colour(text):
    if not (isinstance(text, str) and len(text) == 7 and text[0] == "#"):
        raise SourceError("a colour is written #rrggbb, not %r" % (text,))
    return [r(int(text[k:k + 2], 16) / 255) for k in (1, 3, 5)] + [1]


def ground_piece(piece, index, texture=GROUND_TEXTURE, tint=None):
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
            "materials": [ground_material(texture, tint)],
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


# ---- obstacles, placed by distance along the ground ----

class GroundPath:
    """The ground as one line from piece to piece (a gap counts as the straight
    line across it), measured by distance along it from the level's start."""

    def __init__(self, grounds, start_x):
        self.points = [p for points in grounds for p in points]
        self.lengths = [0.0]
        for a, b in zip(self.points, self.points[1:]):
            self.lengths.append(self.lengths[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
        self.origin = self.distance_at(start_x)

    def distance_at(self, x):
        for i, (a, b) in enumerate(zip(self.points, self.points[1:])):
            if a[0] <= x <= b[0]:
                t = (x - a[0]) / (b[0] - a[0])
                return self.lengths[i] + t * (self.lengths[i + 1] - self.lengths[i])
        raise SourceError("x = %.2f is not on the ground" % x)

    def point(self, at):
        """(x, y) at distance `at` from the start."""
        d = self.origin + float(at)
        if d < 0 or d > self.lengths[-1]:
            raise SourceError("distance %.2f lies off the ground" % float(at))
        for i in range(len(self.points) - 1):
            if self.lengths[i] <= d <= self.lengths[i + 1]:
                a, b = self.points[i], self.points[i + 1]
                span = self.lengths[i + 1] - self.lengths[i]
                t = (d - self.lengths[i]) / span if span > 0 else 0
                return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
        return self.points[-1]


def highest_ground(grounds, x0, x1, step=0.05):
    n = max(1, int(math.ceil((x1 - x0) / step)))
    return max(ground_height(grounds, x0 + (x1 - x0) * k / n) for k in range(n + 1))


def ice_slab(ice, index, grounds, path, tint=None):
    x0, _ = path.point(ice["at"])
    x1 = x0 + float(ice["length"])
    low, high = lowest_ground(grounds, x0, x1), highest_ground(grounds, x0, x1)
    if high - low > MAX_ICE_BUMP:
        raise SourceError("ice %d (x %.2f to %.2f): the ground under it rises and falls %.2f (at most %.2f)"
                          % (index, x0, x1, high - low, MAX_ICE_BUMP))
    bottom, top = low - ICE_SINK, high + ICE_RISE
    return {
        "name": "Ice%d" % index, "layer": TERRAIN_LAYER, "position": [r(x0), 0, 0],
        "components": [{
            "type": "IceScript",
            "rect": [0, r(bottom), r(x1 - x0), r(top - bottom)],
            "width": ICE_DEPTH,
            "material": ground_material(ICE_TEXTURE, tint),
            "physicsMaterial": {"name": "Ice", "friction": ICE_FRICTION, "bounciness": 0},
        }],
    }


def bridge(b, index, grounds):
    gap = int(b["gap"])
    if gap < 0 or gap + 1 >= len(grounds):
        raise SourceError("bridge %d: there is no gap after terrain piece %d" % (index, gap))
    a, e = grounds[gap][-1], grounds[gap + 1][0]
    if e[0] <= a[0]:
        raise SourceError("bridge %d: terrain piece %d does not end left of piece %d" % (index, gap, gap + 1))
    return {
        "name": "Bridge%d" % index, "layer": TERRAIN_LAYER, "position": [r(a[0]), r(a[1]), BRIDGE_Z],
        "components": [{
            "type": "BridgeScript",
            "start": [0, 0, 0],
            "end": [r(e[0] - a[0]), r(e[1] - a[1]), 0],
            "segmentPrefab": "Obstacles/BridgePlank",
            "segmentMaterial": {"name": "Plank", "friction": 0.9, "bounciness": 0},
            "segmentMass": float(b.get("segmentMass", PLANK_MASS)),
            "segmentDrag": float(b.get("segmentDrag", PLANK_DRAG)),
        }],
    }


def platform(p, index, path, lm_path, tint=None):
    x0, y = path.point(p["at"])
    length = float(p["length"])
    top = y + float(p.get("lift", 0))
    slab = {"type": "SpriteRenderer", "sprite": {
        "texture": "textures/obstacles/platform.png", "pivot": [0.5, 0.5], "pixelsPerUnit": 128}}
    if tint is not None:
        slab["color"] = colour(tint)
    return {
        "name": "Platform%d" % index, "layer": TERRAIN_LAYER, "position": [r(x0 + length / 2), r(top), 0],
        "components": [
            {"type": "BoxCollider2D", "size": [r(length), PLATFORM_THICKNESS], "offset": [0, -PLATFORM_THICKNESS / 2],
             "material": {"name": "Platform", "friction": 0.9, "bounciness": 0}},
            {"type": "CollapsingPlatform", "levelManager": lm_path, "waitSeconds": float(p.get("wait", 1)),
             "audioClip": "sounds/obstacles/platform_crack.wav",
             "platformDetachFX": "Effects/PlatformDetach", "platformDestroyFX": "Effects/PlatformDestroy"},
        ],
        "children": [{"name": "Slab", "position": [0, -PLATFORM_THICKNESS / 2, PLATFORM_Z], "scale": [r(length), 1, 1],
                      "components": [slab]}],
    }


def flag(fl, index, grounds, path, lm_path):
    x, _ = path.point(fl["at"])
    color = fl.get("color", "red" if index % 2 == 0 else "blue")
    if color not in FLAG_TEMPLATES:
        raise SourceError("flag %d: colour is red or blue, not %r" % (index, color))
    return {"name": "Flag%d" % index, "template": FLAG_TEMPLATES[color],
            "position": [r(x), r(ground_height(grounds, x)), 0.2],
            "set": {"Pole:AlpineSkiingFlag": {"levelManager": lm_path}}}


def prop(pr, index, grounds, path, lm_path):
    kind = pr.get("kind")
    if kind not in PROPS:
        raise SourceError("prop %d: kind is %s, not %r" % (index, " or ".join(sorted(PROPS)), kind))
    template, component, z = PROPS[kind]
    x, _ = path.point(pr["at"])
    return {"name": "%s%d" % (kind.capitalize(), index), "template": template,
            "position": [r(x), r(ground_height(grounds, x)), z],
            "set": {component: {"levelManager": lm_path}}}


def level_scene(src):
    level = src["level"]
    pieces = src.get("terrain") or []
    if not pieces:
        raise SourceError("no terrain")
    objects = []
    grounds = []
    terrain_children = []
    for i, piece in enumerate(pieces):
        obj, points = ground_piece(piece, i, src.get("groundTexture", GROUND_TEXTURE), src.get("groundTint"))
        terrain_children.append(obj)
        grounds.append(points)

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

    for i, x in enumerate(src.get("fuelCans", [])):
        objects.append({"name": "FuelCan%d" % i, "template": "FuelCan",
                        "position": [r(x), r(ground_height(grounds, x) + 1.0), 0],
                        "set": {"FuelCanScript": {"levelManager": lm_path}}})
    for i, x in enumerate(src.get("checkpoints", [])):
        objects.append({"name": "Checkpoint%d" % i, "template": "Checkpoint",
                        "position": [r(x), r(ground_height(grounds, x)), 0],
                        "set": {"Checkpoint": {"levelManager": lm_path}}})
    path = GroundPath(grounds, start_x)
    tint = src.get("groundTint")
    obstacles = ([ice_slab(o, i, grounds, path, tint) for i, o in enumerate(src.get("ice", []))] +
                 [bridge(o, i, grounds) for i, o in enumerate(src.get("bridges", []))] +
                 [platform(o, i, path, lm_path, tint) for i, o in enumerate(src.get("platforms", []))] +
                 [flag(o, i, grounds, path, lm_path) for i, o in enumerate(src.get("flags", []))] +
                 [prop(o, i, grounds, path, lm_path) for i, o in enumerate(src.get("props", []))])
    if obstacles:
        objects.append({"name": "Obstacles", "children": obstacles})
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
