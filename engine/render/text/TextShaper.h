// Text shaping and glyph atlas, shared by world-space TextMesh and UI text.
//
// Shape() turns a UTF-8 string into positioned glyphs with HarfBuzz: the
// string is split into runs by script and by which font has the characters
// (Latin in DejaVu Sans, Devanagari in Noto Sans Devanagari, CJK in Noto Sans
// CJK), each run is shaped with its font, and lines are broken at '\n' and,
// with a maximum width, at spaces (between any two CJK characters too; a word
// longer than the width is broken between characters).
//
// Coordinates are pixels at the style's pixel size: x to the right from the
// line start, y down from the top of the first line; a glyph's (x, y) is its
// pen position on the baseline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
class Texture2D;
}

namespace engine::text {

enum class HorizontalAlign { Left, Center, Right };

struct TextStyle {
  float pixelSize = 32;
  float lineSpacing = 1.0f;  // multiple of the font's line height
  bool bold = false;
  float maxWidth = 0;        // 0: no wrapping
  HorizontalAlign align = HorizontalAlign::Left;
};

struct ShapedGlyph {
  int font = 0;          // index into the font list
  uint32_t glyph = 0;    // glyph index in that font
  float x = 0, y = 0;    // pen position (baseline), pixels
  float advance = 0;
  uint32_t cluster = 0;  // byte offset of the character it came from
};

struct ShapedLine {
  size_t firstGlyph = 0, glyphCount = 0;
  float width = 0;     // advance width of the line
  float baseline = 0;  // y of the baseline
  uint32_t firstByte = 0, endByte = 0;
};

struct ShapedText {
  std::vector<ShapedGlyph> glyphs;
  std::vector<ShapedLine> lines;
  float width = 0;       // widest line
  float height = 0;      // lines × line height
  float lineHeight = 0;  // one line, spacing included
  float ascender = 0;
  float pixelSize = 0;
};

ShapedText Shape(std::string_view utf8, const TextStyle& style);
// Width and height that Shape would give.
Vec2 Measure(std::string_view utf8, const TextStyle& style);

// Font files in use (found under /usr/share/fonts, or $CRAGWAY_FONT_DIR).
// False when not even the Latin font is there.
bool FontsAvailable();
std::vector<std::string> FontFiles();

// One glyph bitmap in the atlas.
struct AtlasGlyph {
  bool valid = false;
  int width = 0, height = 0;     // bitmap size, pixels
  float bearingX = 0, bearingY = 0;  // from the pen position to the bitmap's top-left (y up)
  Vec4 uv;                       // u0, v0 (bottom), u1, v1 (top)
};

// Coverage bitmaps of glyphs at a pixel size, packed into one Alpha8
// texture. When the texture is full it is cleared and `generation` grows:
// whoever cached glyph rectangles lays its text out again.
class GlyphAtlas {
 public:
  static GlyphAtlas& Get();
  const AtlasGlyph& Glyph(int font, uint32_t glyph, int pixelSize);
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  uint64_t generation() const { return generation_; }
  // Uploads pending bitmap changes (Texture2D::Apply) once per frame at most.
  void Flush();
  void Clear();

 private:
  GlyphAtlas();
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::shared_ptr<Texture2D> texture_;
  uint64_t generation_ = 1;
  bool dirty_ = false;
};

}  // namespace engine::text
