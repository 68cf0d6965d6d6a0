/*
 * Draws pictures in memory, writes them as PNG and sound samples as WAV, and keeps the table of
 * generators that do so. Circles and rectangles become polygons; FillPolygon works out how much of
 * each pixel is covered and Blend lays the colour over what is there. Pixels stay floating point
 * with straight alpha until Rgba8 rounds them for the file. Noise and FadeLeft change only what
 * has already been drawn, so their place in the order of calls matters.
 */
#include "tools/assetgen/AssetGen.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace assetgen {

Canvas::Canvas(int width, int height, Rgba clear) : w_(width), h_(height), px_(static_cast<size_t>(width * height), clear) {}

// Source-over blending with straight alpha. Half-covered opaque red on an empty pixel gives alpha
// 0.5 and still full red, because the colour is divided by the resulting alpha. Pixels outside the
// canvas are ignored, so shapes may run over the edge.
void Canvas::Blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0) return;
  Rgba& d = px_[static_cast<size_t>(y * w_ + x)];
  float a = c.a * coverage;
  float outA = a + d.a * (1 - a);
  // Keeps the divisions below from dividing by zero.
  if (outA <= 0) return;
  d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
  d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
  d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
  d.a = outA;
}

// The width is in real pixels and ignores setScale. With a width of 4, the smoothstep at the pixel
// centres multiplies alpha by about 0.04 in column 0 and 0.96 in column 3.
void Canvas::FadeLeft(float width) {
  if (width <= 0) return;
  for (int x = 0; x < std::min(w_, static_cast<int>(std::ceil(width))); ++x) {
    const float t = std::clamp((static_cast<float>(x) + 0.5f) / width, 0.0f, 1.0f);
    const float k = t * t * (3 - 2 * t);
    for (int y = 0; y < h_; ++y) px_[static_cast<size_t>(y * w_ + x)].a *= k;
  }
}

// Scanline fill by the even-odd rule: the last point joins back to the first, and areas where the
// outline overlaps itself twice stay empty.
void Canvas::FillPolygon(const std::vector<std::pair<float, float>>& given, Rgba color) {
  std::vector<std::pair<float, float>> pts = given;
  if (scale_ != 1)
    for (auto& p : pts) p = {p.first * scale_, p.second * scale_};
  if (pts.size() < 3) return;
  float minY = pts[0].second, maxY = pts[0].second;
  for (auto& p : pts) {
    minY = std::min(minY, p.second);
    maxY = std::max(maxY, p.second);
  }
  const int S = 4;
  int y0 = std::max(0, static_cast<int>(std::floor(minY))), y1 = std::min(h_ - 1, static_cast<int>(std::ceil(maxY)));
  std::vector<float> cover(static_cast<size_t>(w_));
  std::vector<float> xs;
  for (int y = y0; y <= y1; ++y) {
    std::fill(cover.begin(), cover.end(), 0.0f);
    for (int sy = 0; sy < S; ++sy) {
      float fy = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / S;
      xs.clear();
      for (size_t i = 0; i < pts.size(); ++i) {
        auto a = pts[i], b = pts[(i + 1) % pts.size()];
        // Each edge includes its lower y and excludes its higher one, so a corner on the sample
        // line is not counted twice where the outline passes through it. Horizontal edges never
        // match, which keeps the division below from being by zero.
        if ((a.second <= fy && b.second > fy) || (b.second <= fy && a.second > fy)) {
          float t = (fy - a.second) / (b.second - a.second);
          xs.push_back(a.first + t * (b.first - a.first));
        }
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        for (int sx = 0; sx < w_ * S; ++sx) {
          float fx = (static_cast<float>(sx) + 0.5f) / S;
          // Each of the 16 samples adds 1/16, so a pixel with 8 samples inside gets a coverage of
          // 0.5.
          if (fx >= xs[k] && fx < xs[k + 1]) cover[static_cast<size_t>(sx / S)] += 1.0f / (S * S);
        }
      }
    }
    // Blended once per pixel after all four sample rows are summed; blending row by row would give
    // partly covered pixels the wrong alpha.
    for (int x = 0; x < w_; ++x) Blend(x, y, color, std::min(1.0f, cover[static_cast<size_t>(x)]));
  }
}

