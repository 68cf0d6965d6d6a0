/*
 * Finds which graphics of a canvas lie under a screen point and reports them topmost first.
 * Enabled ray casters sit in one shared registry, which OnEnable and OnDisable maintain.
 * GraphicRaycaster puts each graphic through a chain of tests, from flags through plane, rectangle
 * and clip area to the graphic's own test and the optional filter. The survivors are sorted among
 * themselves and then appended to the caller's list.
 */
#include "engine/ui/Raycaster.h"

#include <algorithm>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiCamera.h"
#include "engine/ui/UiSystem.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(BaseRaycaster)
ENGINE_REGISTER_COMPONENT(GraphicRaycaster)

namespace {
std::vector<BaseRaycaster*>& Registry() {
  // A static inside the function is built on first use, so the registry does not depend on the
  // order in which other static objects are set up.
  static std::vector<BaseRaycaster*> r;
  return r;
}
}  // namespace

const std::vector<BaseRaycaster*>& BaseRaycaster::all() { return Registry(); }

// The lowest int ranks behind or level with whatever a subclass returns.
int BaseRaycaster::sortOrderPriority() const { return std::numeric_limits<int>::min(); }
int BaseRaycaster::renderOrderPriority() const { return std::numeric_limits<int>::min(); }

void BaseRaycaster::OnEnable() {
  // The flag keeps a repeated enable from adding a second entry, which would make its hits appear
  // twice.
  if (!registered_) Registry().push_back(this);
  registered_ = true;
}

void BaseRaycaster::OnDisable() {
  if (registered_) std::erase(Registry(), this);
  registered_ = false;
}

Canvas* GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

Camera* GraphicRaycaster::eventCamera() const {
  Canvas* c = canvas();
  return c ? c->eventCamera() : nullptr;
}

int GraphicRaycaster::sortOrderPriority() const {
  // Overlay canvases are ordered by their sorting order; others by camera and distance.
  Canvas* c = canvas();
  // The mode is read from the root canvas but the order from this one, so a nested canvas ranks by
  // its own sortingOrder.
  if (c && c->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay) return c->sortingOrder;
  return BaseRaycaster::sortOrderPriority();
}

int GraphicRaycaster::renderOrderPriority() const {
  Canvas* c = canvas();
  if (c && c->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay) return c->rootCanvas()->renderOrder();
  return BaseRaycaster::renderOrderPriority();
}

void GraphicRaycaster::Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) {
  Canvas* cv = canvas();
  UiSystem* ui = UiSystem::Get();
  if (!cv || !ui || !isActiveAndEnabled()) return;
  Camera* cam = eventCamera();
  Vec2 screen = eventData.position;
  if (cam) {
    // Only points inside the camera's part of the screen.
    float x, y, w, h;
    ui::CameraPixelRect(*cam, x, y, w, h);
    if (screen.x < x || screen.y < y || screen.x > x + w || screen.y > y + h) return;
  }
  Canvas* root = cv->rootCanvas();
  RectTransform* rootRect = root->rectTransform();
  std::vector<RaycastResult> hits;
  for (const Ref<Graphic>& ref : ui->GraphicsOf(*cv)) {
    Graphic* g = ref.get();
    if (!g || !g->raycastTarget || !g->isActiveAndEnabled() || g->destroyPending() || g->depth() < 0) continue;
    RectTransform* rt = g->rectTransform();
    if (!rt) continue;
    Vec3 world;
    if (!RectTransformUtility::ScreenPointToWorldPointInRectangle(*rt, screen, cam, world)) continue;
    // The previous test hits the endless plane of the rectangle, so the point must still be
    // checked against its bounds, in the graphic's local space.
    if (!rt->rect().Contains(rt->transform().InverseTransformPoint(world).xy())) continue;
    UiRect clip;
    // The clip area is compared in the local space of the root canvas, unlike the rectangle above.
    if (rootRect && UiSystem::ClipRect(*g, clip) &&
        !clip.Contains(rootRect->transform().InverseTransformPoint(world).xy()))
      continue;
    if (ignoreReversedGraphics) {
      Vec3 viewForward = cam ? cam->transform().forward() : Vec3{0, 0, 1};
      // A graphic seen exactly edge-on gives 0 and is dropped as well. Without a camera the view
      // runs along +z.
      if (Vec3::Dot(viewForward, g->transform().forward()) <= 0) continue;
    }
    if (!g->Raycast(screen, cam)) continue;
    RaycastResult r;
    r.gameObject = &g->gameObject();
    r.module = this;
    r.distance = cam ? Vec3::Distance(cam->transform().position(), world) : 0;
    r.depth = g->depth();
    r.sortingOrder = root->sortingOrder;
    r.screenPosition = screen;
    r.worldPosition = world;
    // The filter runs before sorting, so `index` is not set yet when it sees the result.
    if (hitFilter && !hitFilter(r)) continue;
    hits.push_back(r);
  }
  // Top-most (drawn last) first.
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastResult& a, const RaycastResult& b) { return a.depth > b.depth; });
  for (auto& h : hits) {
    // Numbering continues after hits already in the list: with three present, the first new one
    // gets 3.
    h.index = static_cast<int>(results.size());
    results.push_back(h);
  }
}

void GraphicRaycaster::Reflect(Fields& f) {
  BaseRaycaster::Reflect(f);
  f.field("ignoreReversedGraphics", ignoreReversedGraphics);
}

}  // namespace engine
