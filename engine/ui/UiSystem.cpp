/*
 * Keeps every root canvas laid out and turns its graphics into draw items. UpdateCanvases sorts
 * the live root canvases, then replays the walks kept from the last full pass, or rebuilds them
 * when the hierarchy has changed. A rebuild fills the per-canvas graphics lists, the depth numbers
 * and the selectable lists that later calls read. OnPoll runs this before events are processed,
 * and OnRender runs it again and makes sure the overlay camera exists. The renderer then comes
 * back through a hidden component into CollectDraws, which reads the lists the last update left,
 * so an update must come before drawing.
 */
#include "engine/ui/Register.h"
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/Material.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Raycaster.h"
#include "engine/ui/Selectable.h"

namespace engine {

namespace {

// Hands the UI's draws to the renderer: sits on a hidden object with the
// overlay camera and answers every camera's draw-list request with the
// canvases that camera shows.
class UiCanvasDraws final : public Renderer {
  ENGINE_COMPONENT(UiCanvasDraws)

  Bounds bounds() const override { return Bounds({0, 0, 0}, {1e7f, 1e7f, 1e7f}); }
  // Get can return null when there is no UI system, and then the camera simply receives no canvas
  // draws.
  void Collect(RenderQueueBuilder& out, const Camera& camera) override {
    if (UiSystem* ui = UiSystem::Get()) ui->CollectDraws(out, camera, *this);
  }
};

constexpr int kOverlayLayer = 31;
constexpr float kOverlayCameraDepth = 1e9f;

// Camera and world canvases rank 1 and overlays rank 2, so an overlay with sortingOrder -5 still
// comes after a world canvas with 100. sortingOrder decides only within a rank, and equal canvases
// compare false both ways, which lets the stable sort keep their order.
bool CanvasOrder(Canvas* a, Canvas* b) {
  auto rank = [](Canvas* c) {
    if (c->renderMode == RenderMode::ScreenSpaceOverlay) return 2;
    if (c->renderMode == RenderMode::ScreenSpaceCamera && !c->worldCamera) return 2;
    return 1;
  };
  if (rank(a) != rank(b)) return rank(a) < rank(b);
  return a->sortingOrder < b->sortingOrder;
}

bool HasOwnRaycaster(const GameObject& go) {
  auto* r = go.GetComponent<GraphicRaycaster>();
  return r && r->enabled();
}

// A camera-space canvas with no camera assigned is treated as an overlay, the same rule
// CanvasOrder uses for its rank. The two must agree, or a canvas would be sorted in one group and
// drawn in the other.
bool IsOverlay(const Canvas& c) {
  return c.renderMode == RenderMode::ScreenSpaceOverlay ||
         (c.renderMode == RenderMode::ScreenSpaceCamera && !c.worldCamera);
}

// Clips a convex polygon to an axis-aligned rectangle (Sutherland–Hodgman).
std::vector<UiVertex> ClipPolygon(std::vector<UiVertex> poly, const UiRect& r) {
  auto lerp = [](const UiVertex& a, const UiVertex& b, float t) {
    return UiVertex{Vec2::Lerp(a.position, b.position, t), Vec2::Lerp(a.uv, b.uv, t), Color::Lerp(a.color, b.color, t)};
  };
  // Each pass cuts against one side, and its output is the next pass's input. A convex polygon
  // gains at most one corner per side, so a quad ends with no more than eight; once nothing is
  // left the remaining sides are skipped.
  for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
    auto inside = [&](const UiVertex& v) {
      switch (edge) {
        case 0: return v.position.x >= r.x;
        case 1: return v.position.x <= r.xMax();
        case 2: return v.position.y >= r.y;
        default: return v.position.y <= r.yMax();
      }
    };
    // Called only when a and b lie on different sides of the edge, so their coordinates differ and
    // the division is never by zero. With r.x = 0, a.x = -10 and b.x = 30, t is 10 / 40 = 0.25,
    // and uv and colour are taken a quarter of the way too.
    auto cut = [&](const UiVertex& a, const UiVertex& b) {
      float t;
      switch (edge) {
        case 0: t = (r.x - a.position.x) / (b.position.x - a.position.x); break;
        case 1: t = (r.xMax() - a.position.x) / (b.position.x - a.position.x); break;
        case 2: t = (r.y - a.position.y) / (b.position.y - a.position.y); break;
        default: t = (r.yMax() - a.position.y) / (b.position.y - a.position.y); break;
      }
      return lerp(a, b, t);
    };
    std::vector<UiVertex> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const UiVertex& a = poly[i];
      const UiVertex& b = poly[(i + 1) % poly.size()];
      bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cut(a, b));
    }
    poly = std::move(out);
  }
  return poly;
}

}  // namespace

