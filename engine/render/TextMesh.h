// TextMesh: text in the world, shaped (text/TextShaper.h) and drawn from
// the glyph atlas. One em is fontSize × characterSize × 0.1 world units
// (fontSize 0 means 13), laid out in the object's x/y plane around `anchor`.
#pragma once

#include <string>

#include "engine/render/Renderer.h"
#include "engine/render/text/TextShaper.h"

namespace engine {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
enum class TextAlignment { Left, Center, Right };
enum class FontStyle { Normal = 0, Bold = 1 };

class TextMesh final : public Renderer {
  ENGINE_COMPONENT(TextMesh)

  TextMesh();

  const std::string& text() const { return text_; }
  void setText(std::string t);
  int fontSize() const { return fontSize_; }
  void setFontSize(int s);
  float characterSize() const { return characterSize_; }
  void setCharacterSize(float s);
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  TextAnchor anchor() const { return anchor_; }
  void setAnchor(TextAnchor a);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment a);
  FontStyle fontStyle() const { return fontStyle_; }
  void setFontStyle(FontStyle s);
  float lineSpacing() const { return lineSpacing_; }
  void setLineSpacing(float s);

  // Local bounds of the laid-out text.
  Bounds localBounds();
  Bounds bounds() const override { return cullingBounds(); }
  void Collect(RenderQueueBuilder& out, const Camera& camera) override;
  void Reflect(Fields& f) override;

  static const std::shared_ptr<Material>& defaultMaterial();

 protected:
  const Bounds& cullingBounds() const override;

 private:
  void Layout();
  std::string text_;
  int fontSize_ = 0;
  float characterSize_ = 1.0f;
  Color color_ = Color::White();
  TextAnchor anchor_ = TextAnchor::UpperLeft;
  TextAlignment alignment_ = TextAlignment::Left;
  FontStyle fontStyle_ = FontStyle::Normal;
  float lineSpacing_ = 1.0f;

  struct Quad {
    Vec2 min, max;
    Vec4 uv;
  };
  std::vector<Quad> quads_;
  Bounds local_;
  bool dirty_ = true;
  uint64_t atlasGeneration_ = 0;
};

}  // namespace engine
