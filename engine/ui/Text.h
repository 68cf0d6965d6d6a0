// Text: a shaped text in its rectangle (HarfBuzz through the shared text
// shaper, so Devanagari and CJK come out right), aligned by `alignment`,
// wrapped at the rectangle's width or left to run over, and clipped to its
// height or not. fontSize is in canvas units; glyphs are rasterised at the
// canvas's pixel scale so that they stay sharp.
#pragma once

#include <string>

#include "engine/render/TextMesh.h"  // TextAnchor, FontStyle
#include "engine/render/text/TextShaper.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElementInterface.h"

namespace engine {

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

// Measures and shapes text for UI texts. The default uses the shared text
// shaper; tests or tools may install another.
class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  virtual Vec2 Measure(const std::string& utf8, const text::TextStyle& style) = 0;
  virtual text::ShapedText Shape(const std::string& utf8, const text::TextStyle& style) = 0;
  // The installed measurer (never null).
  static ITextMeasurer& Get();
  static void Install(ITextMeasurer* measurer);  // null restores the default
};

class Text final : public Graphic, public ILayoutElement {
  ENGINE_COMPONENT(Text)

  const std::string& text() const { return text_; }
  void setText(std::string t) { text_ = std::move(t); }

  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  float lineSpacing = 1.0f;
  // Best fit: the text is drawn at the largest size from fontSize down to
  // resizeTextMinSize at which it fits its rectangle (at the floor it may
  // still spill over).
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;

  // The size the text is drawn at: fontSize, or the best fit.
  int shownFontSize();
  // The extent of the text as drawn at `size` (wrapped at the rectangle's
  // width with Wrap), in canvas units.
  Vec2 LaidOutSize(int size);

  // Width of the text on one line per paragraph (no wrapping).
  float preferredWidth() override;
  // Height of the text wrapped at the rectangle's width (with Wrap).
  float preferredHeight() override;
  float minWidth() override { return 0; }
  float minHeight() override { return 0; }

  void OnPopulateMesh(UiMesh& mesh) override;
  Texture* mainTexture() const override;
  const std::shared_ptr<Material>& defaultMaterial() const override;
  void Reflect(Fields& f) override;

 private:
  text::TextStyle Style(float pixelSize, float maxWidth) const;
  Vec2 MeasureCached(float maxWidth);

  std::string text_;
  struct MeasureKey {
    std::string text;
    int size = -1;
    float width = -1, spacing = 0;
    bool bold = false;
    bool operator==(const MeasureKey&) const = default;
  };
  MeasureKey measureKey_[2];
  Vec2 measured_[2];
  MeasureKey shapeKey_;
  struct FitKey {
    std::string text;
    int size = -1, minSize = -1;
    float width = -1, height = -1, spacing = 0;
    bool bold = false, wrap = false;
    bool operator==(const FitKey&) const = default;
  };
  FitKey fitKey_;
  int fitSize_ = 0;
  text::ShapedText shaped_;
};

}  // namespace engine
