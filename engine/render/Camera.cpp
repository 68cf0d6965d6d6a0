/*
 * Maps between world, viewport and pixel coordinates for a camera, and holds the window size used
 * when there is no target texture. pixelRect gives the area drawn to, aspect follows from it
 * unless overridden, and the projection builds on that. The combined matrix is cached and checked
 * on use, since the public fields can change without notice. Enabled cameras are registered with
 * RenderWorld, whose list main and allCameras search.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/render/AssetFields.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/Window.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Camera)

Camera::~Camera() { RenderWorld::Get().Remove(this); }

// ---- Screen ----

void Screen::SetSize(int w, int h, float dpi) {
  // At least one pixel each way, so neither size can be zero. Leaving out dpi sets it back to 96.
  width_ = std::max(w, 1);
  height_ = std::max(h, 1);
  dpi_ = dpi;
}
bool Screen::fullScreen() { return Window::instance() && Window::instance()->fullscreen(); }
void Screen::setFullScreen(bool on) {
  if (Window* w = Window::instance(); w && w->fullscreen() != on) w->ToggleFullscreen();
}

// ---- Camera ----

namespace {
// Camera looks along +z in a left-handed world; GL looks along -z.
Mat4 FlipZ() {
  Mat4 m;
  m.m[10] = -1;
  return m;
}
}  // namespace

RectInt Camera::pixelRect() const {
  int tw = targetTexture ? targetTexture->width() : Screen::width();
  int th = targetTexture ? targetTexture->height() : Screen::height();
  Rect r = rect;
  float x0 = std::clamp(r.x, 0.0f, 1.0f), y0 = std::clamp(r.y, 0.0f, 1.0f);
  float x1 = std::clamp(r.x + r.width, 0.0f, 1.0f), y1 = std::clamp(r.y + r.height, 0.0f, 1.0f);
  RectInt out;
  out.x = static_cast<int>(std::lround(x0 * static_cast<float>(tw)));
  out.y = static_cast<int>(std::lround(y0 * static_cast<float>(th)));
  // Both edges are rounded and the width is their difference, so side-by-side cameras meet without
  // gap or overlap. In a target 1281 pixels wide, the left half covers 0 to 641 and the right half
  // starts at 641 with width 640.
  out.width = std::max(1, static_cast<int>(std::lround(x1 * static_cast<float>(tw))) - out.x);
  out.height = std::max(1, static_cast<int>(std::lround(y1 * static_cast<float>(th))) - out.y);
  return out;
}

float Camera::aspect() const {
  if (aspectOverride_ > 0) return aspectOverride_;
  RectInt r = pixelRect();
  return static_cast<float>(r.width) / static_cast<float>(r.height);
}

Mat4 Camera::worldToCameraMatrix() const {
  const Transform& t = transform();
  Mat4 tr = Mat4::TRS(t.position(), t.rotation(), Vec3::One());
  // The unit scale above keeps a scaled camera object from stretching the view. The inverse
  // applies first, then the flip: a point 5 units ahead goes from z 5 to z -5.
  return FlipZ() * tr.inverse();
}

const Mat4& Camera::cachedViewProjection() const {
  static_assert(sizeof(ProjectionKey) == 24, "ProjectionKey must have no padding");
  ProjectionKey k;
  k.orthographicSize = orthographicSize;
  k.fieldOfView = fieldOfView;
  k.nearClipPlane = nearClipPlane;
  k.farClipPlane = farClipPlane;
  k.aspect = aspect();
  k.orthographic = orthographic ? 1u : 0u;
  const uint64_t version = transform().worldVersion();
  // A viewStamp_ of 0 forces the first build, whatever the key holds. When only the pose has
  // changed, projection_ is reused and just the view part is redone.
  const bool projectionChanged = viewStamp_ == 0 || std::memcmp(&k, &projectionKey_, sizeof k) != 0;
  if (projectionChanged || version != viewWorldVersion_) {
    if (projectionChanged) projection_ = projectionMatrix();
    viewProjection_ = projection_ * worldToCameraMatrix();
    projectionKey_ = k;
    viewWorldVersion_ = version;
    viewStamp_ = ++viewStampClock_;
  }
  return viewProjection_;
}

Mat4 Camera::projectionMatrix() const {
  float a = aspect();
  // An empty depth range would make the matrix divide by zero, so far is kept past near: near 0.3
  // with far 0.1 gives far 0.301.
  float n = std::max(nearClipPlane, 1e-4f), f = std::max(farClipPlane, n + 1e-3f);
  if (orthographic) {
    float h = orthographicSize;
    return Mat4::Ortho(-h * a, h * a, -h, h, n, f);
  }
  return Mat4::Perspective(std::clamp(fieldOfView, 0.01f, 179.0f), a, n, f);
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
  Vec4 clip = viewProjection() * Vec4{world.x, world.y, world.z, 1};
  // In perspective, w is close to 0 for points in the camera's own plane, so a tiny fixed divisor
  // replaces it. Points behind the camera still get an x and y; the negative distance is what
  // tells them apart.
  float w = std::fabs(clip.w) > 1e-8f ? clip.w : 1e-8f;
  const Transform& t = transform();
  float dist = Vec3::Dot(world - t.position(), t.forward());
  return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, dist};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  Vec3 v = WorldToViewportPoint(world);
  RectInt r = pixelRect();
  return {static_cast<float>(r.x) + v.x * static_cast<float>(r.width), static_cast<float>(r.y) + v.y * static_cast<float>(r.height), v.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 vp) const {
  float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
  // Half the view height at distance vp.z: constant in orthographic, growing with distance in
  // perspective, about 5.77 for 60 degrees at z 10. At z 0 a perspective camera returns its own
  // position for any x and y.
  float halfH = orthographic ? orthographicSize : vp.z * std::tan(fieldOfView * kDeg2Rad * 0.5f);
  float halfW = halfH * aspect();
  const Transform& t = transform();
  return t.position() + t.rotation() * Vec3{nx * halfW, ny * halfH, vp.z};
}

Vec3 Camera::ScreenToViewportPoint(Vec3 s) const {
  RectInt r = pixelRect();
  return {(s.x - static_cast<float>(r.x)) / static_cast<float>(r.width), (s.y - static_cast<float>(r.y)) / static_cast<float>(r.height), s.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

void Camera::Render() { RenderWorld::Get().RenderCamera(*this); }

void Camera::AddPostEffect(Component* owner, std::shared_ptr<Material> material) {
  // Removing the owner's old entry first keeps one effect per owner; adding again moves it to the
  // end of the order.
  RemovePostEffect(owner);
  postEffects_.push_back({Ref<Component>(owner), std::move(material)});
}

void Camera::RemovePostEffect(Component* owner) {
  std::erase_if(postEffects_, [owner](const PostEffect& e) { return !e.owner || e.owner.get() == owner; });
}

Camera* Camera::main() {
  for (Camera* c : RenderWorld::Get().cameras())
    if (c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
  return nullptr;
}

Camera* Camera::current() { return RenderWorld::Get().currentCamera(); }

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (Camera* c : RenderWorld::Get().cameras())
    if (c->isActiveAndEnabled()) out.push_back(c);
  // The stable sort leaves cameras of equal depth in the order of RenderWorld's list.
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

void Camera::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("orthographic", orthographic);
  f.field("orthographicSize", orthographicSize);
  f.field("fieldOfView", fieldOfView);
  f.field("nearClipPlane", nearClipPlane);
  f.field("farClipPlane", farClipPlane);
  f.field("clearFlags", clearFlags);
  f.field("backgroundColor", backgroundColor);
  f.field("depth", depth);
  f.field("cullingMask", cullingMask);
  f.field("rect", rect);
  f.field("targetTexture", targetTexture);
}

void Camera::OnEnable() { RenderWorld::Get().Add(this); }
void Camera::OnDisable() { RenderWorld::Get().Remove(this); }

}  // namespace engine
