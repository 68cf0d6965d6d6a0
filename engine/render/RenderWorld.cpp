/*
 * Decides which renderers each enabled camera sees, tells their objects, and draws through the
 * installed device. Renderers sit in renderers_ beside a parallel Slot array with their last box,
 * layer and answer, so both arrays must change together. RenderFrame refreshes changed slots,
 * tests them against the camera planes, sends the visibility callbacks, then notifies and draws
 * camera by camera. With a single camera, Reuse lets a box skip its test until the planes have
 * moved far enough to alter the answer.
 */
#include "engine/render/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Projector.h"
#include "engine/render/Register.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/text/TextShaper.h"

namespace engine {

// ---- frustum ----

Frustum Frustum::FromMatrix(const Mat4& m) {
  // Gribb/Hartmann: planes from the rows of the clip matrix.
  auto row = [&](int r) { return Vec4{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
  Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  auto add = [](Vec4 a, Vec4 b, float s) { return Vec4{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w}; };
  Frustum f;
  // A point is inside when -w <= x <= w in clip space, so w + x >= 0 gives row 3 plus row 0 and w
  // - x >= 0 gives row 3 minus row 0; y and z follow alike. The planes are not normalized, so
  // their values are scaled distances.
  f.planes[0] = add(r3, r0, 1);
  f.planes[1] = add(r3, r0, -1);
  f.planes[2] = add(r3, r1, 1);
  f.planes[3] = add(r3, r1, -1);
  f.planes[4] = add(r3, r2, 1);
  f.planes[5] = add(r3, r2, -1);
  return f;
}

FrustumPlanes::FrustumPlanes(const Frustum& f) : f_(f) {
  for (int i = 0; i < 8; ++i) {
    const Vec4& p = f.planes[i < 6 ? i : 0];  // spare lanes repeat plane 0
    nx_[i] = p.x, ny_[i] = p.y, nz_[i] = p.z, w_[i] = p.w;
    ax_[i] = std::fabs(p.x), ay_[i] = std::fabs(p.y), az_[i] = std::fabs(p.z);
  }
}

inline bool FrustumPlanes::Intersects(const Bounds& b) const {
#if defined(__SSE2__)
  const __m128 ex = _mm_set1_ps(b.extents.x), ey = _mm_set1_ps(b.extents.y), ez = _mm_set1_ps(b.extents.z);
  const __m128 cx = _mm_set1_ps(b.center.x), cy = _mm_set1_ps(b.center.y), cz = _mm_set1_ps(b.center.z);
  // Side planes first; most boxes that are out are off to a side, and the
  // near and far planes need not be tested for them.
  for (int h = 0; h < 8; h += 4) {
    // r is how far the box reaches along the plane normal and d the plane value of its centre, so
    // d + r belongs to the corner furthest inside.
    __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, _mm_load_ps(ax_ + h)), _mm_mul_ps(ey, _mm_load_ps(ay_ + h))),
                          _mm_mul_ps(ez, _mm_load_ps(az_ + h)));
    __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(nx_ + h), cx), _mm_mul_ps(_mm_load_ps(ny_ + h), cy)),
                                     _mm_mul_ps(_mm_load_ps(nz_ + h), cz)),
                          _mm_load_ps(w_ + h));
    // Strictly below zero, so a box that just touches a plane counts as seen; a NaN compares false
    // and does not reject the box either.
    if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(d, r), _mm_setzero_ps())) != 0) return false;
  }
  return true;
#else
  return f_.Intersects(b);
#endif
}

inline bool FrustumPlanes::Intersects(const Bounds& b, float& margin) const {
#if defined(__SSE2__)
  const __m128 ex = _mm_set1_ps(b.extents.x), ey = _mm_set1_ps(b.extents.y), ez = _mm_set1_ps(b.extents.z);
  const __m128 cx = _mm_set1_ps(b.center.x), cy = _mm_set1_ps(b.center.y), cz = _mm_set1_ps(b.center.z);
  __m128 v[2];
  for (int h = 0; h < 2; ++h) {
    const int o = 4 * h;
    __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, _mm_load_ps(ax_ + o)), _mm_mul_ps(ey, _mm_load_ps(ay_ + o))),
                          _mm_mul_ps(ez, _mm_load_ps(az_ + o)));
    __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(nx_ + o), cx), _mm_mul_ps(_mm_load_ps(ny_ + o), cy)),
                                     _mm_mul_ps(_mm_load_ps(nz_ + o), cz)),
                          _mm_load_ps(w_ + o));
    v[h] = _mm_add_ps(d, r);
  }
  const __m128 zero = _mm_setzero_ps();
  const bool seen = _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(v[0], zero), _mm_cmplt_ps(v[1], zero))) == 0;
  // _mm_min_ps can drop a NaN depending on operand order, so NaNs are looked for before the
  // minimum is taken.
  if (_mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(v[0], v[0]), _mm_cmpunord_ps(v[1], v[1]))) != 0) {
    margin = std::numeric_limits<float>::quiet_NaN();
    return seen;
  }
  __m128 m = _mm_min_ps(v[0], v[1]);
  // Folds four lanes into one: (5, 2, 7, 3) against its swapped halves gives (5, 2, 5, 2), and the
  // swap of neighbours below leaves 2 in every lane.
  m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  const float least = _mm_cvtss_f32(m);
  // Not negative either way: a least value of 2 means some plane must lose 2 before the box goes
  // out, while -3 gives 3, which the worst plane must gain before the box can come in.
  margin = seen ? least : -least;
  return seen;
