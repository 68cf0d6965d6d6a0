// Render assets as fields of components in scenes and templates:
//   material:      "materials/Ground" (assets/materials/Ground.json) or an inline
//                  {"shader": ..., "colors": {...}, "floats": {...}, "textures": {...}}
//   texture:       "textures/ground.png"
//   sprite:        "textures/coin.png" (the whole texture) or
//                  {"texture": "textures/atlas.png", "rect": [x, y, w, h], "pivot": [0.5, 0.5], "pixelsPerUnit": 100}
//   render texture: {"width": 512, "height": 512, "depth": 24}
// Copies share the asset (a template's instances use the same material), as
// shared materials do.
#pragma once

#include <memory>

#include "engine/core/Reflection.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace engine {

template <class T>
struct SharedCopy {
  static void copy(std::shared_ptr<T>& d, const std::shared_ptr<T>& s, CloneContext&) { d = s; }
};

template <>
struct FieldTraits<std::shared_ptr<Material>> : SharedCopy<Material> {
  static void read(std::shared_ptr<Material>& v, const Json& j, ReadContext& c);
  static Json write(const std::shared_ptr<Material>& v, WriteContext& c);
};

template <>
struct FieldTraits<std::shared_ptr<Texture2D>> : SharedCopy<Texture2D> {
  static void read(std::shared_ptr<Texture2D>& v, const Json& j, ReadContext& c);
  static Json write(const std::shared_ptr<Texture2D>& v, WriteContext& c);
};

template <>
struct FieldTraits<std::shared_ptr<Sprite>> : SharedCopy<Sprite> {
  static void read(std::shared_ptr<Sprite>& v, const Json& j, ReadContext& c);
  static Json write(const std::shared_ptr<Sprite>& v, WriteContext& c);
};

template <>
struct FieldTraits<std::shared_ptr<RenderTexture>> : SharedCopy<RenderTexture> {
  static void read(std::shared_ptr<RenderTexture>& v, const Json& j, ReadContext& c);
  static Json write(const std::shared_ptr<RenderTexture>& v, WriteContext& c);
};

template <>
struct FieldTraits<Rect> : PlainCopy<Rect> {
  static void read(Rect& v, const Json& j, ReadContext& c) { detail::ReadFloats(&v.x, 4, j, c, false); }
  static Json write(const Rect& v, WriteContext&) { return Json::array({v.x, v.y, v.width, v.height}); }
};

// Inline material from JSON (throws std::runtime_error on a malformed one).
std::shared_ptr<Material> MaterialFromJson(const Json& j, const std::string& where);

}  // namespace engine