ENGINE_REGISTER_COMPONENT(UiCanvasDraws)

void RegisterUiSystem() {
  ComponentType::Register(UiCanvasDraws::StaticType());
  Runtime::RegisterSystem([] { return std::make_unique<UiSystem>(); });
}

UiSystem::UiSystem() { instance_ = this; }
UiSystem::~UiSystem() {
  // Clears the pointer only if it still names this object, so destroying an older system leaves a
  // newer one reachable.
  if (instance_ == this) instance_ = nullptr;
}

UiSystem* UiSystem::Get() { return instance_ ? instance_ : Runtime::Get().FindSystem<UiSystem>(); }

void UiSystem::OnPoll() {
  // Layout comes first so that the event system tests the pointer against this frame's rectangles
  // and depths.
  UpdateCanvases();
  if (EventSystem* es = EventSystem::current()) es->Process();
}

void UiSystem::OnRender() {
  // Without a render device nothing is drawn; the layout made in OnPoll
  // serves the events and queries.
  if (!RenderDevice::current()) return;
  UpdateCanvases();
  if (!roots_.empty()) EnsureOverlayCamera();
}

void UiSystem::OnReset() {
  kept_.clear();
  // The flag forces a full rebuild on the next update, since the walks and lists cleared here
  // described the old world.
  keptValid_ = false;
  entries_.clear();
  roots_.clear();
  rootGraphics_.clear();
  overlayCamera_ = nullptr;
  CanvasScaler::SetUserScale(1.0f);  // a new world starts at 100 % until the game applies its setting
}

std::vector<Ref<Graphic>>* UiSystem::GraphicsListOf(const Canvas* canvas) {
  for (auto& e : entries_)
    if (e.canvas.get() == canvas) return &e.graphics;
  return nullptr;
}

// Visits the tree depth first, an object before its children and siblings in order, and that
// visiting order is the drawing order. depth keeps counting through the whole root canvas, so a
// panel gets 0, its first child 1, and so on. An inactive object ends the walk for its whole
// subtree.
void UiSystem::Walk(GameObject& go, std::vector<Ref<Graphic>>* owned, std::vector<Ref<Graphic>>& drawOrder,
                    int& depth, std::vector<Ref<Selectable>>& selectables) {
  if (!go.activeInHierarchy()) return;
  // A nested canvas with its own enabled ray caster takes over the owned list for everything below
  // it, while drawOrder and depth still run on with the root. Without one, its graphics stay in
  // the outer canvas's list.
  if (auto* c = go.GetComponent<Canvas>(); c && c->enabled() && HasOwnRaycaster(go)) owned = GraphicsListOf(c);
  for (size_t i = 0; i < go.componentCount(); ++i) {
    Component& comp = go.componentAt(i);
    if (comp.destroyPending()) continue;
    if (auto* g = GameObject::As<Graphic>(&comp); g && g->enabled()) {
      g->depth_ = depth++;
      drawOrder.emplace_back(g);
      if (owned) owned->emplace_back(g);
    }
    if (auto* s = GameObject::As<Selectable>(&comp); s && s->enabled()) {
      s->RefreshState();
      selectables.emplace_back(s);
    }
  }
  const Transform& t = go.transform();
  for (size_t i = 0; i < t.childCount(); ++i) Walk(t.GetChild(i)->gameObject(), owned, drawOrder, depth, selectables);
}

void UiSystem::SortedRoots(std::vector<Canvas*>& roots) const {
  roots.clear();
  for (Canvas* c : Canvas::all())
    if (c->isActiveAndEnabled() && !c->destroyPending() && c->isRootCanvas()) roots.push_back(c);
  // A stable insertion sort: a handful of canvases, and no buffer to allocate
  // as std::stable_sort would every frame.
  for (size_t i = 1; i < roots.size(); ++i) {
    Canvas* c = roots[i];
    size_t j = i;
    // Moves a canvas left only past those it must strictly precede, so ties keep the order of
    // Canvas::all(). Sorting orders 5, 1, 5 become 1, 5, 5 with the two fives unswapped.
    for (; j > 0 && CanvasOrder(c, roots[j - 1]); --j) roots[j] = roots[j - 1];
    roots[j] = c;
  }
}

