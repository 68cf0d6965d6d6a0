// Pictures of the leaderboard views: the country flags by ISO 3166 code
// (textures/flags/<CODE>.png, 96 x 64, simplified to shapes that stay
// readable at the size of a tab), the neutral flag shown with a code that
// has no picture, the default avatar and the loading spinner.

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

// Paints small flat pictures out of filled shapes and writes them as PNG files. A table pairs each
// country code with a drawing function, and the generator runs each one on a fresh canvas, adds
// the common edge and names the file after the code. The flag functions share a few helpers for
// stripes, stars, slanted bars and crosses, which work in pixels with y growing downward. Later
// shapes cover earlier ones, so the order of calls within a picture is part of its design. The
// neutral flag, avatar and spinner are drawn directly by the generator after the table is done.
constexpr int kW = 96, kH = 64;
constexpr float kPi = 3.14159265f;

// Takes the colour as 0xRRGGBB and returns it fully opaque: 0xffcc00 becomes 1.0, 0.8, 0.0.
Rgba Hex(uint32_t rgb) {
  return {static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
          static_cast<float>(rgb & 0xff) / 255.0f, 1};
}

const Rgba kWhite = Hex(0xffffff);
const Rgba kRed = Hex(0xd52b1e);
const Rgba kBlue = Hex(0x0a3a8c);
const Rgba kYellow = Hex(0xffcc00);
const Rgba kGreen = Hex(0x009246);
const Rgba kBlack = Hex(0x111111);

// The first value of each band is a share, not a size: shares 2, 1, 1 on the 64 px height give 32,
// 16 and 16 px. An empty list draws nothing, but a list whose shares add up to zero would divide
// by zero.
void Horizontal(Canvas& c, const std::vector<std::pair<float, Rgba>>& bands) {
  float total = 0;
  for (auto& b : bands) total += b.first;
  float y = 0;
  for (auto& [share, color] : bands) {
    const float h = kH * share / total;
    // The extra half pixel closes the seam where a band ends between two pixels, as with thirteen
    // stripes of about 4.9 px. The next band paints over it, and y advances by the exact height so
    // the overlap doesn't add up.
    c.FillRect(0, y, kW, h + 0.5f, color);
    y += h;
  }
}

// The same share rule as Horizontal, applied to columns from the left: 1, 2, 1 gives 24, 48 and 24
// px.
void Vertical(Canvas& c, const std::vector<std::pair<float, Rgba>>& bands) {
  float total = 0;
  for (auto& b : bands) total += b.first;
  float x = 0;
  for (auto& [share, color] : bands) {
    const float w = kW * share / total;
    c.FillRect(x, 0, w + 0.5f, kH, color);
    x += w;
  }
}

// Returns the ten corners of a five-pointed star, outer and inner in turn, for the caller to fill.
// With rotation 0 the first point is straight up; rotation is in radians, and positive values turn
// it clockwise on screen. The 0.382 ratio keeps the edges of opposite points in line, as in a
// regular pentagram.
std::vector<std::pair<float, float>> Star(float cx, float cy, float outer, float rotation = 0) {
  std::vector<std::pair<float, float>> p;
  const float inner = outer * 0.382f;
  for (int i = 0; i < 10; ++i) {
    const float a = -kPi / 2 + rotation + static_cast<float>(i) * kPi / 5;
    const float r = i % 2 == 0 ? outer : inner;
    p.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return p;
}

// A band from (x0, y0) to (x1, y1) of the given width.
void Bar(Canvas& c, float x0, float y0, float x1, float y1, float width, Rgba color) {
  const float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
  // Half the width along the normal to the line; adding and subtracting it at both ends gives the
  // four corners. A line from (0, 0) to (10, 0) with width 4 covers y -2 to 2. The two ends must
  // differ, since len is a divisor.
  const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
  c.FillPolygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, color);
}

// A Nordic cross, its upright a third of the way in.
void NordicCross(Canvas& c, Rgba field, Rgba outer, float outerW, std::optional<Rgba> inner = std::nullopt,
                 float innerW = 0) {
  c.FillRect(0, 0, kW, kH, field);
  const float x = kW * 0.36f;
  c.FillRect(x - outerW / 2, 0, outerW, kH, outer);
  c.FillRect(0, kH / 2 - outerW / 2, kW, outerW, outer);
  // The inner cross lies on the same centre lines as the outer one and must follow it. Widths 16
  // and 8 leave 4 px of the outer colour on each side.
  if (inner) {
    c.FillRect(x - innerW / 2, 0, innerW, kH, *inner);
    c.FillRect(0, kH / 2 - innerW / 2, kW, innerW, *inner);
  }
}

