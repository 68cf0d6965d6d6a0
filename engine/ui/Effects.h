// Mesh effects beside a graphic: Shadow draws a copy of the graphic's mesh
// behind it, moved by effectDistance in effectColor; Outline draws four such
// copies (one per diagonal).
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Shadow : public Component, public IMeshModifier {
  ENGINE_COMPONENT(Shadow)

  Color effectColor{0, 0, 0, 0.5f};
  Vec2 effectDistance{1, -1};
  // Multiply the effect's alpha by the graphic's vertex alpha.
  bool useGraphicAlpha = true;

  void ModifyMesh(UiMesh& mesh) override;
  void Reflect(Fields& f) override;

 protected:
  // Appends a copy of vertices [start, end) moved by (x, y) in effectColor.
  void ApplyShadow(std::vector<UiVertex>& out, const std::vector<UiVertex>& source, float x, float y) const;
};

class Outline final : public Shadow {
  ENGINE_COMPONENT(Outline)

  void ModifyMesh(UiMesh& mesh) override;
};

}  // namespace engine