#else
  float least = HUGE_VALF;
  bool seen = true;
  for (const Vec4& p : f_.planes) {
    float r = b.extents.x * std::fabs(p.x) + b.extents.y * std::fabs(p.y) + b.extents.z * std::fabs(p.z);
    float d = p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w;
    float v = d + r;
    if (v < 0) seen = false;
    if (std::isnan(v)) least = v;
    else if (!std::isnan(least)) least = std::min(least, v);
  }
  margin = seen ? least : -least;
  return seen;
#endif
}

double FrustumPlanes::DriftFrom(const FrustumPlanes& before, double reach) const {
  double drift = 0;
  for (int i = 0; i < 6; ++i) {
    // Centre and extent together are at most reach on each axis, so a normal change of 0.01 summed
    // over the axes at reach 200 moves a value by at most 2; a change of 0.5 in w makes that 2.5.
    const double dn = std::fabs(double{nx_[i]} - before.nx_[i]) + std::fabs(double{ny_[i]} - before.ny_[i]) +
                      std::fabs(double{nz_[i]} - before.nz_[i]);
    const double d = dn * reach + std::fabs(double{w_[i]} - before.w_[i]);
    if (!(d <= drift)) drift = d;  // a NaN stays
  }
  return drift;
}

double FrustumPlanes::NormSum() const {
  double n = 0;
  for (int i = 0; i < 6; ++i) n = std::max(n, double{ax_[i]} + ay_[i] + az_[i]);
  return n;
}

double FrustumPlanes::Offset() const {
  double w = 0;
  for (int i = 0; i < 6; ++i) w = std::max(w, std::fabs(double{w_[i]}));
  return w;
}

inline const Bounds& RenderWorld::CullingBoundsOf(const Renderer& r) {
  return r.spriteRenderer_ ? static_cast<const SpriteRenderer&>(r).SpriteRenderer::cullingBounds() : r.cullingBounds();
}

// ---- registry ----

RenderWorld& RenderWorld::Get() {
  static RenderWorld* w = new RenderWorld();  // lives for the process
  return *w;
}

void RenderWorld::Add(Renderer* r) {
  if (r->worldSlot_ >= 0) return;
  r->worldSlot_ = static_cast<int32_t>(renderers_.size());
  renderers_.push_back(r);
  Slot& s = slots_.emplace_back();
  // Sprite renderers report changes through a transform watch; others get none here and are read
  // again each frame. Both start with a full refresh, which fills in box and layer.
  s.polled = r->spriteRenderer_ ? 0 : 1;
  s.refresh = kLayerAndBox;
  s.visible = r->visible_ ? 1 : 0;
  r->watch_.noted = 0;
  if (!s.polled) r->transform().AddWatch(r->watch_);
}

void RenderWorld::Remove(Renderer* r) {
  if (r->worldSlot_ < 0) return;
  auto slot = static_cast<size_t>(r->worldSlot_);
  // Fills the gap with the last entry, in both arrays alike: removing slot 1 of 4 moves slot 3 to
  // slot 1. If r is itself the last, it is given its own slot again, so worldSlot_ may become -1
  // only afterwards.
  renderers_[slot] = renderers_.back();
  renderers_[slot]->worldSlot_ = static_cast<int32_t>(slot);
  renderers_.pop_back();
  slots_[slot] = slots_.back();
  slots_.pop_back();
  r->worldSlot_ = -1;
  Transform::RemoveWatch(r->watch_);
  // A renderer switched off while seen stops being visible; its object hears
  // about it at the next render (not from inside OnDisable).
  if (r->visible_) {
    r->visible_ = false;
    if (!r->destroyPending()) pendingInvisible_.emplace_back(r);
  }
}

