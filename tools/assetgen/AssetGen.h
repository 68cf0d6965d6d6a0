// Build-time generator of the game's pictures and sounds from code (their
// source form). Each generator registers itself and writes files under the
// output folder (the build tree's generated-assets), which the game searches
// before assets/.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace assetgen {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

// A picture drawn with anti-aliased shapes (4x4 samples per pixel).
class Canvas {
 public:
  Canvas(int width, int height, Rgba clear = {0, 0, 0, 0});
  int width() const { return w_; }
  int height() const { return h_; }
  // Coordinates in pixels, origin at the top left.
  void FillPolygon(const std::vector<std::pair<float, float>>& points, Rgba color);
  void FillCircle(float cx, float cy, float radius, Rgba color);
  void FillRect(float x, float y, float w, float h, Rgba color);
  // Vertical gradient over the whole canvas, drawn under what is there.
  void VerticalGradient(Rgba top, Rgba bottom);
  // Multiplies alpha-weighted noise into the colours (deterministic by seed).
  void Noise(float amount, uint32_t seed);
  // Fades the left `width` pixels from transparent to the picture (smoothly),
  // so the picture can lie over a neighbour and blend into it.
  void FadeLeft(float width);
  // Scales every coordinate given to the fill operations (drawing a design
  // made for a smaller canvas at a higher resolution).
  void setScale(float s) { scale_ = s; }
  void WritePng(const std::string& path) const;
  std::vector<uint8_t> Rgba8() const;

 private:
  void Blend(int x, int y, Rgba c, float coverage);
  int w_, h_;
  float scale_ = 1;
  std::vector<Rgba> px_;
};

// Writes 16-bit PCM WAV from samples in -1..1.
void WriteWav(const std::string& path, const std::vector<float>& samples, int channels, int frequency);

using GeneratorFn = std::function<void(const std::string& outDir)>;
bool Register(const std::string& name, GeneratorFn fn);
// Creates the folder of `path` when needed.
void EnsureParent(const std::string& path);

// Draws in units on a canvas: (x, y) lands at (ox + sx * x * ppu, oy - y * ppu),
// y up; sx = -1 draws the design mirrored.
struct Pen {
  Canvas& c;
  float ox, oy, ppu;
  float sx = 1;
  std::pair<float, float> P(float x, float y) const { return {ox + sx * x * ppu, oy - y * ppu}; }
  void Poly(const std::vector<std::pair<float, float>>& units, Rgba col) const {
    std::vector<std::pair<float, float>> px;
    for (auto& [x, y] : units) px.push_back(P(x, y));
    c.FillPolygon(px, col);
  }
  void Circle(float x, float y, float r, Rgba col) const {
    auto [px, py] = P(x, y);
    c.FillCircle(px, py, r * ppu, col);
  }
  // A bar of `thickness` from a to b.
  void Bar(float ax, float ay, float bx, float by, float thickness, Rgba col) const {
    float dx = bx - ax, dy = by - ay, len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0) return;
    float nx = -dy / len * thickness * 0.5f, ny = dx / len * thickness * 0.5f;
    Poly({{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}}, col);
  }
  // The same bar with round ends.
  void RoundBar(float ax, float ay, float bx, float by, float thickness, Rgba col) const {
    if (ax == bx && ay == by) return;
    Bar(ax, ay, bx, by, thickness, col);
    Circle(ax, ay, thickness * 0.5f, col);
    Circle(bx, by, thickness * 0.5f, col);
  }
};

}  // namespace assetgen

#define ASSETGEN_REGISTER(name, fn) \
  static const bool assetgen_registered_##name = ::assetgen::Register(#name, fn)
