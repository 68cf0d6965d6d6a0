// The worlds' scenery: two parallax layers per world (far and near, each a
// picture that repeats seamlessly along x), the props that stand along the
// ground (trees, rocks, cacti, snowmen, a windmill with separate sails, a
// crate, the distance sign board), the falling leaf and snowflake, and the
// soft blob of the vehicles' cheap shadow.
//
// Layers: 1024 x 512 px, transparent above their skyline. Silhouettes are
// sums of sines with whole periods across the picture, and every shape is
// drawn again one picture width to either side, so the right edge meets the
// left edge exactly.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

// Each picture function paints back to front on a Canvas of its own and writes it as a PNG under
// the output folder it is given. The layer functions draw random positions and sizes from a
// locally seeded Rng, pass each shape through Wrapped to close the seam, and cover the feet of
// distant shapes with a Skyline filled by FillBelow. The props use fixed coordinates and share
// some of the same shape helpers. No state passes from one picture to the next, so
// GenerateSceneryArt could call them in another order, but within a picture the order of drawing
// decides what hides what.
constexpr float kPi = 3.14159265f;
using Points = std::vector<std::pair<float, float>>;

// Linear blend: t = 0 gives a and t = 1 gives b. Alpha is blended as well and t is not clamped, so
// keep it within 0..1.
Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Scales only the colour and keeps alpha, so a darker part of a see-through shape stays as
// see-through as the rest.
Rgba Shade(Rgba c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// A small linear congruential generator. The seed in braces fixes the whole sequence, so a picture
// comes out with the same layout on every run. Adding, removing or reordering a call shifts every
// later value and so rearranges the rest of that picture.
struct Rng {
  uint32_t s;
  float operator()() {
    // Unsigned arithmetic wraps at 2^32, which serves as the generator's modulus.
    s = s * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^24 give 0 up to but not including 1. A float holds 24 bits
    // exactly, so the result never rounds up to 1.
    return static_cast<float>(s >> 8) / 16777216.0f;
  }
};

// A skyline: y (pixels from the top) of the ground at x, from whole-period sines.
struct Skyline {
  float base;  // mean height from the top
  std::vector<std::pair<int, float>> waves;  // periods across the picture, amplitude in px
  // Wave i is shifted by phase * (i + 1), so the waves do not all start from zero together at x =
  // 0.
  float phase;
  // The result stays within base plus or minus the sum of the amplitudes; a larger value is lower
  // in the picture. Because the periods are integers, x = 0 and x = w give the same height apart
  // from float rounding.
  float At(float x, float w) const {
    float y = base;
    for (size_t i = 0; i < waves.size(); ++i)
      y += waves[i].second * std::sin(2 * kPi * static_cast<float>(waves[i].first) * x / w + phase * static_cast<float>(i + 1));
    return y;
  }
};

// Fills everything below the skyline.
void FillBelow(Canvas& c, const Skyline& s, Rgba col) {
  const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
  Points p;
  // The step of 4 must divide the width, so that the last sample lands exactly on the right edge:
  // 1024 px gives 257 points, the last at x = 1024. Otherwise the outline would slope down early
  // and open a gap at the seam.
  for (int x = 0; x <= c.width(); x += 4) p.emplace_back(static_cast<float>(x), s.At(static_cast<float>(x), w));
  // The two closing corners lie one pixel below the picture, so the bottom row is fully covered.
  p.emplace_back(w, h + 1);
  p.emplace_back(0, h + 1);
  c.FillPolygon(p, col);
}

// `draw(dx)` at the picture and one width to either side, for seamless repeats.
template <class F>
void Wrapped(const Canvas& c, F draw) {
  // A shape reaching from 1000 to 1040 in a 1024 px layer also appears from -24 to 16, which
  // supplies the part cut off at the right edge. Take random values before calling this, not
  // inside `draw`, or the three copies would differ. Since all copies of one shape are drawn
  // before the next shape, overlaps stack the same way at both edges.
  for (float dx : {-static_cast<float>(c.width()), 0.0f, static_cast<float>(c.width())}) draw(dx);
}

// Three overlapping triangles, lowest first, over a trunk that runs 2% of the height below
// groundY. The tips stand at 0.63, 0.82 and 1.0 of the height, so the tree is exactly `height`
// tall. Snow is skipped when its alpha is 0, which is the default.
void Pine(Canvas& c, float x, float groundY, float height, Rgba col, Rgba snow = {0, 0, 0, 0}) {
  const float w = height * 0.42f;
  c.FillRect(x - height * 0.035f, groundY - height * 0.18f, height * 0.07f, height * 0.2f, Shade(col, 0.55f));
  for (int k = 0; k < 3; ++k) {
    const float t = static_cast<float>(k) / 3;
    const float top = groundY - height * (0.45f + 0.55f * (t + 1.0f / 3)), bottom = groundY - height * (0.12f + 0.3f * t);
    const float half = w * (1 - t * 0.3f) * 0.5f;
    c.FillPolygon({{x, top}, {x + half, bottom}, {x - half, bottom}}, col);
    // The cap covers the top 40% of the tier but is 45% of its half width, so the snow juts a
    // little past the green edges.
    if (snow.a > 0) c.FillPolygon({{x, top}, {x + half * 0.45f, top + (bottom - top) * 0.4f}, {x - half * 0.45f, top + (bottom - top) * 0.4f}}, snow);
  }
}

// The trunk goes up to half the height and the crown's circles overlap its upper part. The crown
// tops out at 0.92 of `height` (0.62 + 0.3), not at the full height.
void RoundTree(Canvas& c, float x, float groundY, float height, Rgba col) {
  c.FillRect(x - height * 0.05f, groundY - height * 0.5f, height * 0.1f, height * 0.5f, Shade(col, 0.5f));
  c.FillCircle(x, groundY - height * 0.62f, height * 0.3f, col);
  c.FillCircle(x - height * 0.18f, groundY - height * 0.5f, height * 0.2f, col);
  c.FillCircle(x + height * 0.18f, groundY - height * 0.52f, height * 0.22f, col);
  c.FillCircle(x - height * 0.06f, groundY - height * 0.75f, height * 0.14f, Mix(col, {1, 1, 0.8f, 1}, 0.15f));
}

constexpr int kLayerW = 1024, kLayerH = 512;

// ---- forest ----

void ForestFar(const std::string& out) {
  Canvas c(kLayerW, kLayerH);
  Skyline back{250, {{2, 40}, {5, 18}, {11, 7}}, 0.7f};
  FillBelow(c, back, {0.55f, 0.70f, 0.78f, 1});
  Skyline front{300, {{3, 35}, {7, 14}, {13, 5}}, 2.1f};
  FillBelow(c, front, {0.47f, 0.64f, 0.66f, 1});
  Rng rnd{11};
  for (int i = 0; i < 70; ++i) {
    const float x = rnd() * kLayerW, h = 26 + rnd() * 22;
    // The skyline is read at the unshifted x, so all three copies stand at the same height. The 6
    // px sink the trunk's foot into the ridge, which is already painted here.
    Wrapped(c, [&](float dx) { Pine(c, x + dx, front.At(x, kLayerW) + 6, h, {0.40f, 0.57f, 0.58f, 1}); });
  }
  c.Noise(0.04f, 5);
  c.WritePng(out + "/textures/scenery/forest_far.png");
}

void ForestNear(const std::string& out) {
  Canvas c(kLayerW, kLayerH);
  Skyline hills{300, {{2, 45}, {4, 22}, {9, 8}}, 1.3f};
  Rng rnd{23};
  // Trees stand on the hills' crest line, behind the hills' lower part.
  for (int i = 0; i < 46; ++i) {
    const float x = rnd() * kLayerW, h = 60 + rnd() * 55;
    // Every tree takes its values in the same order: place, height, kind, colour. A little under
    // half come out round.
    const bool round = rnd() < 0.45f;
    const Rgba col = Mix({0.20f, 0.42f, 0.20f, 1}, {0.28f, 0.50f, 0.22f, 1}, rnd());
    Wrapped(c, [&](float dx) {
      if (round) RoundTree(c, x + dx, hills.At(x, kLayerW) + 14, h, col);
      else Pine(c, x + dx, hills.At(x, kLayerW) + 14, h * 1.1f, Shade(col, 0.85f));
    });
  }
  // Filled after the trees, so it hides their feet, which were set 14 px below the crest. A 66 px
  // pine has its lowest tier end 8 px above its foot, thus about 6 px below the crest at its
  // centre, and its trunk is hidden.
  FillBelow(c, hills, {0.33f, 0.55f, 0.24f, 1});
  Skyline low{380, {{3, 20}, {8, 8}}, 0.4f};
  FillBelow(c, low, {0.29f, 0.50f, 0.21f, 1});
  c.Noise(0.06f, 6);
  c.WritePng(out + "/textures/scenery/forest_near.png");
}

// ---- canyon ----

// A flat-topped mesa: a dark caprock, steep sides that flare towards the
// foot, a shadowed right flank and faint sandstone bands.
void Mesa(Canvas& c, float x, float top, float width, float bottom, Rgba col) {
  // The sides step out 4 px down to twice the cap height, then run out to `flare` at the foot. The
  // caprock is painted last, over the body, the shaded flank and the bands.
  const float flare = width * 0.18f, cap = 9;
  c.FillPolygon({{x - width / 2, top}, {x + width / 2, top}, {x + width / 2 + 4, top + cap * 2},
                 {x + width / 2 + flare, bottom}, {x - width / 2 - flare, bottom}, {x - width / 2 - 4, top + cap * 2}},
                col);
  c.FillPolygon({{x + width * 0.22f, top}, {x + width / 2, top}, {x + width / 2 + 4, top + cap * 2},
                 {x + width / 2 + flare, bottom}, {x + width * 0.3f, bottom}},
                Shade(col, 0.86f));
  for (int b = 1; b < 5; ++b) {
    const float t = static_cast<float>(b) * 0.17f, y = top + cap + (bottom - top) * t;
    // Approximates the flaring side at the band's height, so a band spans the rock. With width
    // 100, top 250 and bottom 360, band 2 lies at y = 296 and reaches 59.5 px to either side of
    // the middle.
    const float half = width / 2 + 4 + flare * t * 0.9f;
    c.FillRect(x - half, y, half * 2, 2.5f, Shade(col, 0.93f));
  }
  c.FillPolygon({{x - width / 2 - 2, top - 2}, {x + width / 2 + 2, top - 2}, {x + width / 2 + 4, top + cap}, {x - width / 2 - 4, top + cap}},
                Shade(col, 0.72f));
}

// A hoodoo: a slim rock column under a rounded cap.
void Hoodoo(Canvas& c, float x, float top, float bottom, float w, Rgba col) {
  // The column begins at 0.4 w below the top while the cap reaches down to 0.6 w, so the two
  // overlap without a gap.
  c.FillPolygon({{x - w * 0.35f, top + w * 0.4f}, {x + w * 0.35f, top + w * 0.4f}, {x + w * 0.8f, bottom}, {x - w * 0.8f, bottom}}, col);
  // A flat, darker cap stone wider than the column.
  c.FillPolygon({{x - w * 0.75f, top + w * 0.45f}, {x - w * 0.55f, top + w * 0.1f}, {x + w * 0.5f, top},
                 {x + w * 0.7f, top + w * 0.35f}, {x + w * 0.4f, top + w * 0.55f}, {x - w * 0.5f, top + w * 0.6f}},
                Shade(col, 0.7f));
}

void CanyonFar(const std::string& out) {
  Canvas c(kLayerW, kLayerH);
  Rng rnd{31};
  for (int i = 0; i < 8; ++i) {
    // Each mesa keeps to the first 60% of its own 128 px slot, for example 384 to 461 for i = 3.
    // Neighbouring centres are therefore at least 51 px apart, also across the seam.
    const float x = (static_cast<float>(i) + rnd() * 0.6f) * kLayerW / 8, w = 60 + rnd() * 110, top = 230 + rnd() * 50;
    Wrapped(c, [&](float dx) { Mesa(c, x + dx, top, w, 360, {0.80f, 0.62f, 0.62f, 1}); });
  }
  // The floor lies at 335 plus or minus 12, so at 347 at the lowest. That is above the mesas' foot
  // at 360, so their flat bottom edges stay hidden; keep this margin when changing either.
  Skyline floor{335, {{2, 8}, {6, 4}}, 0.3f};
  FillBelow(c, floor, {0.84f, 0.66f, 0.58f, 1});
  c.Noise(0.03f, 7);
  c.WritePng(out + "/textures/scenery/canyon_far.png");
}

void CanyonNear(const std::string& out) {
  Canvas c(kLayerW, kLayerH);
  Rng rnd{37};
  for (int i = 0; i < 4; ++i) {
    // One mesa per 256 px slot, with centres at least 128 px apart, so the larger rocks do not
    // bunch up.
    const float x = (static_cast<float>(i) + 0.2f + rnd() * 0.5f) * kLayerW / 4, w = 110 + rnd() * 110, top = 250 + rnd() * 60;
    Wrapped(c, [&](float dx) { Mesa(c, x + dx, top, w, 430, {0.78f, 0.44f, 0.27f, 1}); });
  }
  for (int i = 0; i < 6; ++i) {
    const float x = rnd() * kLayerW, top = 330 + rnd() * 40, w = 14 + rnd() * 8;
    Wrapped(c, [&](float dx) { Hoodoo(c, x + dx, top, 420, w, {0.72f, 0.40f, 0.25f, 1}); });
  }
  // At its lowest this floor is at 402, which still covers the mesas' foot at 430 and the hoodoos'
  // at 420.
  Skyline floor{385, {{3, 12}, {7, 5}}, 1.7f};
  FillBelow(c, floor, {0.88f, 0.68f, 0.46f, 1});
  // Cactus silhouettes on the sand.
  for (int i = 0; i < 10; ++i) {
    const float x = rnd() * kLayerW, h = 24 + rnd() * 18;
    Wrapped(c, [&](float dx) {
      // The foot is at most at y = 412, while the nearer sand drawn afterwards never rises above
      // 424, so it does not cover a cactus.
      const float base = floor.At(x, kLayerW) + 10, cx = x + dx;
      const Rgba g{0.50f, 0.52f, 0.30f, 1};
      c.FillRect(cx - 3, base - h, 6, h, g);
      c.FillCircle(cx, base - h, 3, g);
      // Each arm is an upright piece and a crossbar that overlaps its lower end and reaches into
      // the stem.
      c.FillRect(cx - 11, base - h * 0.6f, 4, h * 0.3f, g);
      c.FillRect(cx - 11, base - h * 0.34f, 10, 4, g);
      c.FillRect(cx + 7, base - h * 0.75f, 4, h * 0.35f, g);
      c.FillRect(cx + 1, base - h * 0.44f, 10, 4, g);
    });
  }
  Skyline low{440, {{2, 10}, {5, 6}}, 0.9f};
  FillBelow(c, low, {0.82f, 0.60f, 0.40f, 1});
  c.Noise(0.05f, 8);
  c.WritePng(out + "/textures/scenery/canyon_near.png");
}

// ---- glacier ----

void Peak(Canvas& c, float x, float top, float width, float bottom, Rgba rock, Rgba snow) {
  c.FillPolygon({{x, top}, {x + width / 2, bottom}, {x - width / 2, bottom}}, rock);
  c.FillPolygon({{x, top}, {x + width / 2, bottom}, {x + width * 0.05f, bottom}}, Shade(rock, 0.85f));
  // The snow line is 38% of the way down, and the half width there is 38% of that at the foot, so
  // the snow's corners sit on the slopes. With top 120, bottom 380 and width 200 they are at y =
  // 218.8, 38 px to either side. Change both factors together.
  const float sy = top + (bottom - top) * 0.38f;
  const float sx = width / 2 * 0.38f;
  c.FillPolygon({{x, top}, {x + sx, sy}, {x + sx * 0.45f, sy - 10}, {x, sy + 6}, {x - sx * 0.5f, sy - 8}, {x - sx, sy}}, snow);
}

void GlacierFar(const std::string& out) {
  Canvas c(kLayerW, kLayerH);
  Rng rnd{41};
  for (int i = 0; i < 10; ++i) {
    // Centres are at most 174 px apart and a peak is at least 180 px wide at the foot, so the
    // range has no gaps. Later peaks overlap earlier ones.
    const float x = (static_cast<float>(i) + rnd() * 0.7f) * kLayerW / 10, w = 180 + rnd() * 140, top = 120 + rnd() * 90;
    Wrapped(c, [&](float dx) { Peak(c, x + dx, top, w, 380, {0.56f, 0.63f, 0.76f, 1}, {0.93f, 0.96f, 1.0f, 1}); });
  }
  Skyline floor{350, {{2, 12}, {5, 6}}, 0.5f};
  FillBelow(c, floor, {0.80f, 0.86f, 0.94f, 1});
  c.Noise(0.03f, 9);
  c.WritePng(out + "/textures/scenery/glacier_far.png");
}

void GlacierNear(const std::string& out) {
  Canvas c(kLayerW, kLayerH);
  Rng rnd{43};
  Skyline slopes{320, {{2, 50}, {5, 20}, {12, 6}}, 2.4f};
  for (int i = 0; i < 40; ++i) {
    const float x = rnd() * kLayerW, h = 50 + rnd() * 45;
    Wrapped(c, [&](float dx) {
      Pine(c, x + dx, slopes.At(x, kLayerW) + 12, h, {0.18f, 0.34f, 0.32f, 1}, {0.95f, 0.97f, 1, 1});
    });
  }
  // Painted over the trees, whose feet are 12 px below the crest, so they seem to grow from behind
  // the slope.
  FillBelow(c, slopes, {0.90f, 0.94f, 0.99f, 1});
  Skyline low{400, {{3, 18}, {7, 7}}, 1.1f};
  FillBelow(c, low, {0.84f, 0.90f, 0.97f, 1});
  c.Noise(0.03f, 10);
  c.WritePng(out + "/textures/scenery/glacier_near.png");
}

// ---- props (100 px per unit; the pivot sits at the bottom centre) ----

void PropTree(const std::string& out) {
  Canvas c(260, 380);
  RoundTree(c, 130, 378, 370, {0.25f, 0.50f, 0.20f, 1});
  c.Noise(0.05f, 12);
  c.WritePng(out + "/textures/props/tree.png");
  Canvas p(200, 400);
  Pine(p, 100, 398, 395, {0.16f, 0.38f, 0.22f, 1});
  p.Noise(0.05f, 13);
  p.WritePng(out + "/textures/props/pine.png");
  Canvas s(200, 400);
  Pine(s, 100, 398, 395, {0.15f, 0.33f, 0.30f, 1}, {0.96f, 0.98f, 1, 1});
  s.Noise(0.04f, 14);
  s.WritePng(out + "/textures/props/snowy_pine.png");
}

void PropBushAndRocks(const std::string& out) {
  {
    Canvas c(180, 90);
    const Rgba g{0.27f, 0.52f, 0.22f, 1};
    for (auto [x, y, r] : std::vector<std::tuple<float, float, float>>{{50, 60, 32}, {90, 48, 42}, {132, 60, 34}})
      c.FillCircle(x, y, r, g);
    // Fills the notches between the circles and gives the bush a flat base on the picture's bottom
    // edge.
    c.FillRect(20, 60, 140, 30, g);
    c.FillCircle(80, 36, 14, Mix(g, {1, 1, 0.8f, 1}, 0.2f));
    c.Noise(0.06f, 15);
    c.WritePng(out + "/textures/props/bush.png");
  }
  // One outline serves three pictures that differ in colour and grain. `name` becomes the file
  // name.
  auto rock = [&](const char* name, Rgba col, uint32_t seed) {
    Canvas c(160, 100);
    c.FillPolygon({{8, 100}, {20, 40}, {60, 12}, {110, 18}, {146, 50}, {154, 100}}, col);
    c.FillPolygon({{110, 18}, {146, 50}, {154, 100}, {100, 100}}, Shade(col, 0.8f));
    c.FillPolygon({{20, 40}, {60, 12}, {80, 30}, {40, 52}}, Mix(col, {1, 1, 1, 1}, 0.25f));
    c.Noise(0.1f, seed);
    c.WritePng(out + "/textures/props/" + name + ".png");
  };
  rock("rock", {0.52f, 0.52f, 0.50f, 1}, 16);
  rock("boulder", {0.70f, 0.42f, 0.28f, 1}, 17);
  rock("ice_rock", {0.70f, 0.86f, 0.96f, 0.95f}, 18);
}

void PropCactus(const std::string& out) {
  Canvas c(160, 260);
  const Rgba g{0.30f, 0.55f, 0.30f, 1}, d = Shade(g, 0.8f);
  // The column starts half a width below `top` and a circle of that radius closes it, so the dome
  // just touches `top`. The trunk's column runs from 32 to 260 with its circle centred at y = 32.
  auto stem = [&](float x, float top, float bottom, float w) {
    c.FillRect(x - w / 2, top + w / 2, w, bottom - top - w / 2, g);
    c.FillCircle(x, top + w / 2, w / 2, g);
    c.FillRect(x + w * 0.15f, top + w / 2, w * 0.12f, bottom - top - w / 2, d);
  };
  stem(80, 10, 260, 44);
  stem(32, 70, 150, 28);
  c.FillRect(32, 130, 50, 22, g);
  stem(128, 50, 130, 28);
  c.FillRect(80, 112, 50, 20, g);
  c.Noise(0.06f, 19);
  c.WritePng(out + "/textures/props/cactus.png");
}

void PropSnowman(const std::string& out) {
  Canvas c(140, 220);
  const Rgba snow{0.96f, 0.98f, 1, 1}, shade{0.80f, 0.87f, 0.95f, 1};
  c.FillCircle(70, 170, 50, shade);
  // Each snow disc is slightly smaller than its shade disc and moved up and left, leaving a shaded
  // crescent at the lower right.
  c.FillCircle(66, 166, 48, snow);
  c.FillCircle(70, 92, 36, shade);
  c.FillCircle(67, 89, 34, snow);
  c.FillCircle(70, 40, 26, shade);
  c.FillCircle(68, 38, 24, snow);
  c.FillCircle(61, 34, 3.5f, {0.1f, 0.1f, 0.1f, 1});
  c.FillCircle(76, 34, 3.5f, {0.1f, 0.1f, 0.1f, 1});
  c.FillPolygon({{68, 42}, {98, 46}, {68, 48}}, {0.95f, 0.5f, 0.1f, 1});
  for (float y : {80.0f, 95.0f, 110.0f}) c.FillCircle(68, y, 4, {0.15f, 0.15f, 0.15f, 1});
  c.FillRect(42, 10, 52, 8, {0.15f, 0.15f, 0.18f, 1});
  c.FillRect(50, 0, 36, 14, {0.15f, 0.15f, 0.18f, 1});
  // Drawn after both balls, since it covers the joint between head and body.
  c.FillRect(40, 58, 60, 8, {0.8f, 0.15f, 0.15f, 1});
  c.WritePng(out + "/textures/props/snowman.png");
}

// The windmill's tower (its hub 3.1 units up) and its sails (4 x 4 units
// around the hub), which a spinning component turns.
void PropWindmill(const std::string& out) {
  {
    Canvas c(180, 340);
    // At 100 px per unit the hub, 3.1 units above the bottom, is at y = 30, level with the top of
    // the walls.
    c.FillPolygon({{60, 30}, {120, 30}, {160, 340}, {20, 340}}, {0.86f, 0.80f, 0.70f, 1});
    c.FillPolygon({{100, 30}, {120, 30}, {160, 340}, {125, 340}}, {0.74f, 0.68f, 0.58f, 1});
    c.FillPolygon({{50, 34}, {90, 0}, {130, 34}}, {0.62f, 0.26f, 0.20f, 1});
    c.FillRect(74, 270, 32, 70, {0.42f, 0.28f, 0.18f, 1});
    c.FillRect(80, 140, 20, 26, {0.30f, 0.40f, 0.55f, 1});
    c.Noise(0.05f, 20);
    c.WritePng(out + "/textures/props/windmill_tower.png");
  }
  {
    Canvas c(400, 400);
    for (int i = 0; i < 4; ++i) {
      const float a = kPi / 2 * static_cast<float>(i) + 0.2f;
      const float cx = std::cos(a), sy = std::sin(a), nx = -sy, ny = cx;
      // Turns a distance along the blade and one across it into pixels around the centre; the
      // subtraction flips y, which points down in the picture. With the first blade's angle of
      // 0.2, P(195, 0) lands near (391, 161).
      auto P = [&](float along, float side) { return std::pair<float, float>{200 + cx * along + nx * side, 200 - (sy * along + ny * side)}; };
      c.FillPolygon({P(10, -5), P(195, -5), P(195, 5), P(10, 5)}, {0.40f, 0.28f, 0.18f, 1});
      // The cloth lies on one side of the beam only. Its far corner is 195.5 px from the centre,
      // inside the 200 px half width, so no blade is cut off at any angle.
      c.FillPolygon({P(40, 6), P(190, 6), P(190, 46), P(40, 40)}, {0.95f, 0.93f, 0.86f, 0.95f});
      for (float along = 60; along < 190; along += 30) c.FillPolygon({P(along, 6), P(along + 3, 6), P(along + 3, 44), P(along, 44)}, {0.55f, 0.40f, 0.28f, 1});
    }
    // Drawn last to cover the beams' inner ends, which start 10 px from the centre.
    c.FillCircle(200, 200, 16, {0.30f, 0.22f, 0.16f, 1});
    c.WritePng(out + "/textures/props/windmill_sails.png");
  }
}

void PropCrateAndSign(const std::string& out) {
  {
    Canvas c(80, 80);
    c.FillRect(0, 0, 80, 80, {0.45f, 0.30f, 0.16f, 1});
    c.FillRect(5, 5, 70, 70, {0.70f, 0.50f, 0.28f, 1});
    for (float y : {24.0f, 46.0f}) c.FillRect(5, y, 70, 3, {0.50f, 0.34f, 0.18f, 1});
    c.FillPolygon({{5, 10}, {12, 5}, {75, 70}, {68, 75}}, {0.55f, 0.38f, 0.20f, 1});
    c.Noise(0.1f, 21);
    c.WritePng(out + "/textures/props/crate.png");
  }
  {
    // A board on two posts (2.4 x 1.6 units); the text mesh writes the metres on it.
    Canvas c(240, 160);
    c.FillRect(30, 60, 14, 100, {0.40f, 0.27f, 0.15f, 1});
    c.FillRect(196, 60, 14, 100, {0.40f, 0.27f, 0.15f, 1});
    // The board covers the tops of the posts, which begin at y = 60 behind it.
    c.FillRect(4, 4, 232, 84, {0.30f, 0.20f, 0.11f, 1});
    c.FillRect(10, 10, 220, 72, {0.94f, 0.86f, 0.55f, 1});
    c.FillPolygon({{200, 30}, {222, 46}, {200, 62}}, {0.75f, 0.20f, 0.12f, 1});
    c.Noise(0.05f, 22);
    c.WritePng(out + "/textures/props/sign.png");
  }
}

void Particles(const std::string& out) {
  {
    Canvas c(32, 32);
    c.FillPolygon({{16, 2}, {26, 12}, {24, 24}, {16, 30}, {8, 24}, {6, 12}}, {0.85f, 0.52f, 0.16f, 1});
    c.FillPolygon({{15.5f, 4}, {16.5f, 4}, {16.5f, 30}, {15.5f, 30}}, {0.55f, 0.30f, 0.10f, 1});
    c.WritePng(out + "/textures/scenery/leaf.png");
  }
  {
    Canvas c(32, 32);
    c.FillCircle(16, 16, 12, {1, 1, 1, 0.35f});
    c.FillCircle(16, 16, 8, {1, 1, 1, 0.9f});
    c.WritePng(out + "/textures/scenery/snowflake.png");
  }
  {
    // The blob shadow: dark in the middle, fading to nothing well inside the
    // edge (the projector clamps its texture; the rim must stay white).
    const int S = 128;
    Canvas c(S, S, {1, 1, 1, 1});
    for (int r = 0; r < 24; ++r) {
      const float t = static_cast<float>(r) / 24;
      // The radius shrinks from 53.8 to 2.2 px, so the middle lies under all 24 faint discs and
      // the rim under just one. The largest disc leaves about 10 px of white on every side.
      c.FillCircle(S / 2.0f, S / 2.0f, S * 0.42f * (1 - t), {0.25f, 0.25f, 0.25f, 0.09f});
    }
    c.WritePng(out + "/textures/scenery/blob_shadow.png");
  }
  {
    // A shard of lamp glass.
    Canvas c(16, 16);
    c.FillPolygon({{2, 14}, {8, 1}, {14, 10}}, {1.0f, 0.97f, 0.75f, 0.9f});
    c.WritePng(out + "/textures/scenery/glass.png");
  }
}

void GenerateSceneryArt(const std::string& out) {
  ForestFar(out);
  ForestNear(out);
  CanyonFar(out);
  CanyonNear(out);
  GlacierFar(out);
  GlacierNear(out);
  PropTree(out);
  PropBushAndRocks(out);
  PropCactus(out);
  PropSnowman(out);
  PropWindmill(out);
  PropCrateAndSign(out);
  Particles(out);
}

}  // namespace
}  // namespace assetgen

// This stands outside the unnamed namespace but in the same source file, where the function's name
// can still be reached.
ASSETGEN_REGISTER(scenery_art, assetgen::GenerateSceneryArt);