// The union flag over a rectangle of `w` x `h` at the top left.
void UnionFlag(Canvas& c, float w, float h) {
  const Rgba navy = Hex(0x012169), red = Hex(0xc8102e);
  // Back to front: field, white diagonals, red diagonals, white upright cross, red upright cross.
  // Stroke widths are all fractions of h, so the same code serves the full flag and the
  // quarter-size one in a corner.
  c.FillRect(0, 0, w, h, navy);
  Bar(c, 0, 0, w, h, h * 0.2f, kWhite);
  Bar(c, 0, h, w, 0, h * 0.2f, kWhite);
  Bar(c, 0, 0, w, h, h * 0.07f, red);
  Bar(c, 0, h, w, 0, h * 0.07f, red);
  c.FillRect(w / 2 - h * 0.17f, 0, h * 0.34f, h, kWhite);
  c.FillRect(0, h / 2 - h * 0.17f, w, h * 0.34f, kWhite);
  c.FillRect(w / 2 - h * 0.1f, 0, h * 0.2f, h, red);
  c.FillRect(0, h / 2 - h * 0.1f, w, h * 0.2f, red);
}

using Draw = std::function<void(Canvas&)>;

// Built once, on the first call, and handed out by reference afterwards. Each function starts by
// covering the whole canvas, then adds its details. The code becomes the file name, so a repeated
// code would write to the same path twice.
const std::vector<std::pair<std::string, Draw>>& Flags() {
  static const std::vector<std::pair<std::string, Draw>> flags = {
      {"AR", [](Canvas& c) {
         Horizontal(c, {{1, Hex(0x74acdf)}, {1, kWhite}, {1, Hex(0x74acdf)}});
         c.FillCircle(kW / 2, kH / 2, 6.5f, Hex(0xf6b40e));
       }},
      {"AT", [](Canvas& c) { Horizontal(c, {{1, Hex(0xed2939)}, {1, kWhite}, {1, Hex(0xed2939)}}); }},
      {"AU", [](Canvas& c) {
         c.FillRect(0, 0, kW, kH, Hex(0x012169));
         UnionFlag(c, kW / 2, kH / 2);
         c.FillPolygon(Star(kW * 0.25f, kH * 0.75f, 8), kWhite);
         // x and y are fractions of the canvas, r is in pixels. The first element spells out the
         // tuple type and the braced ones after it take the same type.
         for (auto [x, y, r] : {std::tuple{0.75f, 0.22f, 4.f}, {0.62f, 0.48f, 4.f}, {0.88f, 0.42f, 4.f},
                                {0.75f, 0.82f, 4.5f}, {0.82f, 0.58f, 2.5f}})
           c.FillPolygon(Star(kW * x, kH * y, r), kWhite);
       }},
      {"BE", [](Canvas& c) { Vertical(c, {{1, kBlack}, {1, Hex(0xfdda24)}, {1, Hex(0xef3340)}}); }},
      {"BR", [](Canvas& c) {
         c.FillRect(0, 0, kW, kH, Hex(0x009c3b));
         c.FillPolygon({{kW / 2, 6}, {kW - 8, kH / 2}, {kW / 2, kH - 6}, {8, kH / 2}}, Hex(0xffdf00));
         c.FillCircle(kW / 2, kH / 2, 15, Hex(0x002776));
         // The band drops 6 px from left to right across the full 30 px diameter of the disc.
         Bar(c, kW / 2 - 15, kH / 2 - 2, kW / 2 + 15, kH / 2 + 4, 3, kWhite);
       }},
      {"CA", [](Canvas& c) {
         Vertical(c, {{1, kRed}, {2, kWhite}, {1, kRed}});
         // The leaf, simplified: a broad star on a short stem.
         c.FillPolygon(Star(kW / 2, kH / 2 - 2, 17, 0), kRed);
         c.FillRect(kW / 2 - 1.5f, kH / 2 + 6, 3, 12, kRed);
       }},
      {"CH", [](Canvas& c) {
         c.FillRect(0, 0, kW, kH, Hex(0xda291c));
         c.FillRect(kW / 2 - 6, kH / 2 - 20, 12, 40, kWhite);
         c.FillRect(kW / 2 - 20, kH / 2 - 6, 40, 12, kWhite);
       }},
      {"CL", [](Canvas& c) {
         Horizontal(c, {{1, kWhite}, {1, Hex(0xd52b1e)}});
         // The square's side is half the height, which is exactly the depth of the white band.
         c.FillRect(0, 0, kH / 2, kH / 2, Hex(0x0039a6));
         c.FillPolygon(Star(kH / 4, kH / 4, 9), kWhite);
       }},
      {"CN", [](Canvas& c) {
         c.FillRect(0, 0, kW, kH, Hex(0xee1c25));
         c.FillPolygon(Star(17, 17, 10), Hex(0xffff00));
         // The third value is the tilt passed to Star, which turns each small star differently.
         for (auto [x, y, a] : {std::tuple{32.f, 7.f, 0.6f}, {38.f, 13.f, 0.3f}, {38.f, 22.f, 0.0f}, {32.f, 28.f, -0.3f}})
           c.FillPolygon(Star(x, y, 3.5f, a), Hex(0xffff00));
       }},
      {"CO", [](Canvas& c) { Horizontal(c, {{2, Hex(0xfcd116)}, {1, Hex(0x003893)}, {1, Hex(0xce1126)}}); }},
      {"CZ", [](Canvas& c) {
         Horizontal(c, {{1, kWhite}, {1, Hex(0xd7141a)}});
         c.FillPolygon({{0, 0}, {kW / 2, kH / 2}, {0, kH}}, Hex(0x11457e));
       }},
      {"DE", [](Canvas& c) { Horizontal(c, {{1, kBlack}, {1, Hex(0xdd0000)}, {1, Hex(0xffce00)}}); }},
      {"DK", [](Canvas& c) { NordicCross(c, Hex(0xc8102e), kWhite, 9); }},
      {"ES", [](Canvas& c) { Horizontal(c, {{1, Hex(0xaa151b)}, {2, Hex(0xf1bf00)}, {1, Hex(0xaa151b)}}); }},
      {"FI", [](Canvas& c) { NordicCross(c, kWhite, Hex(0x003580), 14); }},
      {"FR", [](Canvas& c) { Vertical(c, {{1, Hex(0x0055a4)}, {1, kWhite}, {1, Hex(0xef4135)}}); }},
      {"GB", [](Canvas& c) { UnionFlag(c, kW, kH); }},
      {"GR", [](Canvas& c) {
         const Rgba blue = Hex(0x0d5eaf);
         std::vector<std::pair<float, Rgba>> stripes;
         for (int i = 0; i < 9; ++i) stripes.emplace_back(1.0f, i % 2 == 0 ? blue : kWhite);
         Horizontal(c, stripes);
         // Five of the nine stripes, about 35.6 px, so the square ends on a stripe boundary. The
         // cross arms are s / 5 wide, which is again one stripe. The float divisor avoids integer
         // division.
         const float s = kH * 5 / 9.0f;
         c.FillRect(0, 0, s, s, blue);
         c.FillRect(s / 2 - s / 10, 0, s / 5, s, kWhite);
         c.FillRect(0, s / 2 - s / 10, s, s / 5, kWhite);
       }},
      {"HK", [](Canvas& c) {
         c.FillRect(0, 0, kW, kH, Hex(0xde2910));
         for (int i = 0; i < 5; ++i) {
           const float a = -kPi / 2 + static_cast<float>(i) * 2 * kPi / 5;
           // Circles of radius 7 set 8 px from the centre overlap their neighbours but leave a
           // tiny gap in the middle, which the red dot then covers.
           c.FillCircle(kW / 2 + 8 * std::cos(a), kH / 2 + 8 * std::sin(a), 7, kWhite);
         }
         c.FillCircle(kW / 2, kH / 2, 3, Hex(0xde2910));
       }},
      {"IE", [](Canvas& c) { Vertical(c, {{1, Hex(0x169b62)}, {1, kWhite}, {1, Hex(0xff883e)}}); }},
      {"IN", [](Canvas& c) {
         Horizontal(c, {{1, Hex(0xff9933)}, {1, kWhite}, {1, Hex(0x138808)}});
         c.FillCircle(kW / 2, kH / 2, 9, Hex(0x000080));
         c.FillCircle(kW / 2, kH / 2, 7.5f, kWhite);
         for (int i = 0; i < 12; ++i) {
           // Each bar is a full diameter, so twelve of them 15 degrees apart make 24 spokes. The
           // hub is drawn afterwards, over their crossing.
           const float a = static_cast<float>(i) * kPi / 12;
           Bar(c, kW / 2 - 7.5f * std::cos(a), kH / 2 - 7.5f * std::sin(a), kW / 2 + 7.5f * std::cos(a),
               kH / 2 + 7.5f * std::sin(a), 0.9f, Hex(0x000080));
         }
         c.FillCircle(kW / 2, kH / 2, 1.8f, Hex(0x000080));
       }},
      {"IT", [](Canvas& c) { Vertical(c, {{1, kGreen}, {1, kWhite}, {1, Hex(0xce2b37)}}); }},
      {"JP", [](Canvas& c) {
         c.FillRect(0, 0, kW, kH, kWhite);
         c.FillCircle(kW / 2, kH / 2, kH * 0.3f, Hex(0xbc002d));
       }},
      {"KR", [](Canvas& c) {
         c.FillRect(0, 0, kW, kH, kWhite);
         c.FillCircle(kW / 2, kH / 2, 16, Hex(0x003478));
         // The upper half red, with the two small circles of the swirl.
         std::vector<std::pair<float, float>> top;
         for (int i = 0; i <= 32; ++i) {
           // Angles from pi to 2 pi have a negative sine, which is the upper half on screen; the
           // polygon closes along the diameter.
           const float a = kPi + static_cast<float>(i) * kPi / 32;
           top.emplace_back(kW / 2 + 16 * std::cos(a), kH / 2 + 16 * std::sin(a));
         }
         c.FillPolygon(top, Hex(0xcd2e3a));
         // The red circle reaches down into the blue half and the blue one up into the red half,
         // bending the straight border into an S. Both must follow the half disc.
         c.FillCircle(kW / 2 - 8, kH / 2, 8, Hex(0xcd2e3a));
         c.FillCircle(kW / 2 + 8, kH / 2, 8, Hex(0x003478));
         for (auto [x, y, a] : {std::tuple{16.f, 14.f, 0.98f}, {80.f, 50.f, 0.98f}, {80.f, 14.f, -0.98f},
                                {16.f, 50.f, -0.98f}})
           for (int k = -1; k <= 1; ++k) {
             // The three bars are stacked 4 px apart along angle a, while each bar runs 14 px at
             // right angles to it. At 2.4 px wide they leave gaps of 1.6 px.
             const float ox = std::cos(a) * 4.0f * static_cast<float>(k), oy = std::sin(a) * 4.0f * static_cast<float>(k);
             Bar(c, x + ox - std::sin(a) * 7, y + oy + std::cos(a) * 7, x + ox + std::sin(a) * 7,
                 y + oy - std::cos(a) * 7, 2.4f, kBlack);
           }
       }},
      {"MX", [](Canvas& c) {
         Vertical(c, {{1, Hex(0x006847)}, {1, kWhite}, {1, Hex(0xce1126)}});
         c.FillCircle(kW / 2, kH / 2, 7, Hex(0x8c5a2b));
         c.FillCircle(kW / 2, kH / 2 + 2, 4, Hex(0x5b8c32));
       }},
      {"NL", [](Canvas& c) { Horizontal(c, {{1, Hex(0xae1c28)}, {1, kWhite}, {1, Hex(0x21468b)}}); }},
      {"NO", [](Canvas& c) { NordicCross(c, Hex(0xba0c2f), kWhite, 16, Hex(0x00205b), 8); }},
      {"NZ", [](Canvas& c) {
         c.FillRect(0, 0, kW, kH, Hex(0x012169));
         UnionFlag(c, kW / 2, kH / 2);
         for (auto [x, y] : {std::pair{0.75f, 0.22f}, {0.65f, 0.5f}, {0.86f, 0.45f}, {0.75f, 0.82f}}) {
           c.FillPolygon(Star(kW * x, kH * y, 5), kWhite);
           // A smaller red star over the white one leaves a white rim.
           c.FillPolygon(Star(kW * x, kH * y, 3.5f), Hex(0xc8102e));
         }
       }},
      {"PL", [](Canvas& c) { Horizontal(c, {{1, kWhite}, {1, Hex(0xdc143c)}}); }},
      {"PT", [](Canvas& c) {
         Vertical(c, {{2, Hex(0x046a38)}, {3, Hex(0xda291c)}});
         // Shares 2 and 3 put the colour border at 38.4 px, the same as kW * 0.4, so the emblem
         // sits centred on the seam.
         c.FillCircle(kW * 0.4f, kH / 2, 12, Hex(0xffe900));
         c.FillCircle(kW * 0.4f, kH / 2, 8, Hex(0xda291c));
         c.FillRect(kW * 0.4f - 4.5f, kH / 2 - 5, 9, 10, kWhite);
       }},
      {"RU", [](Canvas& c) { Horizontal(c, {{1, kWhite}, {1, Hex(0x0039a6)}, {1, Hex(0xd52b1e)}}); }},
      {"SE", [](Canvas& c) { NordicCross(c, Hex(0x006aa7), Hex(0xfecc00), 11); }},
      {"TR", [](Canvas& c) {
         const Rgba red = Hex(0xe30a17);
         c.FillRect(0, 0, kW, kH, red);
         c.FillCircle(36, kH / 2, 16, kWhite);
         // The red disc cuts the crescent out of the white one. It reaches x 52.8 against 52 for
         // the white, so the crescent is open on the right, while 7.2 px of white remain on the
         // left.
         c.FillCircle(40, kH / 2, 12.8f, red);
         c.FillPolygon(Star(58, kH / 2, 8, -kPi / 2 + kPi / 5 * 0.5f), kWhite);
       }},
      {"TW", [](Canvas& c) {
         c.FillRect(0, 0, kW, kH, Hex(0xfe0000));
         c.FillRect(0, 0, kW / 2, kH / 2, Hex(0x000095));
         for (int i = 0; i < 12; ++i) {
           const float a = static_cast<float>(i) * kPi / 6;
           c.FillPolygon({{kW / 4 + 5 * std::cos(a - 0.25f), kH / 4 + 5 * std::sin(a - 0.25f)},
                          {kW / 4 + 12 * std::cos(a), kH / 4 + 12 * std::sin(a)},
                          {kW / 4 + 5 * std::cos(a + 0.25f), kH / 4 + 5 * std::sin(a + 0.25f)}},
                         kWhite);
         }
         // The blue disc hides the bases of the rays, and the slightly smaller white one leaves a
         // 1 px blue ring between sun and rays.
         c.FillCircle(kW / 4, kH / 4, 6, Hex(0x000095));
         c.FillCircle(kW / 4, kH / 4, 5, kWhite);
       }},
      {"UA", [](Canvas& c) { Horizontal(c, {{1, Hex(0x0057b7)}, {1, Hex(0xffd700)}}); }},
      {"US", [](Canvas& c) {
         const Rgba red = Hex(0xb22234), navy = Hex(0x3c3b6e);
         std::vector<std::pair<float, Rgba>> stripes;
         for (int i = 0; i < 13; ++i) stripes.emplace_back(1.0f, i % 2 == 0 ? red : kWhite);
         Horizontal(c, stripes);
         // Seven of the thirteen stripes, about 34.5 px, so the blue field ends on a stripe
         // boundary.
         const float cw = kW * 0.4f, ch = kH * 7 / 13.0f;
         c.FillRect(0, 0, cw, ch, navy);
         for (int r = 0; r < 5; ++r)
           for (int k = 0; k < (r % 2 == 0 ? 6 : 5); ++k) {
             // Columns are counted in twelfths of the field: rows of six use 1, 3, 5 up to 11,
             // rows of five use 2, 4 up to 10, which staggers them. Five rows give 28 dots, few
             // enough to stay distinct at this size.
             const float x = cw / 12 * (2 * k + 1 + (r % 2 == 0 ? 0 : 1));
             const float y = ch / 10 * (2 * r + 1);
             c.FillCircle(x, y, 1.3f, kWhite);
           }
       }},
      {"ZA", [](Canvas& c) {
         Horizontal(c, {{1, Hex(0xe03c31)}, {1, Hex(0x001489)}});
         c.FillPolygon({{0, 0}, {kW * 0.4f, kH / 2}, {0, kH}}, kWhite);
         // All the white arms come before the green ones: 14 px under 9 px leaves a 2.5 px white
         // border on each side. Drawing one arm completely before the next would run white across
         // the green where they join.
         Bar(c, 0, 0, kW * 0.42f, kH / 2, 14, kWhite);
         Bar(c, 0, kH, kW * 0.42f, kH / 2, 14, kWhite);
         c.FillRect(kW * 0.4f, kH / 2 - 7, kW * 0.6f, 14, kWhite);
         Bar(c, 0, 0, kW * 0.42f, kH / 2, 9, Hex(0x007749));
         Bar(c, 0, kH, kW * 0.42f, kH / 2, 9, Hex(0x007749));
         c.FillRect(kW * 0.4f, kH / 2 - 4.5f, kW * 0.6f, 9, Hex(0x007749));
         // Covers the left ends of the green arms; the smaller black triangle then leaves a yellow
         // border along the slanted sides.
         c.FillPolygon({{0, 6}, {kW * 0.3f, kH / 2}, {0, kH - 6}}, Hex(0xffb81c));
         c.FillPolygon({{0, 11}, {kW * 0.23f, kH / 2}, {0, kH - 11}}, kBlack);
       }},
  };
  return flags;
}

