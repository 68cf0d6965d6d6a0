/*
 * Holds the table of built-in shaders and the materials that pair one of them with named
 * properties. Material::Load tries the cache, checks the path, then parses the file through
 * MaterialLoader, which MaterialFromJson also uses for inline materials, without caching.
 * Materials keep plain pointers into the shader table, so it must not change once built.
 */
#include "engine/render/Material.h"

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/render/AssetFields.h"

namespace engine {

namespace {
const std::vector<Shader>& Library() {
  static const std::vector<Shader> lib = {
      {"Unlit/Color", RenderQueue::Geometry, BlendMode::Opaque, false},
      {"Unlit/Texture", RenderQueue::Geometry, BlendMode::Opaque, false},
      {"Unlit/Transparent", RenderQueue::Transparent, BlendMode::Alpha, false},
      {"Lit/Texture", RenderQueue::Geometry, BlendMode::Opaque, true},
      {"Sprites/Default", RenderQueue::Transparent, BlendMode::Premultiplied, false},
      {"Sprites/Ghost", RenderQueue::Transparent, BlendMode::Premultiplied, false},
      {"Sprites/Greyscale", RenderQueue::Transparent, BlendMode::Premultiplied, false},
      {"Particles/Alpha", RenderQueue::Transparent, BlendMode::Alpha, false},
      {"Text", RenderQueue::Transparent, BlendMode::Alpha, false},
      {"Projector/Multiply", RenderQueue::Transparent, BlendMode::Multiply, false},
      {"Hidden/AlphaFade", RenderQueue::Transparent, BlendMode::Opaque, false},
  };
  return lib;
}

std::map<std::string, std::shared_ptr<Material>>& Cache() {
  static std::map<std::string, std::shared_ptr<Material>> c;
  return c;
}

const Shader& Resolve(const std::string& name, bool& unknown) {
  unknown = false;
  if (const Shader* s = Shader::Find(name)) return *s;
  unknown = true;
  Log::Error("Unknown shader '" + name + "'; drawing with Unlit/Color in magenta");
  // Dereferenced unchecked, so "Unlit/Color" must stay in the table.
  return *Shader::Find("Unlit/Color");
}
}  // namespace

const Shader* Shader::Find(const std::string& name) {
  for (const Shader& s : Library())
    if (s.name() == name) return &s;
  return nullptr;
}

int Shader::PropertyToID(const std::string& name) {
  static std::map<std::string, int> ids;
  // The size is read before the insert, so ids start at 1, and a known name keeps its old id:
  // asking for _Color, _MainTex, _Color gives 1, 2, 1. Ids depend on the order of first requests,
  // so they mean nothing in another run.
  auto [it, added] = ids.emplace(name, static_cast<int>(ids.size()) + 1);
  return it->second;
}

std::vector<std::string> Shader::Names() {
  std::vector<std::string> out;
  for (const Shader& s : Library()) out.push_back(s.name());
  return out;
}

Material::Material(const std::string& shaderName) {
  bool unknown;
  shader_ = &Resolve(shaderName, unknown);
  if (unknown) colors_["_Color"] = {1, 0, 1, 1};
  name = shaderName;
}

// assetPath_ and version_ keep their defaults, so the copy no longer counts as the file's material
// and AssetFields writes it inline. Textures are shared, not duplicated. A new member must be
// added here by hand.
Material::Material(const Material& source)
    : name(source.name),
      shader_(source.shader_),
      renderQueue_(source.renderQueue_),
      colors_(source.colors_),
      floats_(source.floats_),
      textures_(source.textures_) {}

Material::Material(const Material& source, const std::string& shaderName) : Material(source) {
  setShader(shaderName);
  // Drops a queue set on the source, so the new shader's own applies: a copy to "Sprites/Default"
  // sorts at 3000 even if the source was set to 2500.
  renderQueue_ = -1;
}

void Material::setShader(const std::string& shaderName) {
  bool unknown;
  shader_ = &Resolve(shaderName, unknown);
  ++version_;
}

Color Material::GetColor(const std::string& prop) const {
  auto it = colors_.find(prop);
  return it == colors_.end() ? Color::White() : it->second;
}

float Material::GetFloat(const std::string& prop) const {
  auto it = floats_.find(prop);
  if (it != floats_.end()) return it->second;
  // An unset _Alpha means full opacity; 0 would make whatever it scales vanish.
  return prop == "_Alpha" ? 1.0f : 0.0f;
}

bool Material::HasProperty(const std::string& prop) const {
  return colors_.count(prop) || floats_.count(prop) || textures_.count(prop);
}

Texture* Material::GetTexture(const std::string& prop) const {
  auto it = textures_.find(prop);
  // Borrowed: replacing the texture or destroying the material may free it. A property set to null
  // also returns null here, though HasProperty reports it as present.
  return it == textures_.end() ? nullptr : it->second.get();
}

std::shared_ptr<Texture> Material::GetTextureShared(const std::string& prop) const {
  auto it = textures_.find(prop);
  return it == textures_.end() ? nullptr : it->second;
}

struct MaterialLoader {
  static std::shared_ptr<Material> FromJson(const nlohmann::json& j, const std::string& where) {
    if (!j.is_object() || !j.contains("shader") || !j["shader"].is_string())
      throw std::runtime_error(where + ": a material needs a \"shader\" name");
    auto m = std::make_shared<Material>(j["shader"].get<std::string>());
    if (j.contains("renderQueue")) m->renderQueue_ = j["renderQueue"].get<int>();
    if (j.contains("colors"))
      for (auto& [k, v] : j["colors"].items()) {
        if (!v.is_array() || v.size() < 3 || v.size() > 4) throw std::runtime_error(where + ": colour " + k + " needs 3 or 4 numbers");
        // Writes the private maps directly, so version_ stays 1 through loading. A colour of three
        // numbers gets alpha 1.
        m->colors_[k] = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.0f};
      }
    if (j.contains("floats"))
      for (auto& [k, v] : j["floats"].items()) m->floats_[k] = v.get<float>();
    if (j.contains("textures"))
      for (auto& [k, v] : j["textures"].items()) {
        auto t = Texture2D::Load(v.get<std::string>());
        if (!t) throw std::runtime_error(where + ": texture " + v.get<std::string>() + " of " + k + " is missing");
        m->textures_[k] = t;
      }
    return m;
  }
};