void UiSystem::UpdateCanvases() {
  // The list's storage is reused from frame to frame; a call made from a
  // callback during this one finds it taken and makes its own.
  std::vector<Canvas*> roots = std::move(rootsScratch_);
  SortedRoots(roots);
  // UpdateKept may give up halfway, with some canvases already laid out; Rebuild then does all of
  // them again from the start.
  if (!keptValid_ || !UpdateKept(roots)) Rebuild(roots);
  rootsScratch_ = std::move(roots);
}

bool UiSystem::UpdateKept(const std::vector<Canvas*>& roots) {
  if (roots.size() != kept_.size()) return false;
  for (size_t i = 0; i < roots.size(); ++i) {
    // The kept scene pointer is compared with the live canvas's scene before it is followed, so a
    // stale one is not dereferenced. It is not null here either, because Rebuild leaves keptValid_
    // false when a root has no scene.
    const RootWalk& w = kept_[i];
    if (w.canvas.get() != roots[i] || roots[i]->gameObject().scene() != w.scene ||
        w.scene->hierarchyVersion() != w.sceneVersion)
      return false;
  }
  // Any change to the shape of the world while this runs (by a layout or
  // state callback) is taken as a reason to walk again.
  const uint64_t version = GameObject::hierarchyVersion();
  for (RootWalk& w : kept_) {
    Canvas* c = w.canvas.get();
    if (!c) return false;
    // Scale, root rectangle, layout and placement run in this order because each works from the
    // result of the one before; Rebuild follows the same order.
    if (auto* scaler = c->GetComponent<CanvasScaler>(); scaler && scaler->enabled()) scaler->Handle();
    c->UpdateRootRect();
    w.layout.Run();
    if (GameObject::hierarchyVersion() != version || !w.rects.Apply()) return false;
    for (size_t k = 0; k < w.selectables.size(); ++k) {
      Selectable* s = w.selectables[k].get();
      if (!s || !s->enabled()) continue;
      // A state change's callback may have changed the groups on the way.
      if (GameObject::hierarchyVersion() != version) return false;
      // groupStart has one entry more than there are selectables, so k + 1 is valid for the last
      // one. If the first selectable has two links and the second has one, groupStart is 0, 2, 3
      // and the second reads link 2 only.
      const uint32_t from = w.groupStart[k], to = w.groupStart[k + 1];
      s->RefreshStateInGroups(CanvasGroup::AllowsInteraction(w.groupLinks.data() + from, to - from));
    }
    if (GameObject::hierarchyVersion() != version) return false;
  }
  return true;
}

void UiSystem::Rebuild(const std::vector<Canvas*>& roots) {
  // A change made while this runs (by a layout or state callback) leaves a
  // scene's version behind, so the next pass rebuilds again.
  const uint64_t version = GameObject::hierarchyVersion();
  kept_.clear();
  keptValid_ = true;
  // Graphics from the previous pass are marked as not listed before the new walk numbers them. One
  // that has since been disabled or moved out keeps -1, which CollectDraws skips.
  for (auto& list : rootGraphics_)
    for (auto& g : list)
      if (Graphic* gr = g.get()) gr->depth_ = -1;
  entries_.clear();
  roots_.clear();
  rootGraphics_.clear();
  // Filled completely before any walk, because Walk holds pointers to the graphics lists inside
  // entries_ and a later push_back could move them.
  for (Canvas* c : Canvas::all())
    if (c->isActiveAndEnabled() && !c->destroyPending()) entries_.push_back({c, {}});
  int order = 0;
  for (Canvas* c : roots) {
    // The weak handle notices when a layout callback destroys the canvas, which the raw pointer
    // could not tell; it is tested again after the layout.
    Ref<Canvas> keep(c);
    if (!keep || !c->isActiveAndEnabled()) continue;
    if (auto* scaler = c->GetComponent<CanvasScaler>(); scaler && scaler->enabled()) scaler->Handle();
    c->UpdateRootRect();
    RootWalk walk;
    walk.canvas = c;
    walk.scene = c->gameObject().scene();
    walk.sceneVersion = walk.scene ? walk.scene->hierarchyVersion() : 0;
    if (!walk.scene) keptValid_ = false;
    if (RectTransform* rt = c->rectTransform()) {
      walk.layout.Collect(*rt);
      walk.layout.Run();
      walk.rects.Collect(*rt);
      if (!walk.rects.Apply()) rt->ApplySubtree();  // changed on the way: rebuilt next pass
    }
    if (!keep) continue;  // destroyed by a layout callback
    // Numbered only for canvases that got this far, so renderOrder_ is the same as the index into
    // roots_ and rootGraphics_.
    c->renderOrder_ = order++;
    roots_.push_back(keep);
    rootGraphics_.emplace_back();
    int depth = 0;
    Walk(c->gameObject(), GraphicsListOf(c), rootGraphics_.back(), depth, walk.selectables);
    walk.groupStart.reserve(walk.selectables.size() + 1);
    for (const Ref<Selectable>& ref : walk.selectables) {
      walk.groupStart.push_back(static_cast<uint32_t>(walk.groupLinks.size()));
      if (Selectable* s = ref.get()) CanvasGroup::CollectChain(s->gameObject(), walk.groupLinks);
    }
    // Closing entry that ends the last selectable's range; with no selectables the list is just a
    // single 0.
    walk.groupStart.push_back(static_cast<uint32_t>(walk.groupLinks.size()));
    kept_.push_back(std::move(walk));
  }
  if (GameObject::hierarchyVersion() != version) keptValid_ = false;
}