void Canvas::FillCircle(float cx, float cy, float r, Rgba color) {
  std::vector<std::pair<float, float>> pts;
  // One side per pixel of diameter after scaling, but at least 24. Only the count uses the scale
  // here, since FillPolygon scales the points themselves.
  int n = std::max(24, static_cast<int>(r * 2 * scale_));
  for (int i = 0; i < n; ++i) {
    float a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
    pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  FillPolygon(pts, color);
}

void Canvas::FillRect(float x, float y, float w, float h, Rgba color) {
  FillPolygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, color);
}

void Canvas::VerticalGradient(Rgba top, Rgba bottom) {
  for (int y = 0; y < h_; ++y) {
    float t = h_ > 1 ? static_cast<float>(y) / static_cast<float>(h_ - 1) : 0;
    Rgba c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t,
           top.a + (bottom.a - top.a) * t};
    for (int x = 0; x < w_; ++x) {
      Rgba& d = px_[static_cast<size_t>(y * w_ + x)];
      // The old pixel is laid back over the gradient colour, which is how the gradient ends up
      // underneath.
      Rgba over = d;
      d = c;
      Blend(x, y, over, 1.0f);
    }
  }
}

void Canvas::Noise(float amount, uint32_t seed) {
  // A xorshift state of 0 would stay 0 for ever, so seed 0 becomes 1.
  uint32_t s = seed ? seed : 1;
  for (auto& p : px_) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // An amount of 0.05 gives factors from 0.975 to 1.025. One factor serves all three colours,
    // which changes brightness rather than tint; alpha is left alone.
    float n = 1.0f + amount * ((static_cast<float>(s & 0xFFFF) / 65535.0f) - 0.5f);
    p.r = std::clamp(p.r * n, 0.0f, 1.0f);
    p.g = std::clamp(p.g * n, 0.0f, 1.0f);
    p.b = std::clamp(p.b * n, 0.0f, 1.0f);
  }
}

std::vector<uint8_t> Canvas::Rgba8() const {
  std::vector<uint8_t> out;
  out.reserve(px_.size() * 4);
  for (const auto& p : px_) {
    for (float v : {p.r, p.g, p.b, p.a}) out.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
  }
  return out;
}

void EnsureParent(const std::string& path) {
  auto parent = std::filesystem::path(path).parent_path();
  // A bare file name has no parent to create.
  if (!parent.empty()) std::filesystem::create_directories(parent);
}

void Canvas::WritePng(const std::string& path) const {
  EnsureParent(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this must be set before the first call that
  // writes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("PNG encoding failed for " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w_), static_cast<png_uint_32>(h_), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> rgba = Rgba8();
  for (int y = 0; y < h_; ++y) png_write_row(png, &rgba[static_cast<size_t>(y * w_ * 4)]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// With several channels the samples are interleaved, and their number counts all channels
// together.
void WriteWav(const std::string& path, const std::vector<float>& samples, int channels, int frequency) {
  EnsureParent(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The 44-byte header less the 8 bytes up to and including this field leaves 36.
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(frequency));
  // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
  u32(static_cast<uint32_t>(frequency * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(dataBytes);
  for (float s : samples) {
    // Clamped first, as a louder sample would not fit in 16 bits; full scale becomes 32767 or
    // -32767.
    int16_t v = static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    std::fwrite(&v, 2, 1, f);
  }
  std::fclose(f);
}

namespace {
// Generators register during static initialisation, whose order across source files is not fixed.
// A static inside the function exists from the first call on, whichever file comes first.
std::map<std::string, GeneratorFn>& Registry() {
  static std::map<std::string, GeneratorFn> r;
  return r;
}
}  // namespace

// The result lets ASSETGEN_REGISTER run this as a static variable's initialiser. A name registered
// twice keeps the later function.
bool Register(const std::string& name, GeneratorFn fn) {
  Registry()[name] = std::move(fn);
  return true;
}

// Runs in name order, since the map is sorted. A generator that throws a std::exception is
// reported and counted while the rest still run; 0 means none failed that way.
int RunAll(const std::string& outDir) {
  int failures = 0;
  for (auto& [name, fn] : Registry()) {
    try {
      fn(outDir);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "assetgen: %s failed: %s\n", name.c_str(), e.what());
      ++failures;
    }
  }
  return failures;
}

}  // namespace assetgen
