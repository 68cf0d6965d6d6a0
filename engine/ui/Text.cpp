/*
 * Measures, fits and draws a UI text. Layout queries work in canvas units, while drawing shapes
 * the text at a whole pixel size and divides every position by the ratio of the two sizes. All
 * measuring and shaping goes through the installed ITextMeasurer, and results are reused for as
 * long as a key built from their inputs stays equal. Drawing first settles the font size, then
 * shapes, drops lines that do not fit and adds one textured rectangle per visible glyph.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Reflection.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Text)

namespace {
class SharedShaper final : public ITextMeasurer {
 public:
  Vec2 Measure(const std::string& s, const text::TextStyle& st) override { return text::Measure(s, st); }
  text::ShapedText Shape(const std::string& s, const text::TextStyle& st) override { return text::Shape(s, st); }
};
SharedShaper gDefaultMeasurer;
ITextMeasurer* gMeasurer = &gDefaultMeasurer;
}  // namespace

ITextMeasurer& ITextMeasurer::Get() { return *gMeasurer; }
// The pointer is kept without taking ownership, so an installed measurer must stay alive until
// another one, or null, replaces it.
void ITextMeasurer::Install(ITextMeasurer* m) { gMeasurer = m ? m : &gDefaultMeasurer; }

text::TextStyle Text::Style(float pixelSize, float maxWidth) const {
  text::TextStyle st;
  st.pixelSize = pixelSize;
  st.lineSpacing = lineSpacing;
  st.bold = fontStyle == FontStyle::Bold;
  st.maxWidth = maxWidth;
  // Lines are always shaped from the left, because OnPopulateMesh shifts each line by the
  // alignment itself.
  st.align = text::HorizontalAlign::Left;
  return st;
}

Vec2 Text::MeasureCached(float maxWidth) {
  // Unwrapped and wrapped results have a slot each, so asking for the preferred width and then the
  // wrapped height does not make the two evict each other.
  int slot = maxWidth > 0 ? 1 : 0;
  // The key holds every text setting used here, so writes to the public fields or through Reflect
  // are noticed at the next query without a dirty flag.
  MeasureKey key{text_, fontSize, maxWidth, lineSpacing, fontStyle == FontStyle::Bold};
  if (!(measureKey_[slot] == key)) {
    measured_[slot] = text_.empty() || fontSize <= 0
                          ? Vec2{}
                          : ITextMeasurer::Get().Measure(text_, Style(static_cast<float>(fontSize), maxWidth));
    measureKey_[slot] = std::move(key);
  }
  return measured_[slot];
}

float Text::preferredWidth() { return MeasureCached(0).x; }

float Text::preferredHeight() {
  float width = 0;
  // The width is kept at 1 or more, because 0 stands for no wrapping and a collapsed rectangle
  // would otherwise be measured as unwrapped.
  if (horizontalOverflow == HorizontalWrapMode::Wrap)
    if (RectTransform* rt = rectTransform()) width = std::max(1.0f, rt->rect().width);
  return MeasureCached(width).y;
}

Vec2 Text::LaidOutSize(int size) {
  RectTransform* rt = rectTransform();
  if (!rt || text_.empty() || size <= 0) return {};
  const float wrap = horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(1.0f, rt->rect().width) : 0.0f;
  return ITextMeasurer::Get().Measure(text_, Style(static_cast<float>(size), wrap));
}

int Text::shownFontSize() {
  RectTransform* rt = rectTransform();
  if (!resizeTextForBestFit || !rt || text_.empty() || fontSize <= 0) return fontSize;
  const UiRect r = rt->rect();
  // The early return above guarantees fontSize >= 1, which std::clamp needs for a valid range. A
  // minimum above fontSize is lowered to it: 20 with fontSize 14 gives a floor of 14.
  const int floor = std::clamp(resizeTextMinSize, 1, fontSize);
  FitKey key{text_, fontSize, floor, r.width, r.height, lineSpacing, fontStyle == FontStyle::Bold,
             horizontalOverflow == HorizontalWrapMode::Wrap};
  if (fitKey_ == key) return fitSize_;
  auto fits = [&](int size) {
    const Vec2 m = LaidOutSize(size);
    return m.x <= r.width + 0.5f && m.y <= r.height + 0.5f;
  };
  // The largest size that fits, searched between the floor and fontSize.
  int lo = floor, hi = fontSize;
  // Binary search in which hi is known not to fit and lo either fits or is the untested floor.
  // With floor 10, fontSize 14 and 12 the largest fit: 14 fails, 12 fits, 13 fails, so 12 is
  // returned. It relies on smaller sizes fitting whenever a larger one does.
  if (fits(hi)) {
    lo = hi;
  } else {
    while (lo < hi - 1) {
      const int mid = (lo + hi) / 2;
      (fits(mid) ? lo : hi) = mid;
    }
  }
  fitKey_ = std::move(key);
  fitSize_ = lo;
  return lo;
}

Texture* Text::mainTexture() const { return text::GlyphAtlas::Get().texture().get(); }

const std::shared_ptr<Material>& Text::defaultMaterial() const {
  // One material instance is shared by all texts that use the default, so changing it changes all
  // of them.
  static const std::shared_ptr<Material> m = std::make_shared<Material>("Text");
  return m;
}

void Text::OnPopulateMesh(UiMesh& mesh) {
  RectTransform* rt = rectTransform();
  if (!rt || text_.empty() || fontSize <= 0) return;
  UiRect r = rt->rect();
  Canvas* cv = canvas();
  float scale = cv ? cv->rootCanvas()->scaleFactor() : 1.0f;
  const int size = shownFontSize();
  // Rasterise at the screen's pixel size; positions come back in canvas units.
  int pixelSize = std::clamp(static_cast<int>(std::lround(static_cast<float>(size) * scale)), 1, 512);
  // Taken from the rounded pixel size, not from scale. Size 14 at scale 1.25 rounds 17.5 up to 18,
  // so k is about 1.286, and dividing by it brings the glyphs back to exactly size 14.
  float k = static_cast<float>(pixelSize) / static_cast<float>(size);
  float wrapWidth = horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(1.0f, r.width) * k : 0.0f;
  MeasureKey key{text_, pixelSize, wrapWidth, lineSpacing, fontStyle == FontStyle::Bold};
  if (!(shapeKey_ == key)) {
    shaped_ = ITextMeasurer::Get().Shape(text_, Style(static_cast<float>(pixelSize), wrapWidth));
    shapeKey_ = std::move(key);
  }
  const text::ShapedText& st = shaped_;
  // Relies on TextAnchor being numbered row by row, three to a row: value 5 is column 2, row 1,
  // giving hAlign 1 (right) and vAlign 0.5 (middle).
  int a = static_cast<int>(alignment);
  float hAlign = static_cast<float>(a % 3) * 0.5f, vAlign = static_cast<float>(a / 3) * 0.5f;
  float lineHeight = st.lineHeight / k;
  size_t lineCount = st.lines.size();
  // Height 50 with a line height of 16 keeps floor(50.5 / 16) = 3 lines. The lineHeight test
  // guards the division.
  if (verticalOverflow == VerticalWrapMode::Truncate && lineHeight > 0) {
    // Only whole lines that fit (a little slack for rounding).
    size_t fit = static_cast<size_t>(std::floor((r.height + 0.5f) / lineHeight));
    lineCount = std::min(lineCount, fit);
  }
  float blockHeight = static_cast<float>(lineCount) * lineHeight;
  // The y axis points up, so lines run down from yMax. If the block is taller than the rectangle,
  // the spare height is negative and a middle alignment spills equally above and below.
  float top = r.yMax() - (r.height - blockHeight) * vAlign;
  text::GlyphAtlas& atlas = text::GlyphAtlas::Get();
  for (size_t li = 0; li < lineCount; ++li) {
    const text::ShapedLine& line = st.lines[li];
    float lineWidth = line.width / k;
    float left = r.x + (r.width - lineWidth) * hAlign;
    for (size_t gi = line.firstGlyph; gi < line.firstGlyph + line.glyphCount && gi < st.glyphs.size(); ++gi) {
      const text::ShapedGlyph& g = st.glyphs[gi];
      const text::AtlasGlyph& ag = atlas.Glyph(g.font, g.glyph, pixelSize);
      // Glyphs without pixels, such as a space, need no rectangle; their advance is already part
      // of the following glyphs' positions.
      if (!ag.valid || ag.width <= 0 || ag.height <= 0) continue;
      float x0 = left + (g.x + ag.bearingX) / k;
      // Shaped y grows downwards and bearingY reaches up from the baseline to the glyph's top.
      // With top 100, g.y 20, bearingY 12 and k 2, y1 is 100 - 8 / 2 = 96.
      float y1 = top - (g.y - ag.bearingY) / k;
      float x1 = x0 + static_cast<float>(ag.width) / k;
      float y0 = y1 - static_cast<float>(ag.height) / k;
      mesh.AddRect({x0, y0}, {x1, y1}, ag.uv, color);
    }
  }
}

void Text::Reflect(Fields& f) {
  Graphic::Reflect(f);
  f.field("text", text_);
  f.field("fontSize", fontSize);
  f.field("fontStyle", fontStyle);
  f.field("alignment", alignment);
  f.field("horizontalOverflow", horizontalOverflow);
  f.field("verticalOverflow", verticalOverflow);
  f.field("lineSpacing", lineSpacing);
  f.field("resizeTextForBestFit", resizeTextForBestFit);
  f.field("resizeTextMinSize", resizeTextMinSize);
}

}  // namespace engine
