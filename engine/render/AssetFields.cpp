/*
 * Turns material, texture, sprite and render texture fields into JSON and back. The read functions
 * first clear the pointer, take JSON null as no asset, then load or build the asset and report bad
 * input through ReadContext::fail. Several lines use the value right after a fail call, so the
 * code relies on fail not returning.
 */
#include "engine/render/AssetFields.h"

namespace engine {

void FieldTraits<std::shared_ptr<Material>>::read(std::shared_ptr<Material>& v, const Json& j, ReadContext& c) {
  v.reset();
  if (j.is_null()) return;
  if (j.is_string()) {
    v = Material::Load(j.get<std::string>());
    if (!v) c.fail("material '" + j.get<std::string>() + "' not found");
    return;
  }
  // MaterialFromJson and the JSON conversions inside it report errors by throwing; the catch hands
  // their text to c.fail, so inline errors take the same route as a missing path.
  try {
    v = MaterialFromJson(j, c.file);
  } catch (const std::exception& e) {
    c.fail(e.what());
  }
}

Json FieldTraits<std::shared_ptr<Material>>::write(const std::shared_ptr<Material>& v, WriteContext&) {
  if (!v) return nullptr;
  // A loaded material is written as its path alone, so property changes made to it at run time are
  // not in the output.
  if (!v->assetPath().empty()) return v->assetPath();
  Json j{{"shader", v->shader().name()}};
  for (auto& [k, col] : v->colors()) j["colors"][k] = Json::array({col.r, col.g, col.b, col.a});
  for (auto& [k, f] : v->floats()) j["floats"][k] = f;
  for (auto& [k, t] : v->textures())
    if (t) j["textures"][k] = t->name();
  return j;
}

void FieldTraits<std::shared_ptr<Texture2D>>::read(std::shared_ptr<Texture2D>& v, const Json& j, ReadContext& c) {
  v.reset();
  if (j.is_null()) return;
  if (!j.is_string()) c.fail("expected a texture path");
  v = Texture2D::Load(j.get<std::string>());
  if (!v) c.fail("texture '" + j.get<std::string>() + "' not found");
}

Json FieldTraits<std::shared_ptr<Texture2D>>::write(const std::shared_ptr<Texture2D>& v, WriteContext&) {
  return v ? Json(v->name()) : Json(nullptr);
}

void FieldTraits<std::shared_ptr<Sprite>>::read(std::shared_ptr<Sprite>& v, const Json& j, ReadContext& c) {
  v.reset();
  if (j.is_null()) return;
  std::string path;
  Json spec;
  if (j.is_string()) path = j.get<std::string>();
  else if (j.is_object() && j.contains("texture") && j["texture"].is_string()) {
    path = j["texture"].get<std::string>();
    // Only the object form fills spec. For a plain path it stays null, the is_object test below
    // fails, and the whole-texture defaults apply.
    spec = j;
  } else {
    c.fail("expected a sprite: a texture path or {\"texture\": ..., \"rect\": [...]}");
  }
  auto tex = Texture2D::Load(path);
  if (!tex) c.fail("texture '" + path + "' not found");
  Rect r{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())};
  Vec2 pivot{0.5f, 0.5f};
  float ppu = 100;
  if (spec.is_object()) {
    if (spec.contains("rect")) {
      const Json& a = spec["rect"];
      if (!a.is_array() || a.size() != 4) c.fail("sprite rect needs [x, y, width, height]");
      r = {a[0].get<float>(), a[1].get<float>(), a[2].get<float>(), a[3].get<float>()};
    }
    if (spec.contains("pivot")) {
      const Json& a = spec["pivot"];
      if (!a.is_array() || a.size() != 2) c.fail("sprite pivot needs [x, y]");
      pivot = {a[0].get<float>(), a[1].get<float>()};
    }
    if (spec.contains("pixelsPerUnit")) ppu = spec["pixelsPerUnit"].get<float>();
  }
  v = Sprite::Create(tex, r, pivot, ppu);
  // Keeps the JSON as read, so that write can return the same rect, pivot and pixelsPerUnit
  // without deriving them from the sprite.
  v->source = j.dump();
}

Json FieldTraits<std::shared_ptr<Sprite>>::write(const std::shared_ptr<Sprite>& v, WriteContext&) {
  if (!v) return nullptr;
  if (!v->source.empty()) return Json::parse(v->source);
  return v->name;
}

void FieldTraits<std::shared_ptr<RenderTexture>>::read(std::shared_ptr<RenderTexture>& v, const Json& j, ReadContext& c) {
  v.reset();
  if (j.is_null()) return;
  if (!j.is_object() || !j.contains("width") || !j.contains("height")) c.fail("expected {\"width\": w, \"height\": h}");
  int w = j["width"].get<int>(), h = j["height"].get<int>();
  if (w < 1 || h < 1 || w > Texture2D::kMaxSize || h > Texture2D::kMaxSize) c.fail("render texture size out of range");
  // Each read makes a new target, so two fields with equal JSON do not share an image, while
  // copies of one field do.
  v = std::make_shared<RenderTexture>(w, h, j.value("depth", 24));
}

Json FieldTraits<std::shared_ptr<RenderTexture>>::write(const std::shared_ptr<RenderTexture>& v, WriteContext&) {
  if (!v) return nullptr;
  return Json{{"width", v->width()}, {"height", v->height()}, {"depth", v->depth()}};
}

}  // namespace engine
