// Graphic: the base of everything a canvas draws (Image, Text). A graphic
// fills a UiMesh in its own local space each time its canvas is drawn; mesh
// effects on the same object (Shadow, Outline) then change it. Graphics take
// part in ray casting when `raycastTarget` is set.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Canvas;
class Camera;
class Material;
class Texture;

struct UiVertex {
  Vec2 position;  // local units of the graphic
  Vec2 uv;
  Color color;
};

// Convex quads, four vertices each in order around (a triangle repeats its
// last vertex).
struct UiMesh {
  std::vector<UiVertex> vertices;
  void Clear() { vertices.clear(); }
  size_t quadCount() const { return vertices.size() / 4; }
  void AddQuad(const UiVertex& a, const UiVertex& b, const UiVertex& c, const UiVertex& d) {
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    vertices.push_back(d);
  }
  // An axis-aligned rectangle with a uv rectangle (u0, v0, u1, v1).
  void AddRect(Vec2 min, Vec2 max, Vec4 uv, Color c) {
    AddQuad({{min.x, min.y}, {uv.x, uv.y}, c}, {{min.x, max.y}, {uv.x, uv.w}, c}, {{max.x, max.y}, {uv.z, uv.w}, c},
            {{max.x, min.y}, {uv.z, uv.y}, c});
  }
  void AddTriangle(const UiVertex& a, const UiVertex& b, const UiVertex& c) { AddQuad(a, b, c, c); }
};

// Changes a graphic's mesh after it was filled (Shadow, Outline).
class IMeshModifier {
 public:
  virtual ~IMeshModifier() = default;
  virtual void ModifyMesh(UiMesh& mesh) = 0;
};

// A component beside a graphic (or above it) that can refuse ray-cast hits
// at some points, such as a hole in an overlay.
class ICanvasRaycastFilter {
 public:
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vec2 screenPoint, const Camera* eventCamera) = 0;
};

class Graphic : public Component {
  ENGINE_COMPONENT(Graphic)

  Color color = Color::White();
  std::shared_ptr<Material> material;  // null: the graphic's default material
  bool raycastTarget = true;

  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  // The nearest enabled canvas above (or on) this object.
  Canvas* canvas() const;
  // Drawing order within its canvas from the last UI pass; -1 when not drawn.
  int depth() const { return depth_; }

  // The tint of state transitions (buttons), multiplied with `color`. Fades
  // over `duration` seconds of real time (or game time).
  void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
  void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
  Color tint() const;

  // Fills `mesh` in local units. The default draws the rectangle in `color`.
  virtual void OnPopulateMesh(UiMesh& mesh);
  // Texture the mesh samples; null for the white texture.
  virtual Texture* mainTexture() const { return nullptr; }
  // The material drawn with when `material` is null.
  virtual const std::shared_ptr<Material>& defaultMaterial() const;
  // OnPopulateMesh followed by the mesh modifiers of this object.
  void BuildMesh(UiMesh& mesh);

  // Whether a screen point that lies inside the rectangle hits this graphic:
  // asks the ray-cast filters on this object and its parents (a CanvasGroup
  // that does not block ray casts lets everything through).
  virtual bool Raycast(Vec2 screenPoint, const Camera* eventCamera);

  void Reflect(Fields& f) override;
  void Awake() override;

 private:
  friend class UiSystem;
  int depth_ = -1;
  Color tintFrom_ = Color::White(), tintTo_ = Color::White();
  double tintStart_ = 0;
  float tintDuration_ = 0;
  bool tintUnscaled_ = true;
};

}  // namespace engine
