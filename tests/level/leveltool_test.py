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


if __name__ == "__main__":
    unittest.main()
