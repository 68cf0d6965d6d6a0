/*
 * Supplies the building blocks of a small scene made in code: a colour set per world, flat mesh
 * strips, and anchored interface rectangles, texts and buttons. The interface helpers build on one
 * another, as UiButton and UiText both start from UiRect and a button's caption comes from UiText.
 * Apart from the palette lookup, the helpers create their object as a child of the given parent.
 */
#include "level/HouseSpotArt.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "level/HouseSpotView.h"

using namespace engine;

namespace cragway::spotart {

// An unknown world gets the forest colours, so the caller receives a full palette for any name.
// The table is built once, on the first call.
Palette WorldPalette(const std::string& world) {
  static const std::map<std::string, Palette> palettes = {
      {"forest", {{0.55f, 0.78f, 0.93f, 1}, {0.36f, 0.58f, 0.42f, 1}, {0.42f, 0.30f, 0.20f, 1}, {0.33f, 0.62f, 0.22f, 1}}},
      {"canyon", {{0.96f, 0.78f, 0.55f, 1}, {0.80f, 0.50f, 0.32f, 1}, {0.62f, 0.33f, 0.18f, 1}, {0.85f, 0.60f, 0.30f, 1}}},
      {"glacier", {{0.70f, 0.85f, 0.96f, 1}, {0.80f, 0.89f, 0.96f, 1}, {0.45f, 0.55f, 0.66f, 1}, {0.94f, 0.97f, 1.0f, 1}}},
  };
  auto it = palettes.find(world);
  return it != palettes.end() ? it->second : palettes.at("forest");
}

// A flat-coloured band between a top line and a floor far below it.
void Band(GameObject& parent, const std::string& name, const std::vector<Vec2>& top, float thickness, float z,
          Color color) {
  GameObject* g = GameObject::CreateChild(parent, name);
  g->setLayer(HouseSpotView::kLayer);
  auto mesh = std::make_shared<Mesh>();
  std::vector<Vec3> vertices;
  std::vector<int32_t> triangles;
  for (size_t i = 0; i < top.size(); ++i) {
    // Each top point adds two vertices, the even index on the line and the odd one straight below
    // it.
    vertices.push_back({top[i].x, top[i].y, z});
    vertices.push_back({top[i].x, top[i].y - thickness, z});
    if (i == 0) continue;
    // Here a and b are the previous point's upper and lower vertices, c and d this point's. For i
    // = 1 they are 0, 1, 2, 3, giving triangles 0-2-1 and 1-2-3, both clockwise when x rises along
    // the line; points running the other way would flip the winding.
    const int32_t a = static_cast<int32_t>(2 * i - 2), b = a + 1, c = a + 2, d = a + 3;
    triangles.insert(triangles.end(), {a, c, b, b, c, d});
  }
  mesh->setVertices(vertices);
  mesh->setTriangles(triangles);
  g->AddComponent<MeshFilter>()->setMesh(mesh);
  auto material = std::make_shared<Material>("Unlit/Color");
  material->setColor(color);
  g->AddComponent<MeshRenderer>()->setSharedMaterials({material});
}

RectTransform* UiRect(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size) {
  GameObject* g = GameObject::CreateChild(parent, name);
  g->setLayer(5);
  auto* rt = g->AddComponent<RectTransform>();
  // Both anchors and the pivot share one point, so the size delta is the real size and the
  // position is an offset from that point of the parent: anchor {1, 1} with position {-10, -10}
  // sets the top right corner ten units in.
  rt->setAnchorMin(anchor);
  rt->setAnchorMax(anchor);
  rt->setPivot(anchor);
  rt->setSizeDelta(size);
  rt->setAnchoredPosition(position);
  return rt;
}

Text* UiText(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size, int fontSize,
             TextAnchor alignment, const std::string& text) {
  RectTransform* rt = UiRect(parent, name, anchor, position, size);
  auto* t = rt->gameObject().AddComponent<Text>();
  t->fontSize = fontSize;
  t->alignment = alignment;
  t->color = Color::White();
  // Keeps a caption from catching pointer input meant for the button under it.
  t->raycastTarget = false;
  t->resizeTextForBestFit = true;
  // Best fit may shrink the text to half its size but not below 10: 30 allows 15, 16 allows 10.
  t->resizeTextMinSize = std::max(10, fontSize / 2);
  t->setText(text);
  return t;
}

Button* UiButton(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size, Color color,
                 int fontSize, const std::string& caption, Text** captionOut) {
  RectTransform* rt = UiRect(parent, name, anchor, position, size);
  auto* face = rt->gameObject().AddComponent<Image>();
  face->color = color;
  // The game's rounded frame (a sliced picture), as on the menu's buttons.
  static std::shared_ptr<Sprite> frame;
  // The buttons share one sprite, remade only when the loaded texture is a different object. If
  // loading fails, an earlier sprite stays in use; without one the face has only its colour.
  if (auto tex = Texture2D::Load("textures/menu/frame.png"); tex && (!frame || frame->texture() != tex))
    frame = Sprite::Create(tex, engine::Rect{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())});
  if (frame) {
    face->sprite = frame;
    face->imageType = Image::Type::Sliced;
    face->border = {48, 48, 48, 48};
    face->pixelsPerUnitMultiplier = 3.2f;
  }
  auto* b = rt->gameObject().AddComponent<Button>();
  b->targetGraphic = face;
  b->colors.highlightedColor = {1.2f, 1.2f, 1.2f, 1};
  b->colors.pressedColor = {0.7f, 0.7f, 0.7f, 1};
  // The caption is centred and smaller than the face, leaving 8 units at each side and 3 above and
  // below: a 200 by 60 button gets 184 by 54.
  Text* t = UiText(rt->gameObject(), "Caption", {0.5f, 0.5f}, {0, 0}, size - Vec2{16, 6}, fontSize,
                   TextAnchor::MiddleCenter, caption);
  t->color = {0.12f, 0.10f, 0.06f, 1};
  t->fontStyle = FontStyle::Bold;
  // Callers that won't change the caption later may pass null.
  if (captionOut) *captionOut = t;
  return b;
}

}  // namespace cragway::spotart