inline void RenderWorld::Refresh(Slot& s, Renderer& r) {
  if (s.refresh == kLayerAndBox) s.layerBit = 1u << (r.gameObject().layer() & 31);
  // Taking the note cleans the world matrix (and those above it): the box
  // of a watched (sprite) renderer reads the transform's world version, and
  // the transform's early stop of its change walk relies on that.
  s.world = CullingBoundsOf(r);
  // Cleared once the box is read, so that the next change is reported again; left set, it would
  // filter that change out and the slot would keep an old box.
  r.watch_.noted = 0;
  s.refresh = s.polled ? kLayerAndBox : 0;
}

void RenderWorld::Add(Camera* c) {
  if (std::find(cameras_.begin(), cameras_.end(), c) == cameras_.end()) cameras_.push_back(c);
}
void RenderWorld::Remove(Camera* c) {
  std::erase(cameras_, c);
  // Another camera could later be allocated at this address and pass for the old one in
  // AdvanceReuse.
  if (reuse_.camera == c) reuse_.valid = false;
  if (current_ == c) current_ = nullptr;
}
void RenderWorld::Add(Light* l) {
  if (std::find(lights_.begin(), lights_.end(), l) == lights_.end()) lights_.push_back(l);
}
void RenderWorld::Remove(Light* l) { std::erase(lights_, l); }
void RenderWorld::Add(Projector* p) {
  if (std::find(projectors_.begin(), projectors_.end(), p) == projectors_.end()) projectors_.push_back(p);
}
void RenderWorld::Remove(Projector* p) { std::erase(projectors_, p); }

// Forgets everything without sending callbacks. Each renderer's slot goes back to -1, so its own
// Remove or destructor later does not index the emptied arrays.
void RenderWorld::Reset() {
  for (Renderer* r : renderers_) {
    r->worldSlot_ = -1;
    Transform::RemoveWatch(r->watch_);
  }
  renderers_.clear();
  slots_.clear();
  cameras_.clear();
  lights_.clear();
  projectors_.clear();
  pendingInvisible_.clear();
  spare_ = {};
  reuse_ = {};
  current_ = nullptr;
}

void RenderWorld::AdvanceReuse(const Camera& camera, const FrustumPlanes& planes) {
  Reuse& u = reuse_;
  const double drift = u.valid ? planes.DriftFrom(u.planes, u.reach) : 0;
  if (!u.valid || u.camera != &camera || u.mask != camera.cullingMask || !std::isfinite(drift)) {
    u = {};
    u.valid = true;
    u.camera = &camera;
    u.mask = camera.cullingMask;
    for (Slot& s : slots_) s.due = -HUGE_VAL;
  }
  // travel must grow before any slot is compared with it, using the reach that covers the boxes
  // tested so far. Widen then renews slack for these planes and never lowers it.
  u.travel += drift;
  u.planes = planes;
  u.normSum = planes.NormSum();
  u.offset = planes.Offset();
  u.Widen(u.reach);
}

// ---- drawing ----

namespace {
bool CameraOrder(const Camera* a, const Camera* b) { return a->depth < b->depth; }

void SortDraws(std::vector<DrawItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    // The bound is inclusive: queue 2500 sorts as opaque and 2501 as transparent, where depths 12
    // and 5 come in that order.
    if (a.queue <= 2500) {
      // Opaque: group by material and texture, then near to far.
      if (a.material != b.material) return a.material < b.material;
      if (a.texture != b.texture) return a.texture < b.texture;
      return a.depth < b.depth;
    }
    // Transparent: sorting layer and order first, then far to near; equal
    // depths keep material groups together so that they batch.
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer < b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.material != b.material) return a.material < b.material;
    return a.texture < b.texture;
  });
}

template <class Fn>
void CallOn(GameObject& go, Hook hook, bool enabledOnly, Fn fn) {
  // Gathered first because a handler may add, remove or destroy components while the calls run;
  // each Ref is checked again just before its own call.
  std::vector<Ref<Component>> targets;
  for (size_t i = 0; i < go.componentCount(); ++i) {
    Component& c = go.componentAt(i);
    if (c.type().has(hook) && !c.destroyPending()) targets.emplace_back(&c);
  }
  for (auto& r : targets) {
    Component* c = r.get();
    if (!c || (enabledOnly && !c->isActiveAndEnabled())) continue;
    try {
      fn(*c);
    } catch (const std::exception& e) {
      Log::Error(c->type().name() + " failed: " + e.what());
    }
  }
}
}  // namespace

