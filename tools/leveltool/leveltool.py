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

Boats: "boats": [{"pool": i}] puts a rowing boat on pool i (a water pool),
behind the track, ferrying across the pool's open water (where the ground
lies deeper than its keel) and resting at each end; it rows while it lags
behind its ferry mark.

Fades: every level fades in from its sky colour as it starts and dims
behind the result once the ride has ended (the camera's AlphaEffect, driven
by its LevelFade).

"backdrop" (a picture) is hung behind the level as the camera's painted
background ("sky_texture"). "pumps" places oil pumps by x on the ground
behind the track.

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

"meantFor" names the vehicles a level is made for (catalog identifiers);
the end-to-end tests ride it with each of them. The tool only checks the
names; the scene does not carry them.

Scenery: every level gets its world's look from WORLD_LOOKS (the world is
the source's "world", else its name up to the digits): a two-layer parallax
background behind the ground ("parallax": {"near": picture, "far":
picture}), props standing on the ground along it, placed by distance from
a seed of the level's name ("sceneryProps": [{"sprite": ..., "height": ...}, ...],
"propSpacing": [min, max]), falling leaves or snow ("leaves": picture),
a spinning windmill ("windmill": true), a log cabin ("cabin": "plain", or
"snowy": the same mesh with its second texture set) and a distance sign at
every third of the way. A source may set any of these fields itself ("parallax": null
or "sceneryProps": [] turns one off); "signs": [x, ...] places the signs.

A "sceneryTint" ("#rrggbb") darkens or colours the background layers and
props, for a night or a dusk level.

