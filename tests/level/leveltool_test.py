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

    def test_a_boat_ferries_on_a_water_pool_between_its_banks(self):
        scene = self.scene([{"kind": "water", "from": 8, "to": 22, "surface": -0.5}], boats=[{"pool": 0}])
        ferry, boat = self.objects_named(scene, "BoatFerry0"), self.objects_named(scene, "Boat0")
        self.assertEqual(boat["template"], "Props/Boat")
        self.assertEqual(boat["set"], {"BoatAnimControl": {"target": "BoatFerry0/Mark"}})
        # The mark moves from 0 to 1 in the ferry, which spans the open water:
        # where the dip lies deeper than the keel, half a boat in from either end.
        self.assertEqual(ferry["position"], boat["position"])
        self.assertEqual(boat["position"][1], -0.5)
        left, right = ferry["position"][0], ferry["position"][0] + ferry["scale"][0]
        grounds = [lt.ground_piece(p, i)[1] for i, p in enumerate(self.SOURCE["terrain"])]
        for x in (left - lt.BOAT_HALF, right + lt.BOAT_HALF):
            self.assertLess(lt.ground_height(grounds, x), -0.5 - lt.BOAT_DRAFT + 0.06)
        self.assertGreater(left - lt.BOAT_HALF, 8)
        self.assertLess(right + lt.BOAT_HALF, 22)
        self.assertEqual(ferry["children"][0]["components"], [{"type": "Animator", "controller": "BoatFerry"}])
        refused = {
            "no such pool": ([{"kind": "water", "from": 8, "to": 22, "surface": -0.5}], 1),
            "oil": ([{"kind": "oil", "from": 10, "to": 20, "surface": -1}], 0),
            "too little open water": ([{"kind": "water", "from": 8, "to": 22, "surface": -1.7}], 0),
        }
        for name, (pools, k) in refused.items():
            with self.subTest(name):
                with self.assertRaises(lt.SourceError):
                    self.scene(pools, boats=[{"pool": k}])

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
        self.assertEqual(lt.level_scene(dict(self.SOURCE, meantFor=["hauler"])), plain)
        self.assertEqual(self.obstacles(), [])
        night = lt.level_scene(dict(self.SOURCE, groundTint="#334466"))
        ground = [o for o in night["objects"] if o["name"] == "Terrain"][0]["children"][0]["components"][0]
        self.assertEqual(ground["materials"][0]["colors"]["_Color"], [0.2, 0.2667, 0.4, 1])
        with self.assertRaises(lt.SourceError):
            lt.level_scene(dict(self.SOURCE, groundTint="dark"))