void RenderWorld::BuildDrawList(const Camera& camera, RenderQueueBuilder& out, std::vector<Renderer*>* seen) {
  out.Clear();
  FrustumPlanes f(Frustum::FromMatrix(camera.cachedViewProjection()));
  // Reads layers and boxes from the renderers themselves, not from the slots, so changes made by
  // handlers since the culling pass count. Collect must not add or remove renderers, as this loop
  // walks renderers_ directly.
  for (Renderer* r : renderers_) {
    if (!(camera.cullingMask & (1u << (r->gameObject().layer() & 31)))) continue;
    if (!f.Intersects(CullingBoundsOf(*r))) continue;
    if (seen) seen->push_back(r);
    r->Collect(out, camera);
  }
  SortDraws(out.items);
}

SceneLighting RenderWorld::Lighting(const Camera&) const {
  SceneLighting l;
  for (Light* light : lights_)
    if (light->isActiveAndEnabled()) {
      l.light = light;
      break;
    }
  l.shadows = l.light && l.light->shadows != LightShadows::None && QualitySettings::shadows() != ShadowQuality::Disable;
  l.shadowResolution = QualitySettings::shadowResolution();
  for (Projector* p : projectors_)
    if (p->isActiveAndEnabled() && p->material) l.projectors.push_back(p);
  return l;
}

void RenderWorld::RenderCamera(Camera& camera) {
  RenderDevice* dev = RenderDevice::current();
  if (!dev) return;
  text::GlyphAtlas::Get().Flush();
  BuildDrawList(camera, scratch_);
  text::GlyphAtlas::Get().Flush();
  RenderTexture* target = camera.targetTexture ? camera.targetTexture.get() : RenderTexture::active();
  dev->DrawCamera(camera, scratch_, target, Lighting(camera));
}

