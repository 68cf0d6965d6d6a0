/*
 * Builds shadow and outline effects by rewriting a UiMesh's vertex list as shifted, recoloured
 * copies followed by the original vertices. Both ModifyMesh overrides fill a new vector through
 * ApplyShadow and move it into the mesh, so the source list stays unchanged while it is being
 * read.
 */
#include "engine/ui/Effects.h"

#include "engine/core/Reflection.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Shadow)
ENGINE_REGISTER_COMPONENT(Outline)

void Shadow::ApplyShadow(std::vector<UiVertex>& out, const std::vector<UiVertex>& source, float x, float y) const {
  for (const UiVertex& v : source) {
    UiVertex s = v;
    s.position += Vec2{x, y};
    Color c = effectColor;
    // A 0.5 effect alpha on a 0.5 vertex gives 0.25, so the copy fades with its graphic.
    if (useGraphicAlpha) c.a *= v.color.a;
    s.color = c;
    out.push_back(s);
  }
}

void Shadow::ModifyMesh(UiMesh& mesh) {
  std::vector<UiVertex> out;
  out.reserve(mesh.vertices.size() * 2);
  // The copies go first so that they are drawn behind the graphic.
  ApplyShadow(out, mesh.vertices, effectDistance.x, effectDistance.y);
  out.insert(out.end(), mesh.vertices.begin(), mesh.vertices.end());
  mesh.vertices = std::move(out);
}

void Outline::ModifyMesh(UiMesh& mesh) {
  std::vector<UiVertex> out;
  // Four copies plus the original: 6 vertices become 30.
  out.reserve(mesh.vertices.size() * 5);
  float x = effectDistance.x, y = effectDistance.y;
  ApplyShadow(out, mesh.vertices, x, y);
  ApplyShadow(out, mesh.vertices, x, -y);
  ApplyShadow(out, mesh.vertices, -x, y);
  ApplyShadow(out, mesh.vertices, -x, -y);
  out.insert(out.end(), mesh.vertices.begin(), mesh.vertices.end());
  mesh.vertices = std::move(out);
}

void Shadow::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("effectColor", effectColor);
  f.field("effectDistance", effectDistance);
  f.field("useGraphicAlpha", useGraphicAlpha);
}

}  // namespace engine
