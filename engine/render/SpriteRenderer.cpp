/*
 * Draws a sprite as a single quad or, for a large picture in opaque colours, as the boxes of its
 * coverage. Collect runs once per camera and writes world-space vertices with the tint packed into
 * each. Replacing the sprite goes through SpriteField, which tells the render pass that the
 * culling box it keeps is out of date.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/core/Transform.h"
#include "engine/render/AssetFields.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/Material.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(SpriteRenderer)

SpriteField& SpriteField::operator=(std::shared_ptr<Sprite> s) {
  // Copy assignment, reset and the field traits all end here, so each of them notifies the
  // renderer. The new sprite is stored before the call.
  sprite_ = std::move(s);
  owner_->cullingInputChanged();
  return *this;
}

void FieldTraits<SpriteField>::read(SpriteField& v, const Json& j, ReadContext& c) {
  // Reads into a local pointer that starts as the present sprite, then assigns it, because writing
  // to the field's own pointer would bypass the notification.
  std::shared_ptr<Sprite> s = v.shared();
  FieldTraits<std::shared_ptr<Sprite>>::read(s, j, c);
  v = std::move(s);
}

Json FieldTraits<SpriteField>::write(const SpriteField& v, WriteContext& c) {
  return FieldTraits<std::shared_ptr<Sprite>>::write(v.shared(), c);
}

SpriteRenderer::SpriteRenderer() {
  spriteRenderer_ = true;
  shadowCastingMode = ShadowCastingMode::Off;
  receiveShadows = false;
}

const std::shared_ptr<Material>& SpriteRenderer::defaultMaterial() {
  // Built on the first call and then shared, so that sprites without a material of their own can
  // fall into one batch.
  static std::shared_ptr<Material> m = [] {
    auto mat = std::make_shared<Material>("Sprites/Default");
    mat->name = "Sprites-Default";
    return mat;
  }();
  return m;
}

void SpriteRenderer::Awake() {
  // Collect draws nothing without a material; one that is already set is kept.
  if (sharedMaterials().empty() || !sharedMaterial()) setSharedMaterial(defaultMaterial());
}

void SpriteRenderer::Collect(RenderQueueBuilder& out, const Camera& camera) {
  Material* mat = sharedMaterial().get();
  if (!sprite || !mat || color.a <= 0) return;
  const Mat4& m = transform().localToWorldMatrix();
  Bounds lb = sprite->bounds();
  Vec3 mn = lb.min(), mx = lb.max();
  Vec4 uv = sprite->uvRect();
  const Transform& ct = camera.transform();
  Vec3 center = m.MultiplyPoint3x4({0, 0, 0});
  // The sorting depth is the distance of the object's origin, where the pivot lies, along the
  // camera's forward axis, not that of the picture's centre.
  DrawItem& d = out.BeginQuads(*this, mat, sprite->texture().get(), Vec3::Dot(center - ct.position(), ct.forward()));
  uint32_t c = PackColor(color);
  // A large picture in opaque colours is drawn as its non-empty cells
  // (premultiplied alpha draws nothing where a texel is empty), its opaque
  // ones first. Those overlap, which only opaque colours hide.
  const SpriteCoverage* cover = nullptr;
  // The coverage is asked for last, so that the texture's pixels are scanned only for a sprite
  // that passes the cheaper tests.
  if (color.a >= 1 && mat->shader().name() == "Sprites/Default" &&
      (!mat->HasProperty("_Color") || mat->color().a >= 1))
    cover = sprite->coverage();
  if (!cover) {
    float u0 = flipX ? uv.z : uv.x, u1 = flipX ? uv.x : uv.z;
    float v0 = flipY ? uv.w : uv.y, v1 = flipY ? uv.y : uv.w;
    // Mirrors the box about the pivot while the texture edges above swap sides: x from -0.5 to 1.5
    // becomes -1.5 to 0.5, with the picture's right edge now on the left.
    if (flipX) { float t = -mn.x; mn.x = -mx.x; mx.x = t; }
    if (flipY) { float t = -mn.y; mn.y = -mx.y; mx.y = t; }
    out.vertices.push_back({m.MultiplyPoint3x4({mn.x, mn.y, 0}), {u0, v0}, c});
    out.vertices.push_back({m.MultiplyPoint3x4({mx.x, mn.y, 0}), {u1, v0}, c});
    out.vertices.push_back({m.MultiplyPoint3x4({mx.x, mx.y, 0}), {u1, v1}, c});
    out.vertices.push_back({m.MultiplyPoint3x4({mn.x, mx.y, 0}), {u0, v1}, c});
    out.EndQuads(d);
    return;
  }
  // Texel (x, y) of the rect, from its bottom-left corner, in the object's
  // plane and in the texture; a flip mirrors the plane about the pivot.
  const Rect r = sprite->rect();
  // Local units and texture coordinates per texel. The rect's sides are not zero here, since
  // coverage() returns null for a rect under kMinTexels.
  const float sx = (mx.x - mn.x) / r.width, sy = (mx.y - mn.y) / r.height;
  const float su = (uv.z - uv.x) / r.width, sv = (uv.w - uv.y) / r.height;
  auto quad = [&](const SpriteCoverage::Box& b) {
    const float x0 = static_cast<float>(b.x0), y0 = static_cast<float>(b.y0);
    const float x1 = static_cast<float>(b.x1), y1 = static_cast<float>(b.y1);
    auto at = [&](float x, float y) {
      Vec3 p{mn.x + x * sx, mn.y + y * sy, 0};
      // Only the position is mirrored; the texture coordinate stays with its texel, so nothing is
      // swapped as in the single quad.
      if (flipX) p.x = -p.x;
      if (flipY) p.y = -p.y;
      return DynamicVertex{m.MultiplyPoint3x4(p), {uv.x + x * su, uv.y + y * sv}, c};
    };
    out.vertices.push_back(at(x0, y0));
    out.vertices.push_back(at(x1, y0));
    out.vertices.push_back(at(x1, y1));
    out.vertices.push_back(at(x0, y1));
  };
  for (const SpriteCoverage::Box& b : cover->opaque) quad(b);
  // Has to be taken between the two loops: the opaque vertices form the front part of the item, 4
  // per box, so 3 opaque boxes give 12.
  d.opaqueVertexCount = static_cast<uint32_t>(out.vertices.size()) - d.firstVertex;
  for (const SpriteCoverage::Box& b : cover->partial) quad(b);
  out.EndQuads(d);
}

void SpriteRenderer::Reflect(Fields& f) {
  Renderer::Reflect(f);
  f.field("sprite", sprite);
  f.field("color", color);
  f.field("flipX", flipX);
  f.field("flipY", flipY);
}

}  // namespace engine