const std::vector<Ref<Graphic>>& UiSystem::GraphicsOf(const Canvas& canvas) const {
  static const std::vector<Ref<Graphic>> none;
  for (const auto& e : entries_)
    if (e.canvas.get() == &canvas) return e.graphics;
  return none;
}

// Intersects the rectangles of the enabled masks above the graphic, starting at its parent, so a
// mask on the graphic itself does not clip it. out is left untouched when the result is false.
bool UiSystem::ClipRect(const Graphic& g, UiRect& out) {
  Canvas* cv = g.canvas();
  if (!cv) return false;
  Canvas* root = cv->rootCanvas();
  const Mat4 toCanvas = root->transform().worldToLocalMatrix();
  bool any = false;
  for (GameObject* p = g.gameObject().parent(); p; p = p->parent()) {
    auto* mask = p->GetComponent<RectMask2D>();
    auto* rt = p->GetComponent<RectTransform>();
    if (!mask || !mask->enabled() || !rt) continue;
    Vec3 corners[4];
    rt->GetWorldCorners(corners);
    // The four corners become an axis-aligned box in canvas space, so a rotated mask clips to its
    // bounding box rather than its exact outline.
    Vec2 mn{1e30f, 1e30f}, mx{-1e30f, -1e30f};
    for (const Vec3& w : corners) {
      Vec2 q = toCanvas.MultiplyPoint3x4(w).xy();
      mn = {std::min(mn.x, q.x), std::min(mn.y, q.y)};
      mx = {std::max(mx.x, q.x), std::max(mx.y, q.y)};
    }
    UiRect r{mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
    if (!any) {
      out = r;
      any = true;
    } else {
      float x0 = std::max(out.x, r.x), y0 = std::max(out.y, r.y);
      float x1 = std::min(out.xMax(), r.xMax()), y1 = std::min(out.yMax(), r.yMax());
      // Masks that do not overlap give a width or height of 0 instead of a negative one, and
      // CollectDraws skips those graphics. For example, 0,0,100,50 met by 60,20,100,100 leaves
      // 60,20,40,30.
      out = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    if (p->GetComponent<Canvas>() == root) break;
  }
  return any;
}

void UiSystem::EnsureOverlayCamera() {
  GameObject* go = overlayCamera_.get();
  if (!go) {
    go = GameObject::Create("UI Overlay Camera", &Runtime::Get().keptScene());
    go->setLayer(kOverlayLayer);
    auto* cam = go->AddComponent<Camera>();
    cam->orthographic = true;
    cam->clearFlags = CameraClearFlags::Depth;
    // The unsigned literal matters, since shifting a signed 1 by 31 would leave the range of int.
    cam->cullingMask = 1u << kOverlayLayer;
    cam->depth = kOverlayCameraDepth;
    cam->nearClipPlane = 0.3f;
    cam->farClipPlane = 1000.0f;
    go->AddComponent<UiCanvasDraws>();
    overlayCamera_ = go;
  }
  // World units are screen pixels: origin at the bottom-left corner.
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // Redone on every call so the camera follows a resized screen. At 1920 by 1080 the half height
  // is 540 and the camera sits at 960, 540, which puts world 0,0 in the bottom-left corner. The
  // plane z = 0 is 100 units away, between the near and far planes.
  auto* cam = go->GetComponent<Camera>();
  cam->orthographicSize = h * 0.5f;
  cam->rect = {0, 0, 1, 1};
  go->transform().setPosition({w * 0.5f, h * 0.5f, -100.0f});
  go->transform().setRotation(Quat::Identity());
}

void UiSystem::CollectDraws(RenderQueueBuilder& out, const Camera& camera, const Renderer& proxy) {
  bool overlayCamera = overlayCamera_ && &camera.gameObject() == overlayCamera_.get();
  // Overlays draw in one run: a shared counter keeps their order in the sort.
  float sequence = 1e6f;
  for (size_t ri = 0; ri < roots_.size(); ++ri) {
    Canvas* root = roots_[ri].get();
    if (!root || !root->isActiveAndEnabled()) continue;
    // Overlays go to the overlay camera, camera canvases to the camera they name, and world
    // canvases to any other camera whose culling mask includes the canvas's layer. The & 31 keeps
    // the shift within 32 bits.
    bool mine;
    if (IsOverlay(*root)) mine = overlayCamera;
    else if (root->renderMode == RenderMode::ScreenSpaceCamera) mine = root->worldCamera.get() == &camera;
    else mine = !overlayCamera && (camera.cullingMask & (1u << (root->gameObject().layer() & 31)));
    if (!mine) continue;
    const Mat4 toCanvas = root->transform().worldToLocalMatrix();
    const Mat4& canvasToWorld = root->transform().localToWorldMatrix();
    float baseDepth = 0;
    if (!overlayCamera) baseDepth = Vec3::Dot(root->transform().position() - camera.transform().position(), camera.transform().forward());
    for (const Ref<Graphic>& ref : rootGraphics_[ri]) {
      Graphic* g = ref.get();
      if (!g || !g->isActiveAndEnabled() || g->depth() < 0) continue;
      Color tint = g->tint();
      // Group alpha is multiplied into the tint before the mesh is built, so a fully faded group
      // costs no mesh or clipping work.
      tint.a *= CanvasGroup::GroupAlpha(g->gameObject());
      if (tint.a <= 0) continue;
      g->BuildMesh(scratch_);
      if (scratch_.vertices.empty()) continue;
      UiRect clip;
      bool clipped = ClipRect(*g, clip);
      if (clipped && (clip.width <= 0 || clip.height <= 0)) continue;
      // Vertices go from the graphic's space into the root canvas's space, where ClipRect gives
      // its rectangle, and emit takes them on to world space. Only x and y are kept, so everything
      // ends up flat on the canvas plane.
      Mat4 toCanvasSpace = toCanvas * g->transform().localToWorldMatrix();
      Material* material = g->material ? g->material.get() : g->defaultMaterial().get();
      Texture* texture = g->mainTexture();
      if (!texture) texture = Texture2D::whiteTexture().get();
      float depth = overlayCamera ? sequence : baseDepth + sequence * 1e-9f;
      sequence -= 1;
      DrawItem& item = out.BeginQuads(proxy, material, texture, depth);
      item.queue = RenderQueue::Transparent;
      // Overlays share sorting order 0 because roots_ is already sorted, and the falling sequence
      // number alone carries their order.
      item.sortingOrder = overlayCamera ? 0 : root->sortingOrder;
      auto emit = [&](const std::vector<UiVertex>& poly) {
        // A convex polygon as a fan of quads (a triangle repeats its last corner).
        for (size_t i = 1; i + 1 < poly.size(); i += 2) {
          const UiVertex* q[4] = {&poly[0], &poly[i], &poly[i + 1], i + 2 < poly.size() ? &poly[i + 2] : &poly[i + 1]};
          for (const UiVertex* v : q) {
            Vec3 world = canvasToWorld.MultiplyPoint3x4(Vec3(v->position));
            out.vertices.push_back({world, v->uv, PackColor(v->color * tint)});
          }
        }
      };
      std::vector<UiVertex> poly(4);
      // The mesh is read as independent quads of four vertices; an incomplete group at the end is
      // ignored.
      for (size_t qi = 0; qi + 3 < scratch_.vertices.size(); qi += 4) {
        for (int k = 0; k < 4; ++k) {
          UiVertex v = scratch_.vertices[qi + k];
          v.position = toCanvasSpace.MultiplyPoint3x4(Vec3(v.position)).xy();
          poly[k] = v;
        }
        if (clipped) emit(ClipPolygon(poly, clip));
        else emit(poly);
      }
      out.EndQuads(item);
    }
  }
}

}  // namespace engine
