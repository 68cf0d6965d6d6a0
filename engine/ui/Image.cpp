/*
 * Turns a sprite and a rectangle into quads for the simple, sliced and filled looks.
 * OnPopulateMesh picks one of three builders by imageType and passes it the rectangle, the
 * sprite's uv range and the colour. Each builder changes positions and texture coordinates
 * together. pixelsPerUnit links sprite pixels to canvas units, for the preferred size as well as
 * the sliced borders.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Reflection.h"
#include "engine/render/AssetFields.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Canvas.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Image)

float Image::pixelsPerUnit() const {
  // A sprite at 200 pixels per unit on a canvas with reference 100 gives 2, so 64 sprite pixels
  // span 32 canvas units. The lower bound keeps the divisions by this value away from zero.
  float spritePpu = sprite ? sprite->pixelsPerUnit() : 100.0f;
  Canvas* c = canvas();
  float reference = c ? c->referencePixelsPerUnit : 100.0f;
  return std::max(1e-4f, spritePpu / reference * pixelsPerUnitMultiplier);
}

float Image::preferredWidth() { return sprite ? sprite->rect().width / pixelsPerUnit() : 0.0f; }
float Image::preferredHeight() { return sprite ? sprite->rect().height / pixelsPerUnit() : 0.0f; }

void Image::SetNativeSize() {
  if (!sprite) return;
  if (RectTransform* rt = rectTransform()) {
    // With both anchors at one point the rectangle no longer stretches with its parent, so the
    // size delta is its whole size.
    rt->setAnchorMax(rt->anchorMin());
    rt->setSizeDelta({preferredWidth(), preferredHeight()});
  }
}

Texture* Image::mainTexture() const { return sprite ? sprite->texture().get() : nullptr; }

void Image::OnPopulateMesh(UiMesh& mesh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  UiRect r = rt->rect();
  Vec4 uv = sprite ? sprite->uvRect() : Vec4{0, 0, 1, 1};
  switch (imageType) {
    case Type::Sliced:
      // PopulateSliced reads the sprite without a null check and relies on this test. Without a
      // sprite or a border the image is drawn as Simple, where preserveAspect applies again.
      if (sprite && (border.x > 0 || border.y > 0 || border.z > 0 || border.w > 0)) {
        PopulateSliced(mesh, r, uv, color);
        return;
      }
      PopulateSimple(mesh, r, uv, color);
      return;
    case Type::Filled: PopulateFilled(mesh, r, uv, color); return;
    case Type::Simple:
    default: PopulateSimple(mesh, r, uv, color); return;
  }
}

void Image::PopulateSimple(UiMesh& mesh, UiRect r, Vec4 uv, Color c) const {
  if (preserveAspect && sprite && sprite->rect().height > 0 && r.height > 0) {
    float spriteAspect = sprite->rect().width / sprite->rect().height;
    float rectAspect = r.width / r.height;
    // The sprite is fitted inside and centred: a 200x100 sprite in a 100x100 rectangle gets height
    // 50 and moves up by 25.
    if (spriteAspect > rectAspect) {
      float h = r.width / spriteAspect;
      r.y += (r.height - h) * 0.5f;
      r.height = h;
    } else {
      float w = r.height * spriteAspect;
      r.x += (r.width - w) * 0.5f;
      r.width = w;
    }
  }
  mesh.AddRect(r.min(), r.max(), uv, c);
}

void Image::PopulateSliced(UiMesh& mesh, UiRect r, Vec4 uv, Color c) const {
  float ppu = pixelsPerUnit();
  Rect sr = sprite->rect();
  // Border sizes in canvas units, shrunk together when the rectangle is smaller.
  float l = border.x / ppu, b = border.y / ppu, rr = border.z / ppu, t = border.w / ppu;
  // Borders of 30 and 10 in a width of 20 give k = 0.5, so they become 15 and 5 and the middle
  // column has no width. The second test avoids dividing by zero when the width is negative and
  // there are no borders.
  if (l + rr > r.width && l + rr > 0) {
    float k = r.width / (l + rr);
    l *= k;
    rr *= k;
  }
  if (b + t > r.height && b + t > 0) {
    float k = r.height / (b + t);
    b *= k;
    t *= k;
  }
  float xs[4] = {r.x, r.x + l, r.xMax() - rr, r.xMax()};
  float ys[4] = {r.y, r.y + b, r.yMax() - t, r.yMax()};
  float du = uv.z - uv.x, dv = uv.w - uv.y;
  // Taken from the unshrunk border, so a shrunk corner shows its whole picture scaled down, not
  // cut off.
  float us[4] = {uv.x, uv.x + du * (border.x / sr.width), uv.z - du * (border.z / sr.width), uv.z};
  float vs[4] = {uv.y, uv.y + dv * (border.y / sr.height), uv.w - dv * (border.w / sr.height), uv.w};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      if (x == 1 && y == 1 && !fillCenter) continue;
      // Skips empty slices, such as the column of a zero border.
      if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;
      mesh.AddRect({xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y], us[x + 1], vs[y + 1]}, c);
    }
}

void Image::PopulateFilled(UiMesh& mesh, UiRect r, Vec4 uv, Color c) const {
  float amount = std::clamp(fillAmount, 0.0f, 1.0f);
  if (amount <= 0) return;
  if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
    Vec2 mn = r.min(), mx = r.max();
    Vec4 u = uv;
    // Rectangle and uv range are cut by the same share, so the picture is cropped, not squeezed.
    // At amount 0.25 and origin 1, a width of 200 keeps its right 50 units and the last quarter of
    // the uv width.
    if (fillMethod == FillMethod::Horizontal) {
      float w = r.width * amount, du = (uv.z - uv.x) * amount;
      if (fillOrigin == 1) { mn.x = mx.x - w; u.x = uv.z - du; }
      else { mx.x = mn.x + w; u.z = uv.x + du; }
    } else {
      float h = r.height * amount, dv = (uv.w - uv.y) * amount;
      if (fillOrigin == 1) { mn.y = mx.y - h; u.y = uv.w - dv; }
      else { mx.y = mn.y + h; u.w = uv.y + dv; }
    }
    mesh.AddRect(mn, mx, u, c);
    return;
  }
  // Radial: a sweep around the centre, worked out on the square [-1, 1]²
  // (so that 45° meets a corner) and mapped onto the rectangle.
  auto toVertex = [&](Vec2 n) {
    float fx = (n.x + 1) * 0.5f, fy = (n.y + 1) * 0.5f;
    return UiVertex{{r.x + fx * r.width, r.y + fy * r.height}, {uv.x + fx * (uv.z - uv.x), uv.y + fy * (uv.w - uv.y)}, c};
  };
  auto onSquare = [](float deg) {
    float a = deg * kDeg2Rad;
    Vec2 d{std::cos(a), std::sin(a)};
    // Dividing by the larger component pushes the point from the circle out to the square's edge:
    // 45° gives (1, 1).
    float m = std::max(std::fabs(d.x), std::fabs(d.y));
    return Vec2{d.x / m, d.y / m};
  };
  static const float kOriginAngle[4] = {-90, 0, 90, 180};  // bottom, right, top, left
  float start = kOriginAngle[std::clamp(fillOrigin, 0, 3)];
  float sweep = amount * 360.0f * (fillClockwise ? -1.0f : 1.0f);
  std::vector<Vec2> ring{onSquare(start)};
  // Corners at 45° + k·90° that the sweep passes, in sweep order.
  for (int k = 0; k < 8; ++k) {
    float step = fillClockwise ? -1.0f : 1.0f;
    // Base is the nearest corner angle at or below start. From the bottom (-90) it is -135, the
    // first corner clockwise; counter-clockwise adds 90 and begins at -45.
    float base = std::floor((start - 45.0f) / 90.0f) * 90.0f + 45.0f;
    float corner = base + step * 90.0f * static_cast<float>(k) + (fillClockwise ? 0.0f : 90.0f);
    float along = (corner - start) * step;
    if (along <= 0) continue;
    // Clockwise from the bottom at amount 0.5, corners -135 and -225 lie 45 and 135 along and are
    // kept; -315 lies 225 along, past the sweep of 180, and ends the loop.
    if (along >= std::fabs(sweep)) break;
    ring.push_back(onSquare(corner));
  }
  ring.push_back(onSquare(start + sweep));
  UiVertex centre = toVertex({0, 0});
  // A fan around the centre: that half fill has four ring points and so three triangles.
  for (size_t i = 0; i + 1 < ring.size(); ++i) mesh.AddTriangle(centre, toVertex(ring[i]), toVertex(ring[i + 1]));
}

void Image::Reflect(Fields& f) {
  Graphic::Reflect(f);
  f.field("sprite", sprite);
  f.field("imageType", imageType);
  f.field("preserveAspect", preserveAspect);
  f.field("fillCenter", fillCenter);
  f.field("fillMethod", fillMethod);
  f.field("fillAmount", fillAmount);
  f.field("fillClockwise", fillClockwise);
  f.field("fillOrigin", fillOrigin);
  f.field("border", border);
  f.field("pixelsPerUnitMultiplier", pixelsPerUnitMultiplier);
}

}  // namespace engine
