// Shaders and materials. A shader is one entry of the engine's small GLSL
// library, found by name; a material is a shader name plus named properties
// (colours, floats, textures) that the shader reads.
//
// Built-in shaders:
//   "Unlit/Color"      _Color
//   "Unlit/Texture"    _MainTex, _Color (tint, default white)
//   "Lit/Texture"      _MainTex, _Color; lit by the directional Light, receives its shadows
//   "Sprites/Default"  _MainTex, _Color; vertex colour tint, premultiplied alpha blending
//   "Sprites/Ghost"    as Sprites/Default, and _Alpha scales the opacity of everything drawn
//   "Sprites/Greyscale" as Sprites/Default, drawn in the luminance of its colours (inactive tabs)
//   "Particles/Alpha"  _MainTex, _TintColor; vertex colour, alpha blending
//   "Text"             _MainTex (glyph coverage), _Color; vertex colour
//   "Projector/Multiply" _ShadowTex: darkens what it falls on by the texture (blob shadows)
//   "Hidden/AlphaFade" full-screen: lerp(_Background, image, _Alpha)
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

enum class BlendMode { Opaque, Alpha, Premultiplied, Multiply };

class Shader {
 public:
  // Null when no shader has that name.
  static const Shader* Find(const std::string& name);
  static int PropertyToID(const std::string& name);
  static std::vector<std::string> Names();

  const std::string& name() const { return name_; }
  int renderQueue() const { return queue_; }
  BlendMode blend() const { return blend_; }
  bool lit() const { return lit_; }

  Shader(std::string name, int queue, BlendMode blend, bool lit)
      : name_(std::move(name)), queue_(queue), blend_(blend), lit_(lit) {}

 private:
  std::string name_;
  int queue_;
  BlendMode blend_;
  bool lit_;
};

namespace RenderQueue {
inline constexpr int Geometry = 2000;
inline constexpr int AlphaTest = 2450;
inline constexpr int Transparent = 3000;
}  // namespace RenderQueue

class Material {
 public:
  // A material of `shaderName`; an unknown name falls back to "Unlit/Color"
  // drawn magenta, and logs, so that a typo is visible rather than silent.
  explicit Material(const std::string& shaderName);
  // A copy of `source` (properties included) with the same shader.
  Material(const Material& source);
  // A copy of `source` (its properties) drawn with another shader.
  Material(const Material& source, const std::string& shaderName);
  Material& operator=(const Material&) = delete;

  // Loads assets/<path>.json, cached by path ({"shader": ..., "renderQueue": n,
  // "colors": {...}, "floats": {...}, "textures": {"_MainTex": "textures/a.png"}}).
  // Null (logged) when missing or invalid.
  static std::shared_ptr<Material> Load(const std::string& path);
  static void ClearCache();

  std::string name;
  // Where it was loaded from (empty for materials made in code).
  const std::string& assetPath() const { return assetPath_; }

  const Shader& shader() const { return *shader_; }
  void setShader(const std::string& shaderName);
  // The shader's queue unless set (-1).
  int renderQueue() const { return renderQueue_ >= 0 ? renderQueue_ : shader_->renderQueue(); }
  void setRenderQueue(int q) { renderQueue_ = q; }

  void SetColor(const std::string& prop, Color c) { colors_[prop] = c; ++version_; }
  Color GetColor(const std::string& prop) const;
  bool HasProperty(const std::string& prop) const;
  void SetFloat(const std::string& prop, float v) { floats_[prop] = v; ++version_; }
  float GetFloat(const std::string& prop) const;
  void SetTexture(const std::string& prop, std::shared_ptr<Texture> t) { textures_[prop] = std::move(t); ++version_; }
  Texture* GetTexture(const std::string& prop) const;
  std::shared_ptr<Texture> GetTextureShared(const std::string& prop) const;

  // "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void setColor(Color c) { SetColor("_Color", c); }
  Texture* mainTexture() const { return GetTexture("_MainTex"); }
  void setMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }

  const std::map<std::string, Color>& colors() const { return colors_; }
  const std::map<std::string, float>& floats() const { return floats_; }
  const std::map<std::string, std::shared_ptr<Texture>>& textures() const { return textures_; }
  uint64_t version() const { return version_; }

 private:
  friend struct MaterialLoader;
  const Shader* shader_;
  int renderQueue_ = -1;
  std::string assetPath_;
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
  uint64_t version_ = 1;
};

}  // namespace engine