std::shared_ptr<Material> MaterialFromJson(const Json& j, const std::string& where) {
  return MaterialLoader::FromJson(j, where);
}

std::shared_ptr<Material> Material::Load(const std::string& path) {
  auto& cache = Cache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  // Two dots are refused anywhere, even within a name such as "a..b". The empty test comes first
  // because path[0] needs a character.
  if (path.empty() || path.find("..") != std::string::npos || path[0] == '/') {
    Log::Error("Material path refused: '" + path + "'");
    return nullptr;
  }
  std::ifstream in(Application::AssetPath(path + ".json"));
  if (!in) {
    Log::Error("Material not found: " + path);
    return nullptr;
  }
  try {
    auto j = nlohmann::json::parse(in);
    auto m = MaterialLoader::FromJson(j, path);
    // "materials/Ground" is named "Ground". Without a slash, find_last_of gives npos, and npos + 1
    // wraps to 0, which keeps the whole path.
    m->name = path.substr(path.find_last_of('/') + 1);
    m->assetPath_ = path;
    // Stored only after parsing has succeeded, so a failed load is tried again on the next call.
    cache[path] = m;
    return m;
  } catch (const std::exception& e) {
    Log::Error("Material " + path + " could not be read: " + e.what());
    return nullptr;
  }
}

// Materials still held elsewhere live on, but the next Load of their path makes a separate object.
void Material::ClearCache() { Cache().clear(); }

}  // namespace engine