class Scenery(unittest.TestCase):
    # A forest level 300 units long, with a pool and a fuel can to keep clear.
    SOURCE = {
        "level": "forest99", "start": 0, "finish": 300,
        "terrain": [{"control": [[-20, 0], [8, 0], [11, -2], [19, -2], [22, 0], [330, 0]]}],
        "liquids": [{"kind": "water", "from": 8, "to": 22, "surface": -0.5}],
        "fuelCans": [150],
    }

    @staticmethod
    def named(scene, name):
        return next((o for o in scene["objects"] if o["name"] == name), None)

    def test_each_world_gets_its_own_parallax_layers_covering_the_whole_ride(self):
        for world in ("forest", "canyon", "glacier"):
            with self.subTest(world):
                scene = lt.level_scene(dict(self.SOURCE, level=world + "01"))
                bg = self.named(scene, "Background")
                self.assertEqual(bg["components"][0], {"type": "ParallaxBackground", "bg1": "Background/Near", "bg2": "Background/Far"})
                near, far = bg["children"]
                pictures = {c["components"][0]["sprite"]["texture"] for c in near["children"] + far["children"]}
                self.assertEqual(pictures, {"textures/scenery/%s_near.png" % world, "textures/scenery/%s_far.png" % world})
                for layer, factor, ppu, view in ((near, 0.3, lt.PARALLAX_NEAR_PPU, 60), (far, 0.1, lt.PARALLAX_FAR_PPU, 95)):
                    tile = 1024.0 / ppu
                    xs = [t["position"][0] for t in layer["children"]]
                    # Tiles touch, and reach from a view's half width left of the
                    # start to past where the layer has drifted by the finish.
                    for a, b in zip(xs, xs[1:]):
                        self.assertAlmostEqual(b - a, tile, places=3)
                    self.assertLessEqual(xs[0] - tile / 2, -view / 2)
                    self.assertGreaterEqual(xs[-1] + tile / 2, view / 2 + factor * 300)

    def test_props_stand_on_the_ground_clear_of_pools_fuel_and_the_finish(self):
        scene = lt.level_scene(self.SOURCE)
        props = self.named(scene, "Props")["children"]
        self.assertGreater(len(props), 10)
        control = [(float(a), float(b)) for a, b in self.SOURCE["terrain"][0]["control"]]
        ground = [lt.evaluate(control, lt.tangents_for(control, None))]
        for p in props:
            x, y, z = p["position"]
            self.assertFalse(8 - 1.5 <= x <= 22 + 1.5, x)
            self.assertFalse(150 - 3 <= x <= 150 + 3, x)
            self.assertFalse(300 - 4.5 <= x <= 300 + 4.5, x)
            self.assertAlmostEqual(y, lt.ground_height(ground, x) - lt.PROP_SINK, places=3)
            self.assertTrue(lt.PROP_Z[0] <= z <= lt.PROP_Z[1])
        self.assertEqual(lt.level_scene(self.SOURCE), scene, "the same source gives the same scene")

    def test_signs_leaves_windmill_and_crates_and_a_source_can_turn_them_off(self):
        scene = lt.level_scene(self.SOURCE)
        signs = [o for o in scene["objects"] if o["name"].startswith("DistanceSign")]
        self.assertEqual([round(s["position"][0]) for s in signs], [100, 200])
        for s in signs:
            board = s["components"][1]
            self.assertEqual(board["type"], "BillboardScript")
            self.assertEqual(board["levelManager"], "LevelManager:LevelManager")
            self.assertEqual(board["distanceText"], s["name"] + "/Text:TextMesh")
        self.assertEqual(self.named(scene, "Leaves")["components"][1]["type"], "LeafScript")
        sails = self.named(scene, "Windmill")["children"][1]["components"][1]
        self.assertEqual(sails["type"], "RotatorScript")
        crates = self.named(scene, "Crates")
        self.assertEqual(crates["components"], [{"type": "SleepingObject"}])
        self.assertLess(crates["position"][0], 0, "behind the start, out of the ride's way")

        bare = lt.level_scene(dict(self.SOURCE, parallax=None, sceneryProps=[], leaves=None, windmill=False, signs=[]))
        for name in ("Background", "Props", "Leaves", "Windmill", "Crates", "DistanceSign0"):
            self.assertIsNone(self.named(bare, name), name)
        zones = lt.level_scene(dict(self.SOURCE, headlightZones=[{"from": 60, "to": 120}]))
        on, off = self.named(zones, "HeadlightsOn0"), self.named(zones, "HeadlightsOff0")
        self.assertEqual(on["components"][1], {"type": "HeadlightsOnOff", "turnLightsOn": True})
        self.assertEqual(off["components"][1], {"type": "HeadlightsOnOff", "turnLightsOn": False})
        self.assertTrue(on["components"][0]["isTrigger"])
        self.assertEqual((on["position"][0], off["position"][0]), (61, 121))
        with self.assertRaises(lt.SourceError):
            lt.level_scene(dict(self.SOURCE, headlightZones=[{"from": 120, "to": 60}]))
        night = lt.level_scene(dict(self.SOURCE, sceneryTint="#404a70"))
        tiles = self.named(night, "Background")["children"][0]["children"]
        self.assertTrue(all(t["components"][0]["color"] == "#404a70" for t in tiles))
        self.assertTrue(all(p["components"][0]["color"] == "#404a70" for p in self.named(night, "Props")["children"]))
        self.assertNotIn("color", self.named(scene, "Props")["children"][0]["components"][0])
        glacier = lt.level_scene(dict(self.SOURCE, level="glacier05"))
        self.assertIsNone(self.named(glacier, "Windmill"))
        # One cabin mesh with two texture sets: the glacier's swaps to the snowy one.
        for look, components in (("plain", []), ("snowy", [{"type": "SwapChildUVs"}])):
            cabin = self.named(lt.level_scene(dict(self.SOURCE, cabin=look)), "Cabin")
            self.assertEqual(cabin["components"], components, look)
            quad = cabin["children"][0]["components"][0]
            self.assertEqual((quad["rect"], quad["alternateRect"]), ([0, 0, 0.5, 1], [0.5, 0, 0.5, 1]))
        self.assertEqual(self.named(glacier, "Cabin")["components"], [{"type": "SwapChildUVs"}])
        self.assertIsNone(self.named(lt.level_scene(dict(self.SOURCE, cabin=None)), "Cabin"))
        with self.assertRaises(lt.SourceError):
            lt.level_scene(dict(self.SOURCE, cabin="striped"))
        self.assertEqual(self.named(glacier, "Leaves")["components"][0]["materials"][0]["textures"]["_MainTex"],
                         "textures/scenery/snowflake.png")


if __name__ == "__main__":
    unittest.main()
