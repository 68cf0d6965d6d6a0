"""Checks of the level tool's choice of surface points."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "leveltool"))
import leveltool as lt  # noqa: E402


def distance_to_polyline(p, points):
    best = math.inf
    for a, b in zip(points, points[1:]):
        dx, dy = b[0] - a[0], b[1] - a[1]
        t = max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(a[0] + t * dx - p[0], a[1] + t * dy - p[1]))
    return best


def curve_samples(control, tangents, per_unit=64):
    out = []
    for i in range(len(control) - 1):
        p0, p3 = control[i], control[i + 1]
        p1, p2 = lt.handle(p0, tangents[i], True), lt.handle(p3, tangents[i + 1], False)
        n = int(math.hypot(p3[0] - p0[0], p3[1] - p0[1]) * per_unit) + 1
        out.extend(lt.bezier(p0, p1, p2, p3, k / n) for k in range(n + 1))
    return out


class SurfacePoints(unittest.TestCase):
    CASES = {
        "gentle hills": [(-25, 8), (-16, 2), (-8, 0), (10, 0), (22, 1.5), (34, 0.5), (48, 2.5), (60, 1)],
        "steep bumps": [(0, 0), (3, 2.5), (5, 0.2), (6, 1.8), (9, -1), (10, 3)],
        "long flat": [(0, 1), (40, 1)],
    }

    def test_surface_follows_the_curve_within_the_tolerance(self):
        for name, control in self.CASES.items():
            with self.subTest(name):
                tangents = lt.tangents_for(control, None)
                points = lt.evaluate(control, tangents)
                worst = max(distance_to_polyline(p, points) for p in curve_samples(control, tangents))
                self.assertLessEqual(worst, lt.TOLERANCE * 1.05)
                for c in control:
                    self.assertIn(c, points)
                for a, b in zip(points, points[1:]):
                    self.assertLessEqual(math.hypot(b[0] - a[0], b[1] - a[1]), lt.MAX_EDGE + 1e-9)
                    self.assertGreater(b[0], a[0])

    def test_flat_ground_takes_few_points_and_bends_take_more(self):
        flat = lt.evaluate(self.CASES["long flat"], lt.tangents_for(self.CASES["long flat"], None))
        self.assertLessEqual(len(flat), 40 / lt.MAX_EDGE + 2)  # 40 units in edges of nearly MAX_EDGE
        bumps = self.CASES["steep bumps"]
        dense = lt.evaluate(bumps, lt.tangents_for(bumps, None))
        self.assertGreater(len(dense) / 10.0, 2.0)  # more than two points per unit in tight bends


class Liquids(unittest.TestCase):
    # Flat ground at 0 with a dip down to -2 between x 10 and 20.
    SOURCE = {
        "level": "pools", "start": 0, "finish": 40,
        "terrain": [{"control": [[-5, 0], [8, 0], [11, -2], [19, -2], [22, 0], [50, 0]],
                     "tangents": [[-4, 0], [9, 0], [12, -2], [20, -2], [23, 0], [51, 0]]}],
    }

    def scene(self, liquids, **extra):
        src = dict(self.SOURCE, liquids=liquids, **extra)
        return lt.level_scene(src)

    @staticmethod
    def objects_named(scene, name):
        for o in scene["objects"]:
            if o["name"] == name:
                return o
        return None

    def test_a_pool_spans_the_curve_from_its_lowest_ground_to_its_surface(self):
        scene = self.scene([{"kind": "water", "from": 8, "to": 22, "surface": -0.5},
                            {"kind": "oil", "from": 10, "to": 20, "surface": -1}])
        pools = self.objects_named(scene, "Liquids")["children"]
        self.assertEqual([p["name"] for p in pools], ["Water0", "Oil1"])
        water, oil = pools[0]["components"][0], pools[1]["components"][0]
        self.assertEqual(water["type"], "WaterScript")
        self.assertEqual(oil["type"], "OilScript")
        x, y, w, h = water["rect"]
        self.assertEqual((x, w), (8, 14))
        self.assertAlmostEqual(y, -2, places=3)      # the dip's floor
        self.assertAlmostEqual(y + h, -0.5, places=3)  # the surface
        for p in pools:
            self.assertEqual(p["layer"], lt.LIQUID_LAYER)
            self.assertEqual(p["components"][0]["levelManager"], "LevelManager:LevelManager")
            self.assertEqual(p["components"][0]["waterSplashFX"], "Effects/WaterSplash")

    def test_pools_that_hold_nothing_or_are_too_narrow_are_refused(self):
        cases = {
            "surface below the floor": {"kind": "water", "from": 12, "to": 18, "surface": -2.5},
            "over flat ground only": {"kind": "water", "from": 25, "to": 35, "surface": -0.1},
            "backwards": {"kind": "water", "from": 18, "to": 12, "surface": -1},
            "oil narrower than two wave steps": {"kind": "oil", "from": 12, "to": 13, "surface": -1},
            "unknown kind": {"kind": "lava", "from": 12, "to": 18, "surface": -1},
        }
        for name, pool in cases.items():
            with self.subTest(name):
                with self.assertRaises(lt.SourceError):
                    self.scene([pool])

    def test_a_level_without_pools_has_no_liquids_and_keeps_its_look(self):
        scene = self.scene([], groundTexture="textures/terrain/canyon.png", sky="#e8b888")
        self.assertIsNone(self.objects_named(scene, "Liquids"))
        ground = self.objects_named(scene, "Terrain")["children"][0]["components"][0]
        self.assertEqual(ground["materials"][0]["textures"]["_MainTex"], "textures/terrain/canyon.png")
        camera = self.objects_named(scene, "Main Camera")["components"][0]
        self.assertEqual(camera["backgroundColor"], "#e8b888")


class Obstacles(unittest.TestCase):
    # Flat ground at 0 from -5 to 20, a gap, and flat ground again from 26;
    # straight handles keep the ground exactly on its control lines.
    SOURCE = {
        "level": "obstacles", "start": 0, "finish": 40,
        "terrain": [{"control": [[-5, 0], [20, 0]], "tangents": [[-4, 0], [21, 0]]},
                    {"control": [[26, 0], [50, 0]], "tangents": [[27, 0], [51, 0]]}],
    }

    def obstacles(self, **extra):
        scene = lt.level_scene(dict(self.SOURCE, **extra))
        for o in scene["objects"]:
            if o["name"] == "Obstacles":
                return o["children"]
        return []

    def test_obstacles_are_placed_by_distance_along_the_ground(self):
        # On a 45-degree slope a distance of 5 * sqrt(2) from the start lies 5 further along x.
        slope = {"level": "slope", "start": 0, "finish": 9,
                 "terrain": [{"control": [[-5, -5], [0, 0], [10, 10], [20, 20]],
                              "tangents": [[-4, -4], [1, 1], [11, 11], [21, 21]]}]}
        scene = lt.level_scene(dict(slope, flags=[{"at": 5 * math.sqrt(2)}], props=[{"at": 2, "kind": "pumpkin"}]))
        flag, pumpkin = [o for o in scene["objects"] if o["name"] == "Obstacles"][0]["children"]
        self.assertAlmostEqual(flag["position"][0], 5, places=2)
        self.assertAlmostEqual(flag["position"][1], 5, places=2)
        self.assertEqual(flag["template"], "Obstacles/SlalomFlagRed")
        self.assertEqual(flag["set"]["Pole:AlpineSkiingFlag"]["levelManager"], "LevelManager:LevelManager")
        self.assertAlmostEqual(pumpkin["position"][0], math.sqrt(2), places=2)
        self.assertEqual(pumpkin["set"], {"PumpkinSmash": {"levelManager": "LevelManager:LevelManager"}})

    def test_ice_bridge_and_platform_take_their_places_on_the_ground(self):
        ice, bridge, platform = self.obstacles(ice=[{"at": 2, "length": 5}], bridges=[{"gap": 0}],
                                               platforms=[{"at": 21, "length": 3}])
        self.assertEqual((ice["layer"], ice["position"]), (lt.TERRAIN_LAYER, [2, 0, 0]))
        x, y, w, h = ice["components"][0]["rect"]
        self.assertEqual((x, w), (0, 5))
        self.assertAlmostEqual(y + h, lt.ICE_RISE, places=4)  # just above the ground
        self.assertLess(y, -lt.ICE_SINK + 1e-6)               # and reaching into it
        self.assertEqual(ice["components"][0]["physicsMaterial"]["friction"], lt.ICE_FRICTION)
        # The bridge spans the gap from the end of the first piece to the start of the second.
        self.assertEqual(bridge["position"], [20, 0, lt.BRIDGE_Z])
        b = bridge["components"][0]
        self.assertEqual((b["start"], b["end"]), ([0, 0, 0], [6, 0, 0]))
        self.assertEqual((b["segmentMass"], b["segmentDrag"]), (lt.PLANK_MASS, lt.PLANK_DRAG))
        # The gap counts as the straight line across it: 21 along lies at x 21.
        self.assertEqual(platform["position"], [22.5, 0, 0])
        self.assertEqual(platform["components"][1]["type"], "CollapsingPlatform")
        self.assertEqual(platform["components"][0]["size"], [3, lt.PLATFORM_THICKNESS])

    def test_obstacles_that_cannot_stand_where_they_are_put_are_refused(self):
        bumpy = {"level": "bumpy", "start": 0, "finish": 30,
                 "terrain": [{"control": [[-5, 0], [5, 0], [8, 1.5], [11, 0], [40, 0]]}]}
        cases = {
            "ice over a bump": dict(bumpy, ice=[{"at": 3, "length": 10}]),
            "a bridge after the last piece": dict(self.SOURCE, bridges=[{"gap": 1}]),
            "a flag over the gap": dict(self.SOURCE, flags=[{"at": 23}]),
            "a prop of no kind we have": dict(self.SOURCE, props=[{"at": 3, "kind": "giraffe"}]),
            "a flag of another colour": dict(self.SOURCE, flags=[{"at": 3, "color": "green"}]),
            "past the end of the ground": dict(self.SOURCE, props=[{"at": 80, "kind": "cow"}]),
        }
        for name, src in cases.items():
            with self.subTest(name):
                with self.assertRaises(lt.SourceError):
                    lt.level_scene(src)

    def test_the_vehicle_a_level_is_meant_for_leaves_its_scene_alone_and_a_tint_darkens_the_ground(self):
        plain = lt.level_scene(dict(self.SOURCE))
        self.assertEqual(lt.level_scene(dict(self.SOURCE, vehicle="hauler")), plain)
        self.assertEqual(self.obstacles(), [])
        night = lt.level_scene(dict(self.SOURCE, groundTint="#334466"))
        ground = [o for o in night["objects"] if o["name"] == "Terrain"][0]["children"][0]["components"][0]
        self.assertEqual(ground["materials"][0]["colors"]["_Color"], [0.2, 0.2667, 0.4, 1])
        with self.assertRaises(lt.SourceError):
            lt.level_scene(dict(self.SOURCE, groundTint="dark"))


if __name__ == "__main__":
    unittest.main()
