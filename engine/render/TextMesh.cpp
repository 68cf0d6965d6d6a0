/*
 * Lays a string out as glyph quads in the object's plane and draws them from the shared glyph
 * atlas. Setters that affect the shape only mark the layout stale; Layout runs when the bounds or
 * the draws are next asked for. It also runs when the atlas has moved to another generation,
 * because the stored texture rectangles belong to the one they were made in. The colour is no part
 * of the layout and is packed into the vertices on each Collect.
 */
#include "engine/render/TextMesh.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(TextMesh)

namespace {
// Glyph bitmaps are rasterised at this size and scaled into the world.
constexpr int kRasterSize = 64;
}

TextMesh::TextMesh() {
  shadowCastingMode = ShadowCastingMode::Off;
  receiveShadows = false;
  setSharedMaterial(defaultMaterial());
}

const std::shared_ptr<Material>& TextMesh::defaultMaterial() {
  static std::shared_ptr<Material> m = [] {
    auto mat = std::make_shared<Material>("Text");
    mat->name = "Font Material";
    return mat;
  }();
  return m;
}

void TextMesh::setText(std::string t) {
  // Setting the same text again, say every frame, costs no new layout; the setters below mark it
  // stale without comparing.
  if (t == text_) return;
  text_ = std::move(t);
  dirty_ = true;
}
// Negative sizes become 0, which Layout treats as 13.
void TextMesh::setFontSize(int s) { fontSize_ = std::max(s, 0); dirty_ = true; }
void TextMesh::setCharacterSize(float s) { characterSize_ = s; dirty_ = true; }
void TextMesh::setAnchor(TextAnchor a) { anchor_ = a; dirty_ = true; }
void TextMesh::setAlignment(TextAlignment a) { alignment_ = a; dirty_ = true; }
void TextMesh::setFontStyle(FontStyle s) { fontStyle_ = s; dirty_ = true; }
void TextMesh::setLineSpacing(float s) { lineSpacing_ = s; dirty_ = true; }

void TextMesh::Layout() {
  text::GlyphAtlas& atlas = text::GlyphAtlas::Get();
  dirty_ = false;
  quads_.clear();
  local_ = {};
  // The atlas may start over while this text asks for its glyphs; then lay
  // out once more so that every rectangle belongs to the new generation.
  for (int attempt = 0; attempt < 2; ++attempt) {
    quads_.clear();
    // Noted before any glyph is requested, so that a restart during the loop shows up as a
    // difference at its end.
    atlasGeneration_ = atlas.generation();
    text::TextStyle style;
    style.pixelSize = static_cast<float>(kRasterSize);
    style.lineSpacing = lineSpacing_;
    style.bold = fontStyle_ == FontStyle::Bold;
    style.align = alignment_ == TextAlignment::Center ? text::HorizontalAlign::Center
                  : alignment_ == TextAlignment::Right ? text::HorizontalAlign::Right
                                                       : text::HorizontalAlign::Left;
    text::ShapedText shaped = text::Shape(text_, style);
    // With font size 0 and character size 1, em is 13 * 0.1 = 1.3 world units and k is 1.3 / 64,
    // about 0.02.
    const float em = static_cast<float>(fontSize_ > 0 ? fontSize_ : 13) * characterSize_ * 0.1f;
    const float k = em / static_cast<float>(kRasterSize);  // world units per raster pixel
    // Anchor offsets in raster pixels (y down from the top of the block).
    int col = static_cast<int>(anchor_) % 3, row = static_cast<int>(anchor_) / 3;
    float ox = col == 0 ? 0 : col == 1 ? shaped.width * 0.5f : shaped.width;
    float oy = row == 0 ? 0 : row == 1 ? shaped.height * 0.5f : shaped.height;
    for (const text::ShapedGlyph& g : shaped.glyphs) {
      const text::AtlasGlyph& ag = atlas.Glyph(g.font, g.glyph, kRasterSize);
      // A glyph without a bitmap gets no quad; the bounds do not suffer, as they come from the
      // shaped block.
      if (!ag.valid || ag.width == 0 || ag.height == 0) continue;
      float left = g.x + ag.bearingX - ox;
      float top = g.y - ag.bearingY - oy;  // y down
      Quad q;
      // Turns y-down raster pixels into y-up local units: top 10 and height 20 give y from -30 * k
      // to -10 * k.
      q.min = {left * k, -(top + static_cast<float>(ag.height)) * k};
      q.max = {(left + static_cast<float>(ag.width)) * k, -top * k};
      q.uv = ag.uv;
      quads_.push_back(q);
    }
    Bounds b;
    // The box of the whole block relative to the anchor: a centred block 200 pixels wide runs from
    // -100 * k to 100 * k.
    b.SetMinMax({-ox * k, -(shaped.height - oy) * k, 0}, {(shaped.width - ox) * k, oy * k, 0});
    local_ = b;
    // If the second attempt is overtaken as well, the noted generation stays behind the atlas's
    // and the next caller lays out again.
    if (atlasGeneration_ == atlas.generation()) break;
  }
}

Bounds TextMesh::localBounds() {
  if (dirty_ || atlasGeneration_ != text::GlyphAtlas::Get().generation()) Layout();
  return local_;
}

const Bounds& TextMesh::cullingBounds() const {
  // The layout is brought up to date on demand, even from this const method, hence the cast.
  Bounds local = const_cast<TextMesh*>(this)->localBounds();
  return CachedWorldBounds(&local);
}

void TextMesh::Collect(RenderQueueBuilder& out, const Camera& camera) {
  // Checked again here because another text may have made the atlas start over since the bounds
  // were read. It must come before the quads are used.
  if (dirty_ || atlasGeneration_ != text::GlyphAtlas::Get().generation()) Layout();
  Material* mat = sharedMaterial().get();
  if (quads_.empty() || !mat) return;
  const Mat4& m = transform().localToWorldMatrix();
  const Transform& ct = camera.transform();
  DrawItem& d = out.BeginQuads(*this, mat, text::GlyphAtlas::Get().texture().get(),
                               Vec3::Dot(transform().position() - ct.position(), ct.forward()));
  uint32_t c = PackColor(color_);
  for (const Quad& q : quads_) {
    out.vertices.push_back({m.MultiplyPoint3x4({q.min.x, q.min.y, 0}), {q.uv.x, q.uv.y}, c});
    out.vertices.push_back({m.MultiplyPoint3x4({q.max.x, q.min.y, 0}), {q.uv.z, q.uv.y}, c});
    out.vertices.push_back({m.MultiplyPoint3x4({q.max.x, q.max.y, 0}), {q.uv.z, q.uv.w}, c});
    out.vertices.push_back({m.MultiplyPoint3x4({q.min.x, q.max.y, 0}), {q.uv.x, q.uv.w}, c});
  }
  out.EndQuads(d);
}

void TextMesh::Reflect(Fields& f) {
  Renderer::Reflect(f);
  f.field("text", text_);
  f.field("fontSize", fontSize_);
  f.field("characterSize", characterSize_);
  f.field("color", color_);
  f.field("anchor", anchor_);
  f.field("alignment", alignment_);
  f.field("fontStyle", fontStyle_);
  f.field("lineSpacing", lineSpacing_);
  // The fields are handed over directly, past the setters, so the layout has to be marked stale
  // here. A negative font size loaded this way is not clamped, but Layout's > 0 test still turns
  // it into 13.
  dirty_ = true;
}

}  // namespace engine
