/*
 * Rebuilds a vehicle prefab's sprites as interface images inside this object's rectangle. Start
 * measures the renderers, finds one common scale and creates a child image for each, recording it
 * in parts_ with its resting place and colour. Update then moves the body parts up and down around
 * that rest, and ApplyColors switches between the own colours and the silhouette.
 */
#include "menus/VehiclePreview.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Image.h"

using namespace engine;

namespace cragway {

void VehiclePreview::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("vehiclePrefab", vehiclePrefab);
  f.field("shake", shake);
  f.field("frequency", frequency);
}

namespace {
// Looks at the object and all its parents, in any letter case, so a tyre sprite below "Front
// Wheel" counts as a wheel too.
bool NamesAWheel(const GameObject* g) {
  for (; g; g = g->parent()) {
    std::string n = g->name();
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (n.find("wheel") != std::string::npos) return true;
  }
  return false;
}
}  // namespace

void VehiclePreview::Start() {
  const Prefab* prefab = vehiclePrefab.get();
  auto* area = GetComponent<RectTransform>();
  // Without a prefab or a rectangle nothing is built, and parts_ stays empty.
  if (!prefab || !area) return;
  struct Piece {
    const SpriteRenderer* renderer;
    Vec3 position;
    float angle;
    Vec3 scale;
  };
  std::vector<SpriteRenderer*> renderers;
  const_cast<GameObject&>(prefab->root()).GetComponentsInChildren(renderers, true);
  std::vector<Piece> pieces;
  float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
  for (SpriteRenderer* r : renderers) {
    if (!r->sprite || !r->gameObject().activeSelf()) continue;
    const Transform& t = r->transform();
    Piece p{r, t.position(), t.eulerAngles().z, t.lossyScale()};
    const Bounds& b = r->sprite->bounds();
    // Half the width, taken as the farther side from the sprite's origin: bounds from -1 to 3 at
    // scale 2 give 6. The piece's rotation is not counted in the extent.
    const float hw = std::max(std::fabs(b.min().x), std::fabs(b.max().x)) * std::fabs(p.scale.x);
    const float hh = std::max(std::fabs(b.min().y), std::fabs(b.max().y)) * std::fabs(p.scale.y);
    minX = std::min(minX, p.position.x - hw);
    maxX = std::max(maxX, p.position.x + hw);
    minY = std::min(minY, p.position.y - hh);
    maxY = std::max(maxY, p.position.y + hh);
    pieces.push_back(p);
  }
  if (pieces.empty()) return;
  // Later children are drawn over earlier ones, so the sorting order becomes the order of
  // creation. The sort is stable to keep the prefab's order among equals.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.renderer->sortingOrder < b.renderer->sortingOrder; });
  const Vec2 size = area->rect().size();
  // The smaller ratio fits both directions: a 200 by 100 area and a vehicle of 4 by 4 give min(50,
  // 25) = 25. The 0.01 floor prevents a division by zero.
  const float units = std::min(size.x / std::max(maxX - minX, 0.01f), size.y / std::max(maxY - minY, 0.01f));
  const Vec2 centre{(minX + maxX) / 2, (minY + maxY) / 2};
  for (const Piece& p : pieces) {
    const Sprite& s = *p.renderer->sprite;
    const GameObject& source = p.renderer->gameObject();
    GameObject* g = GameObject::CreateChild(
        gameObject(), source.parent() ? source.parent()->name() + "." + source.name() : source.name());
    auto* rt = g->AddComponent<RectTransform>();
    const Bounds& b = s.bounds();
    const Vec2 spriteSize{(b.max().x - b.min().x) * units, (b.max().y - b.min().y) * units};
    rt->setSizeDelta(spriteSize);
    // The sprite's pivot is the renderer's origin.
    const Vec2 pivot{b.max().x > b.min().x ? -b.min().x / (b.max().x - b.min().x) : 0.5f,
                     b.max().y > b.min().y ? -b.min().y / (b.max().y - b.min().y) : 0.5f};
    // Bounds from -1 to 3 give a pivot of 1 / 4 = 0.25, so position, rotation and scale act around
    // the same point as in the prefab.
    rt->setPivot(pivot);
    const Vec2 rest{(p.position.x - centre.x) * units, (p.position.y - centre.y) * units};
    rt->setAnchoredPosition(rest);
    rt->transform().setLocalEulerAngles({0, 0, p.angle});
    // A flip becomes a negative scale, mirroring the image around its pivot.
    const float sx = p.scale.x * (p.renderer->flipX ? -1.0f : 1.0f), sy = p.scale.y * (p.renderer->flipY ? -1.0f : 1.0f);
    rt->transform().setLocalScale({sx, sy, 1});
    auto* img = g->AddComponent<Image>();
    img->sprite = p.renderer->sprite.shared();
    img->color = p.renderer->color;
    img->raycastTarget = false;
    parts_.push_back({rt, rest, !NamesAWheel(&p.renderer->gameObject()), p.renderer->color});
  }
  // Applies a silhouette asked for before Start, when there were no parts to colour yet.
  ApplyColors();
}

void VehiclePreview::SetSilhouette(bool on) {
  silhouette_ = on;
  ApplyColors();
}

// The silhouette keeps each part's own alpha, and the stored colour is left untouched so that it
// can be restored.
void VehiclePreview::ApplyColors() {
  for (const Part& p : parts_)
    if (p.rect)
      if (auto* img = p.rect->gameObject().GetComponent<Image>())
        img->color = silhouette_ ? Color{0.06f, 0.09f, 0.08f, p.color.a} : p.color;
}

void VehiclePreview::Update() {
  // Unscaled time keeps the engine idling while the game's time is stopped.
  const float t = static_cast<float>(Time::unscaledTime());
  // Computed from the clock and added to the rest position, so the offset never builds up. With
  // the defaults it peaks at 1.2 a quarter period in, at t = 1/96 s.
  const float dy = shake * std::sin(t * frequency * 2 * 3.14159265f);
  for (const Part& p : parts_)
    if (p.body && p.rect) p.rect->setAnchoredPosition({p.rest.x, p.rest.y + dy});
}

ENGINE_REGISTER_COMPONENT(VehiclePreview)

}  // namespace cragway