// A thin dark edge so that white fields read on a white tab.
void Edge(Canvas& c) {
  const Rgba edge{0, 0, 0, 0.35f};
  c.FillRect(0, 0, kW, 1, edge);
  c.FillRect(0, kH - 1, kW, 1, edge);
  // The side strips skip the first and last row, so the translucent colour is not laid twice on
  // the corners.
  c.FillRect(0, 1, 1, kH - 2, edge);
  c.FillRect(kW - 1, 1, 1, kH - 2, edge);
}

void GenerateLeaderboardArt(const std::string& out) {
  for (const auto& [code, draw] : Flags()) {
    Canvas c(kW, kH);
    draw(c);
    // Must come after draw, which paints over the full canvas.
    Edge(c);
    c.WritePng(out + "/textures/flags/" + code + ".png");
  }
  {
    // The neutral flag under a country code: a pale cloth with a globe's lines.
    Canvas c(kW, kH);
    c.FillRect(0, 0, kW, kH, Hex(0xe9eef2));
    const Rgba line{0.55f, 0.65f, 0.72f, 0.45f};
    c.FillCircle(kW / 2, kH / 2, 26, line);
    // Filling the disc again in the cloth colour turns it into a 2 px ring.
    c.FillCircle(kW / 2, kH / 2, 24, Hex(0xe9eef2));
    c.FillRect(kW / 2 - 26, kH / 2 - 1, 52, 2, line);
    c.FillRect(kW / 2 - 1, kH / 2 - 26, 2, 52, line);
    Edge(c);
    c.WritePng(out + "/textures/menu/flag_default.png");
  }
  {
    // The avatar shown until a player's picture arrives: head and shoulders.
    Canvas c(64, 64);
    const Rgba shape{1, 1, 1, 0.85f};
    c.FillCircle(32, 24, 12, shape);
    std::vector<std::pair<float, float>> shoulders;
    for (int i = 0; i <= 24; ++i) {
      const float a = kPi + static_cast<float>(i) * kPi / 24;
      // The arc peaks at y 40, while the head ends at 36, so the two translucent shapes never
      // overlap.
      shoulders.emplace_back(32 + 22 * std::cos(a), 62 + 22 * std::sin(a));
    }
    c.FillPolygon(shoulders, shape);
    c.WritePng(out + "/textures/menu/avatar.png");
  }
  {
    // The loading spinner: a ring of dots fading round, turned by its animation.
    Canvas c(64, 64);
    for (int i = 0; i < 10; ++i) {
      const float a = static_cast<float>(i) * 2 * kPi / 10;
      // Alpha climbs from 0.2 to 1.0 clockwise; dividing by 9, one less than the number of dots,
      // makes the last one fully opaque.
      const float alpha = 0.2f + 0.8f * static_cast<float>(i) / 9.0f;
      c.FillCircle(32 + 24 * std::cos(a), 32 + 24 * std::sin(a), 5, {1, 1, 1, alpha});
    }
    c.WritePng(out + "/textures/menu/spinner.png");
  }
}

}  // namespace
}  // namespace assetgen

// Placed outside the namespaces, so the function is named with its assetgen qualifier; the unnamed
// namespace doesn't hide it within the same source file.
ASSETGEN_REGISTER(LeaderboardArt, assetgen::GenerateLeaderboardArt);