void RenderWorld::RenderFrame() {
  // Renderers switched off while seen.
  if (!pendingInvisible_.empty())
    for (auto& r : std::exchange(pendingInvisible_, {}))
      if (Renderer* rr = r.get(); rr && !rr->visible_)
        CallOn(rr->gameObject(), HookVisibility, false, [](Component& c) { c.OnBecameInvisible(); });

  FrameLists fl = std::move(spare_);
  for (Camera* c : cameras_)
    if (c->isActiveAndEnabled()) fl.cams.push_back(c);
  if (fl.cams.size() > 1) std::stable_sort(fl.cams.begin(), fl.cams.end(), CameraOrder);
  const size_t nc = fl.cams.size();
  if (fl.cull.size() < nc) fl.cull.resize(nc);
  if (fl.willRender.size() < nc) fl.willRender.resize(nc);
  for (size_t ci = 0; ci < nc; ++ci) {
    const Camera* cam = fl.cams[ci];
    FrameLists::Cull& cull = fl.cull[ci];
    const Mat4& vp = cam->cachedViewProjection();
    if (cull.camera != cam || cull.viewStamp != cam->viewStamp_) {
      cull.planes = FrustumPlanes(Frustum::FromMatrix(vp));
      cull.camera = cam;
      cull.viewStamp = cam->viewStamp_;
    }
  }

  // Culling: who does each camera see, and whose visibility changes? One
  // pass over the renderers; the lists stay in renderer order.
  const uint64_t hierarchy = GameObject::hierarchyVersion();
  auto hears = [hierarchy](Slot& s, const Renderer& r) {
    if (s.hearsVersion != hierarchy) {
      s.hears = r.hearsWillRender() ? 1 : 0;
      s.hearsVersion = hierarchy;
    }
    return s.hears != 0;
  };
  // Records flips only. Handlers wait until the pass is over, since they may add or remove
  // renderers and so move the slots being walked.
  auto settle = [&fl](Slot& s, Renderer* r, bool seen) {
    if (seen == (s.visible != 0)) return;
    s.visible = seen ? 1 : 0;
    r->visible_ = seen;
    fl.changes.emplace_back(r, seen);
  };
  const size_t n = renderers_.size();
  if (nc == 1) {
    const FrustumPlanes& f = fl.cull[0].planes;
    const uint32_t mask = fl.cams[0]->cullingMask;
    std::vector<Ref<Renderer>>& heard = fl.willRender[0];
    AdvanceReuse(*fl.cams[0], f);
    Reuse& u = reuse_;
    for (size_t i = 0; i < n; ++i) {
      Slot& s = slots_[i];
      bool seen;
      if (s.refresh) Refresh(s, *renderers_[i]);
      else if (s.due > u.horizon()) {
        // Skipping the test must not skip the notice: OnWillRenderObject is due in each frame the
        // object is seen.
        if (s.visible && hears(s, *renderers_[i])) heard.emplace_back(renderers_[i]);
        continue;  // the answer stands, so does the visibility
      }
      if (!(mask & s.layerBit)) {
        seen = false;
        s.due = HUGE_VAL;  // until the layer (a refresh) or the mask (a fresh start) changes
      } else {
        float margin;
        seen = f.Intersects(s.world, margin);
        const Bounds& b = s.world;
        // Centre (100, -250, 4) with extents (5, 10, 1) gives 105, 260 and 5, so a reach of 260.
        const double reach =
            std::max({double{std::fabs(b.center.x)} + std::fabs(b.extents.x), double{std::fabs(b.center.y)} + std::fabs(b.extents.y),
                      double{std::fabs(b.center.z)} + std::fabs(b.extents.z)});
        if (!std::isfinite(reach) || std::isnan(margin)) {
          // An infinite reach would make slack infinite and put every other box up for testing as
          // well, so it is kept out of Widen.
          s.due = -HUGE_VAL;  // tested every frame
        } else {
          // Later drift must be computed for the furthest box with a kept answer, or that box's
          // movement would be underestimated.
          if (reach > u.reach) u.Widen(reach);
          // Tested at travel 10 with margin 3, the box is due at 13. With slack 0.01 and a drift
          // of 0.5 a frame, the horizon is 12.52 after five frames and 13.02 after six, when it is
          // tested again.
          s.due = u.travel + margin;
        }
      }
      if (seen && hears(s, *renderers_[i])) heard.emplace_back(renderers_[i]);
      settle(s, renderers_[i], seen);
    }
  } else {
    // Slots are refreshed here without updating due, so the next frame with a single camera has to
    // start afresh. With no enabled camera this branch also runs and turns every visible renderer
    // invisible.
    reuse_.valid = false;
    for (size_t i = 0; i < n; ++i) {
      Slot& s = slots_[i];
      if (s.refresh) Refresh(s, *renderers_[i]);
      bool seen = false;
      for (size_t ci = 0; ci < nc; ++ci) {
        if (!(fl.cams[ci]->cullingMask & s.layerBit) || !fl.cull[ci].planes.Intersects(s.world)) continue;
        // No early exit after the first hit: each camera that sees the object needs it in its own
        // list.
        seen = true;
        if (hears(s, *renderers_[i])) fl.willRender[ci].emplace_back(renderers_[i]);
      }
      settle(s, renderers_[i], seen);
    }
  }

  // Visibility changes.
  for (auto& [ref, visible] : fl.changes) {
    Renderer* r = ref.get();
    if (!r) continue;
    if (visible) CallOn(r->gameObject(), HookVisibility, false, [](Component& c) { c.OnBecameVisible(); });
    else CallOn(r->gameObject(), HookVisibility, false, [](Component& c) { c.OnBecameInvisible(); });
  }

  // Each camera: the objects it is about to draw hear of it, then it draws.
  RenderDevice* dev = RenderDevice::current();
  if (dev) dev->BeginFrame(Screen::width(), Screen::height());
  for (size_t ci = 0; ci < nc; ++ci) {
    Camera* cam = fl.cams[ci];
    current_ = cam;
    for (auto& ref : fl.willRender[ci])
      if (Renderer* r = ref.get())
        CallOn(r->gameObject(), HookWillRender, true, [](Component& c) { c.OnWillRenderObject(); });
    current_ = nullptr;
    // The handlers may have switched off or destroyed the camera, so its address is looked up in
    // cameras_ before it is dereferenced.
    if (dev && std::find(cameras_.begin(), cameras_.end(), cam) != cameras_.end() && cam->isActiveAndEnabled())
      RenderCamera(*cam);
  }
  if (dev) dev->EndFrame();

  // Clearing keeps the memory for the next frame; cull stays filled because its planes are reused
  // while the view stamp holds.
  fl.cams.clear();
  for (auto& heard : fl.willRender) heard.clear();
  fl.changes.clear();
  spare_ = std::move(fl);
}

namespace {
class RenderSystem final : public System {
 public:
  int order() const override { return 100; }
  void OnRender() override { RenderWorld::Get().RenderFrame(); }
  void OnReset() override { RenderWorld::Get().Reset(); }
};
}  // namespace

void RegisterRenderSystem() {
  Runtime::RegisterSystem([] { return std::make_unique<RenderSystem>(); });
}

}  // namespace engine