Headlight zones: "headlightZones": [{"from": x0, "to": x1}, ...] switches a
wheeled vehicle's headlights on where it enters x0 and off past x1 (two
trigger zones, each as tall as the view).
"""

import json
import math
import random
import re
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
# The painted backdrop hangs this far in front of the camera: behind the far
# parallax layer (90 away), which it would otherwise hide. Its scale makes it
# look as it would at 60 with 76 pixels per unit ("backdropHeight" counts in
# units at 60 as well).
BACKDROP_DISTANCE = 150
BACKDROP_PPU = 76 * 60 / BACKDROP_DISTANCE
VEHICLES = ("rover", "sprinter", "hauler", "crystal", "prototype", "hovercraft", "dirtbike")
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


BOAT_Z = 0.6              # behind the track, inside the pool's depth
BOAT_HALF = 0.95          # half the boat's length
BOAT_DRAFT = 0.45         # how far its keel reaches below the surface: the ground must lie deeper


def boat(b, index, liquids, grounds):
    """A rowing boat on a water pool and the mark it follows: the mark rests at
    one end of the open water, crosses, rests at the other end and comes back
    (the animation BoatFerry moves it from 0 to 1 in a ferry object as wide as
    the crossing). The crossing is the widest stretch of the pool where the
    ground lies deeper than the boat's keel, less half a boat at each end, so
    the boat never sits in the bank."""
    k = int(b["pool"])
    if k < 0 or k >= len(liquids):
        raise SourceError("boat %d: there is no pool %d" % (index, k))
    pool = liquids[k]
    if pool.get("kind") != "water":
        raise SourceError("boat %d: pool %d is not water" % (index, k))
    x0, x1, surface = float(pool["from"]), float(pool["to"]), float(pool["surface"])
    step = 0.05
    best, run = (0.0, 0.0), None
    for i in range(int(math.ceil((x1 - x0) / step)) + 1):
        x = min(x1, x0 + i * step)
        deep = ground_height(grounds, x) < surface - BOAT_DRAFT
        if deep and run is None:
            run = x
        if run is not None and (not deep or x >= x1):
            end = x if deep else x - step
            if end - run > best[1] - best[0]:
                best = (run, end)
            run = None
    left, right = best[0] + BOAT_HALF, best[1] - BOAT_HALF
    if right - left < 4:
        raise SourceError("boat %d: pool %d has too little open water for a boat" % (index, k))
    ferry = "BoatFerry%d" % index
    return [
        {"name": ferry, "position": [r(left), r(surface), BOAT_Z], "scale": [r(right - left), 1, 1], "children": [
            {"name": "Mark", "components": [{"type": "Animator", "controller": "BoatFerry"}]}]},
        {"name": "Boat%d" % index, "template": "Props/Boat", "position": [r(left), r(surface), BOAT_Z],
         "set": {"BoatAnimControl": {"target": ferry + "/Mark"}}},
    ]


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

# ---- scenery ----

PARALLAX_NEAR_Z, PARALLAX_FAR_Z = 40, 80     # depth behind the driving plane
PARALLAX_NEAR_PPU, PARALLAX_FAR_PPU = 16, 10  # the 1024 px layers are 64 and 102 units wide
PARALLAX_NEAR_Y, PARALLAX_FAR_Y = -3, 1       # centres of the whole 512 px pictures relative to the camera
# Rows of the layer pictures drawn, counted from their bottom: the tops are
# empty sky, which a software renderer would still have to fill.
PARALLAX_NEAR_ROWS, PARALLAX_FAR_ROWS = 404, 412
PROP_Z = (0.35, 0.9)                          # props stand on the ground's top, behind the vehicle
PROP_SINK = 0.12                              # their foot sits a little into the ground

WORLD_LOOKS = {
    "forest": {
        "parallax": {"near": "textures/scenery/forest_near.png", "far": "textures/scenery/forest_far.png"},
        "sceneryProps": [{"sprite": "textures/props/tree.png", "height": 3.8},
                  {"sprite": "textures/props/pine.png", "height": 4.0},
                  {"sprite": "textures/props/bush.png", "height": 0.9},
                  {"sprite": "textures/props/rock.png", "height": 1.0}],
        "propSpacing": [6, 14],
        "leaves": "textures/scenery/leaf.png",
        "windmill": True,
        "cabin": "plain",
    },
    "canyon": {
        "parallax": {"near": "textures/scenery/canyon_near.png", "far": "textures/scenery/canyon_far.png"},
        "sceneryProps": [{"sprite": "textures/props/cactus.png", "height": 2.6},
                  {"sprite": "textures/props/boulder.png", "height": 1.0}],
        "propSpacing": [9, 20],
        "leaves": None,
        "windmill": False,
    },
    "glacier": {
        "parallax": {"near": "textures/scenery/glacier_near.png", "far": "textures/scenery/glacier_far.png"},
        "sceneryProps": [{"sprite": "textures/props/snowy_pine.png", "height": 4.0},
                  {"sprite": "textures/props/ice_rock.png", "height": 1.0},
                  {"sprite": "textures/props/snowman.png", "height": 2.2}],
        "propSpacing": [7, 16],
        "leaves": "textures/scenery/snowflake.png",
        "windmill": False,
        "cabin": "snowy",
    },
}


def world_of(src):
    if "world" in src:
        return src["world"]
    m = re.match(r"[a-z]+", src["level"])
    return m.group(0) if m else ""


def look_value(src, key):
    if key in src:
        return src[key]
    return WORLD_LOOKS.get(world_of(src), {}).get(key)


def sprite(texture, pivot=(0.5, 0.5), ppu=100, tint=None, rect=None):
    out = {"type": "SpriteRenderer", "sprite": {"texture": texture, "pivot": [pivot[0], pivot[1]], "pixelsPerUnit": ppu}}
    if rect:
        out["sprite"]["rect"] = list(rect)
    if tint:
        out["color"] = tint
    return out


def parallax_background(layers, start, finish, tint=None):
    """The background that follows the camera; each layer is a row of tiles
    long enough for its drift over the whole ride (0.3 and 0.1 of the camera's
    travel, plus a view width and a tile to spare on either side)."""
    travel = (finish - start[0]) + 40
    def row(texture, ppu, factor, z, y, view, rows):
        tile = 1024.0 / ppu
        first = -view / 2 - tile
        last = view / 2 + factor * travel + tile
        n = int(math.ceil((last - first) / tile))
        centre = y - 512.0 / ppu / 2 + rows / ppu / 2  # the bottom edge stays where the whole picture's was
        return [{"name": "Tile%d" % k, "position": [r(first + tile * (k + 0.5)), r(centre), z],
                 "components": [sprite(texture, (0.5, 0.5), ppu, tint, (0, 0, 1024, rows))]} for k in range(n)]
    return {"name": "Background", "position": [start[0], start[1] + 1.5, 0],
            "components": [{"type": "ParallaxBackground", "bg1": "Background/Near", "bg2": "Background/Far"}],
            "children": [
                {"name": "Near", "children": row(layers["near"], PARALLAX_NEAR_PPU, 0.3, PARALLAX_NEAR_Z, PARALLAX_NEAR_Y, 60, PARALLAX_NEAR_ROWS)},
                {"name": "Far", "children": row(layers["far"], PARALLAX_FAR_PPU, 0.1, PARALLAX_FAR_Z, PARALLAX_FAR_Y, 95, PARALLAX_FAR_ROWS)},
            ]}


CABIN_Z = 1.6             # behind the props and the track
CABIN_ATLAS = "textures/props/cabin.png"  # the plain cabin in its left half, snowed over in its right


def cabin_prop(look, start, finish, on_ground, free, tint):
    """A log cabin behind the track, past half the way: one mesh with two
    texture sets, the plain one in force unless the look is "snowy", whose
    cabin swaps to the second set (SwapChildUVs)."""
    if look not in ("plain", "snowy"):
        raise SourceError("the cabin is plain or snowy, not %r" % (look,))
    x = start[0] + (finish - start[0]) * 0.62
    for _ in range(20):
        if free(x, 2.5):
            break
        x += 3
    h = on_ground(x)
    if h is None:
        return []
    material = {"shader": "Unlit/Transparent", "textures": {"_MainTex": CABIN_ATLAS}}
    if tint:
        material["colors"] = {"_Color": colour(tint)}
    return [{"name": "Cabin", "position": [r(x), r(h - PROP_SINK), CABIN_Z],
             "components": [{"type": "SwapChildUVs"}] if look == "snowy" else [],
             "children": [{"name": "Picture", "components": [
                 {"type": "PropQuad", "size": [3.2, 2.6], "pivot": [0.5, 0],
                  "rect": [0, 0, 0.5, 1], "alternateRect": [0.5, 0, 0.5, 1], "material": material}]}]}]


def scenery(src, grounds, start, finish, lm_path, avoid):
    """The world's props, leaves, windmill and distance signs for one level."""
    objects = []
    rng = random.Random(src["level"])
    left, right = grounds[0][0][0], grounds[-1][-1][0]
    def on_ground(x):
        try:
            return ground_height(grounds, x)
        except SourceError:
            return None
    def free(x, half):
        return all(x + half < a or x - half > b for a, b in avoid)
    tint = src.get("sceneryTint")
    layers = look_value(src, "parallax")
    if layers:
        objects.append(parallax_background(layers, start, finish, tint))
    kinds = look_value(src, "sceneryProps") or []
    spacing = look_value(src, "propSpacing") or [8, 16]
    props = []
    x = left + rng.uniform(2, spacing[1])
    while kinds and x < right - 2:
        kind = kinds[rng.randrange(len(kinds))]
        h = on_ground(x)
        if h is not None and free(x, 1.5):
            scale = r(rng.uniform(0.8, 1.15))
            props.append({"name": "Prop%d" % len(props), "position": [r(x), r(h - PROP_SINK), r(rng.uniform(*PROP_Z))],
                          "scale": [scale if rng.random() < 0.5 else -scale, scale, 1],
                          "components": [sprite(kind["sprite"], (0.5, 0.0), 100, tint)]})
        x += rng.uniform(*spacing)
    if props:
        objects.append({"name": "Props", "children": props})
    leaves = look_value(src, "leaves")
    if leaves:
        objects.append({"name": "Leaves", "position": [r(start[0] + 4), r(start[1]), 0], "components": [
            {"type": "ParticleSystem", "loop": True, "startLifetime": [5, 7], "startSpeed": [0.2, 0.6],
             "startSize": [0.12, 0.22], "startColor": [1, 1, 1, 0.9], "gravityModifier": 0.04,
             "simulationSpace": 1, "shape": 2, "shapeBoxSize": [26, 10, 3], "rateOverTime": 5,
             "maxParticles": 60, "endAlpha": 0,
             "materials": [{"shader": "Particles/Alpha", "textures": {"_MainTex": leaves}}]},
            {"type": "LeafScript"}],
            })
    if look_value(src, "windmill"):
        wx = start[0] + (finish - start[0]) * 0.42
        for _ in range(20):
            if free(wx, 2.5):
                break
            wx += 3
        h = on_ground(wx)
        if h is not None:
            objects.append({"name": "Windmill", "position": [r(wx), r(h - 0.2), 1.0], "children": [
                {"name": "Tower", "components": [sprite("textures/props/windmill_tower.png", (0.5, 0.0), 100)]},
                {"name": "Sails", "position": [0, 3.1, -0.05], "components": [
                    sprite("textures/props/windmill_sails.png", (0.5, 0.5), 100),
                    {"type": "RotatorScript", "rotationSpeed": [0, 0, -40]}]}]})
    cabin = look_value(src, "cabin")
    if cabin:
        objects.extend(cabin_prop(cabin, start, finish, on_ground, free, tint))
    signs = src.get("signs")
    if signs is None:
        signs = [start[0] + (finish - start[0]) * k / 3 for k in (1, 2)]
    for i, sx in enumerate(signs):
        for _ in range(20):
            if free(sx, 1.5):
                break
            sx += 2
        h = on_ground(sx)
        if h is None:
            continue
        objects.append({"name": "DistanceSign%d" % i, "position": [r(sx), r(h - 0.1), 0.6],
                        "components": [sprite("textures/props/sign.png", (0.5, 0.0), 100, tint),
                                       {"type": "BillboardScript", "levelManager": lm_path, "precision": 100,
                                        "distanceText": "DistanceSign%d/Text:TextMesh" % i}],
                        "children": [{"name": "Text", "position": [-0.1, 1.1, -0.02], "components": [
                            {"type": "TextMesh", "text": "", "fontSize": 40, "characterSize": 0.09, "sortingOrder": 1,
                             "color": "#3a2412", "anchor": 4, "fontStyle": 1}]}]})
    for i, zone in enumerate(src.get("headlightZones", [])):
        x0, x1 = float(zone["from"]), float(zone["to"])
        if x1 <= x0:
            raise SourceError("headlight zone %d: 'to' must lie right of 'from'" % i)
        for name, x, on in (("HeadlightsOn%d" % i, x0, True), ("HeadlightsOff%d" % i, x1, False)):
            h = on_ground(x)
            if h is None:
                raise SourceError("headlight zone %d: x = %.2f is not above any ground" % (i, x))
            objects.append({"name": name, "position": [r(x + 1), r(h + 4), 0], "components": [
                {"type": "BoxCollider2D", "isTrigger": True, "size": [2, 12]},
                {"type": "HeadlightsOnOff", "turnLightsOn": on}]})
    # Crates by the start, behind the vehicle: they sleep until seen and
    # tumble when knocked.
    cx = start[0] - 5
    h = on_ground(cx)
    if h is not None and look_value(src, "sceneryProps"):
        crates = []
        for k, (dx, dy) in enumerate([(-0.3, 0.3), (0.32, 0.3), (0.0, 0.92)]):
            crates.append({"name": "Crate%d" % k, "position": [dx, dy, 0], "components": [
                {"type": "Rigidbody2D", "mass": 0.2},
                {"type": "BoxCollider2D", "size": [0.6, 0.6]},
                sprite("textures/props/crate.png", (0.5, 0.5), 133.33)]})
        objects.append({"name": "Crates", "position": [r(cx), r(h), 0], "components": [{"type": "SleepingObject"}],
                        "children": crates})
    return objects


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
            {"type": "AlphaEffect"},
            {"type": "LevelFade", "levelManager": lm_path},
        ],
    })
    if "backdrop" in src:
        objects[-1]["children"] = [{
            "name": "sky_texture",
            "position": [0, r(float(src.get("backdropHeight", 4)) * BACKDROP_DISTANCE / 60), BACKDROP_DISTANCE],
            "components": [{"type": "SpriteRenderer", "sprite": {
                "texture": src["backdrop"], "pivot": [0.5, 0.5], "pixelsPerUnit": BACKDROP_PPU}}]}]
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
    for i, b in enumerate(src.get("boats", [])):
        objects.extend(boat(b, i, src.get("liquids", []), grounds))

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
    avoid = [(float(p["from"]), float(p["to"])) for p in src.get("liquids", [])]
    avoid += [(x - 1.5, x + 1.5) for x in list(src.get("fuelCans", [])) + list(src.get("checkpoints", []))]
    avoid.append((finish_x - 3, finish_x + 3))
    objects.extend(scenery(src, grounds, start, finish_x, lm_path, avoid))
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
