#include "engine/core/SceneIO.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "engine/core/Application.h"
#include "engine/core/AssetFiles.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace engine {

// ---- contexts ----

void ReadContext::fail(const std::string& what) const {
  std::string msg = file + ": object '" + objectPath + "'";
  if (!field.empty()) msg += ", field '" + field + "'";
  throw LoadError(msg + ": " + what);
}

void ReadContext::deferRef(std::string path, std::function<bool(Object*)> assign) {
  pending.push_back({std::move(path), std::move(assign), objectPath + "', field '" + field});
}

std::string WriteContext::pathOf(const Object* target) const {
  if (auto* g = dynamic_cast<const GameObject*>(target)) return g->path();
  if (auto* t = dynamic_cast<const Transform*>(target)) return t->gameObject().path();
  if (auto* c = dynamic_cast<const Component*>(target)) return c->gameObject().path() + ":" + c->type().name();
  return {};
}

namespace detail {
void ReadFloats(float* out, size_t n, const Json& j, ReadContext& c, bool allowShort) {
  if (!j.is_array() || j.size() > n || (!allowShort && j.size() != n) || j.size() < 2)
    c.fail("expected a list of " + std::to_string(n) + " numbers");
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) c.fail("expected numbers");
    out[i] = j[i].get<float>();
  }
}
}  // namespace detail

void FieldTraits<Color>::read(Color& v, const Json& j, ReadContext& c) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') c.fail("expected #rrggbb or #rrggbbaa");
    auto byte = [&](size_t at) {
      unsigned v2 = 0;
      for (size_t i = at; i < at + 2; ++i) {
        char ch = s[i];
        v2 *= 16;
        if (ch >= '0' && ch <= '9') v2 += static_cast<unsigned>(ch - '0');
        else if (ch >= 'a' && ch <= 'f') v2 += static_cast<unsigned>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F') v2 += static_cast<unsigned>(ch - 'A' + 10);
        else c.fail("bad hex colour");
      }
      return static_cast<float>(v2) / 255.0f;
    };
    v = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
    return;
  }
  if (!j.is_array() || j.size() < 3 || j.size() > 4) c.fail("expected [r, g, b] or [r, g, b, a]");
  float f[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) c.fail("expected numbers");
    f[i] = j[i].get<float>();
  }
  v = {f[0], f[1], f[2], f[3]};
}

// ---- visitors ----

namespace {

bool IsEntryKey(const std::string& key) { return key == "type" || key == "enabled"; }

// The names a component type lists, in the order its Reflect lists them,
// recorded at the type's first read. Reading then marks the listed fields
// the JSON map names (one look-up per key) instead of looking each listed
// name up in the map. The record is only a guide: each visit checks its
// name against it, and a Reflect that lists other names than recorded
// (one that depends on the object's state) is read by name from there on,
// exactly as without the record.
struct FieldTable {
  std::vector<const char*> names;
  std::unordered_map<std::string_view, std::vector<uint32_t>> byName;  // name -> positions
};

class NameRecorder final : public Fields {
 public:
  explicit NameRecorder(FieldTable& t) : t_(t) {}
  void visit(const char* name, void*, const FieldCodec&) override {
    t_.byName[name].push_back(static_cast<uint32_t>(t_.names.size()));
    t_.names.push_back(name);
  }

 private:
  FieldTable& t_;
};

const FieldTable& TableOf(Component& c) {
  static std::mutex mutex;
  static std::unordered_map<const ComponentType*, std::unique_ptr<FieldTable>> tables;
  std::lock_guard lock(mutex);
  auto& slot = tables[&c.type()];
  if (!slot) {
    auto t = std::make_unique<FieldTable>();
    NameRecorder rec(*t);
    c.Reflect(rec);
    slot = std::move(t);
  }
  return *slot;
}

// Reads the fields a component lists from a JSON map, and counts the
// distinct keys of the map that named one of them ("type" and "enabled"
// aside), so that a key naming no field is found without listing all names.
class JsonReader final : public Fields {
 public:
  struct Want {
    const Json* value;
    bool entryKey;
  };
  JsonReader(const Json& obj, ReadContext& ctx, const FieldTable& table, Want* wants)
      : obj_(obj), ctx_(ctx), table_(table), wants_(wants) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      auto at = table.byName.find(std::string_view(it.key()));
      if (at == table.byName.end()) continue;
      bool entry = IsEntryKey(it.key());
      for (uint32_t i : at->second) wants_[i] = {&*it, entry};
    }
  }
  void visit(const char* name, void* value, const FieldCodec& codec) override {
    const size_t i = index_++;
    const Json* hit;
    bool entry;
    if (!byName_ && i < table_.names.size() &&
        (table_.names[i] == name || std::strcmp(table_.names[i], name) == 0)) {
      hit = wants_[i].value;
      if (!hit) return;
      entry = wants_[i].entryKey;
    } else {
      byName_ = true;
      auto it = obj_.find(name);
      if (it == obj_.end()) return;
      hit = &*it;
      entry = IsEntryKey(it.key());
    }
    if (!entry) countHit(hit);
    std::string saved;
    if (!ctx_.field.empty()) saved = std::move(ctx_.field);
    ctx_.field.assign(name);  // keeps its buffer from field to field
    codec.read(value, *hit, ctx_);
    if (saved.empty()) ctx_.field.clear();
    else ctx_.field = std::move(saved);
  }
  size_t distinctHits() const { return hitCount_; }

 private:
  void countHit(const Json* hit) {
    const size_t inlineCount = std::min(hitCount_, std::size(inlineHits_));
    if (std::find(inlineHits_, inlineHits_ + inlineCount, hit) != inlineHits_ + inlineCount) return;
    if (std::find(moreHits_.begin(), moreHits_.end(), hit) != moreHits_.end()) return;
    if (hitCount_ < std::size(inlineHits_)) inlineHits_[hitCount_] = hit;
    else moreHits_.push_back(hit);
    ++hitCount_;
  }

  const Json& obj_;
  ReadContext& ctx_;
  const FieldTable& table_;
  Want* wants_;
  size_t index_ = 0;
  bool byName_ = false;
  const Json* inlineHits_[16];
  size_t hitCount_ = 0;
  std::vector<const Json*> moreHits_;
};

// Collects the names a component lists (only to name an unknown key in the error).
class NameLister final : public Fields {
 public:
  void visit(const char* name, void*, const FieldCodec&) override { names.insert(name); }
  std::set<std::string> names;
};

class JsonWriter final : public Fields {
 public:
  JsonWriter(Json& out, WriteContext& ctx) : out_(out), ctx_(ctx) {}
  void visit(const char* name, void* value, const FieldCodec& codec) override {
    out_[name] = codec.write(value, ctx_);
  }

 private:
  Json& out_;
  WriteContext& ctx_;
};

struct FieldSlot {
  void* value;
  const FieldCodec* codec;
};

class Collector final : public Fields {
 public:
  explicit Collector(std::vector<FieldSlot>& out) : out_(out) {}
  void visit(const char*, void* value, const FieldCodec& codec) override { out_.push_back({value, &codec}); }

 private:
  std::vector<FieldSlot>& out_;
};

class Copier final : public Fields {
 public:
  Copier(const std::vector<FieldSlot>& src, CloneContext& ctx) : src_(src), ctx_(ctx) {}
  void visit(const char*, void* value, const FieldCodec& codec) override {
    if (index_ < src_.size() && src_[index_].codec == &codec) codec.copy(value, src_[index_].value, ctx_);
    ++index_;
  }

 private:
  const std::vector<FieldSlot>& src_;
  CloneContext& ctx_;
  size_t index_ = 0;
};

// The keys of an object entry; each entry's keys are sorted out in one pass.
enum ObjectKey { kName, kTag, kLayer, kActive, kPosition, kRotation, kScale, kComponents, kChildren, kTemplate, kSet,
                 kObjectKeyCount };

int ObjectKeyIndex(std::string_view key) {
  static constexpr std::string_view kKeys[kObjectKeyCount] = {
      "name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children", "template", "set"};
  for (int i = 0; i < kObjectKeyCount; ++i)
    if (key == kKeys[i]) return i;
  return -1;
}

}  // namespace

void SceneIO::ApplyFields(Component& c, const Json& fields, ReadContext& ctx) {
  if (!fields.is_object()) ctx.fail("component '" + c.type().name() + "' must be a map of fields");
  const FieldTable& table = TableOf(c);
  JsonReader::Want local[48];
  std::vector<JsonReader::Want> heap;
  JsonReader::Want* wants = local;
  if (table.names.size() > std::size(local)) {
    heap.resize(table.names.size());
    wants = heap.data();
  }
  std::fill_n(wants, table.names.size(), JsonReader::Want{nullptr, false});
  JsonReader reader(fields, ctx, table, wants);
  c.Reflect(reader);
  size_t keys = 0;
  for (auto it = fields.begin(); it != fields.end(); ++it) keys += IsEntryKey(it.key()) ? 0 : 1;
  if (reader.distinctHits() != keys) {
    NameLister lister;
    c.Reflect(lister);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (IsEntryKey(it.key()) || lister.names.count(it.key())) continue;
      ctx.field = it.key();
      ctx.fail("component '" + c.type().name() + "' has no field '" + it.key() + "'");
    }
  }
  ctx.field.clear();
}

// ---- building ----

namespace {
void CopyFields(std::vector<std::pair<Component*, Component*>>& pairs, CloneContext& ctx) {
  static thread_local std::vector<FieldSlot> slots;
  for (auto& [src, dst] : pairs) {
    slots.clear();
    Collector collect(slots);
    src->Reflect(collect);
    Copier copy(slots, ctx);
    dst->Reflect(copy);
  }
}
}  // namespace

namespace {

struct Builder {
  ReadContext ctx;
  bool prototype = false;
  std::vector<GameObject*> tops;

  static void markPrototype(GameObject& g, bool value);

  std::unique_ptr<GameObject> build(const Json& j, const std::string& parentPath);
  Component* findComponent(GameObject& root, const std::string& spec, const std::string& rootPath);
  void resolve();
};

}  // namespace

class SceneIOAccess {
 public:
  static std::unique_ptr<GameObject> NewObject(std::string name) {
    return std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  }
  static void SetActiveSelf(GameObject& g, bool v) { g.activeSelf_ = v; }
  static void SetPrototype(GameObject& g, bool v) { g.prototype_ = v; }
  static void AddChild(GameObject& parent, std::unique_ptr<GameObject> child) {
    child->parent_ = &parent;
    parent.children_.push_back(std::move(child));
  }
  static void AddComponentRaw(GameObject& g, Component* c, bool enabled) {
    c->gameObject_ = &g;
    c->enabled_ = enabled;
    g.components_.emplace_back(c);
  }
  static void SetScene(GameObject& g, Scene* s) { g.setSceneRecursive(s); }
  static void Activate(GameObject& g, bool parentActive) { g.updateActiveInHierarchy(parentActive); }
  static bool IsDestroyed(const Component& c) { return c.destroyed_; }
  static std::unique_ptr<GameObject> CloneTree(const GameObject& src, CloneContext& ctx,
                                               std::vector<std::pair<Component*, Component*>>& pairs);
};

void Builder::markPrototype(GameObject& g, bool value) {
  SceneIOAccess::SetPrototype(g, value);
  for (size_t i = 0; i < g.childCount(); ++i) markPrototype(g.child(i), value);
}

std::unique_ptr<GameObject> Builder::build(const Json& j, const std::string& parentPath) {
  if (!j.is_object()) {
    ctx.objectPath = parentPath;
    ctx.field.clear();
    ctx.fail("an object entry must be a map");
  }
  // A name that is not a text is reported below (after unknown keys), for an object without a name.
  std::string name;
  if (auto n = j.find("name"); n != j.end() && n->is_string()) name = n->get<std::string>();
  std::string path = parentPath.empty() ? name : parentPath + "/" + name;
  ctx.objectPath = path;
  ctx.field.clear();
  const Json* keys[kObjectKeyCount] = {};
  for (auto it = j.begin(); it != j.end(); ++it) {
    int k = ObjectKeyIndex(it.key());
    if (k < 0) {
      ctx.field = it.key();
      ctx.fail("unknown key '" + it.key() + "'");
    }
    keys[k] = &*it;
  }
  if (keys[kName] && !keys[kName]->is_string()) ctx.fail("name must be a text");

  std::unique_ptr<GameObject> go;
  if (const Json* t = keys[kTemplate]) {
    if (!t->is_string()) ctx.fail("template must be a name");
    const Prefab* prefab = nullptr;
    try {
      prefab = &Prefab::Require(t->get<std::string>());
    } catch (const LoadError& e) {
      ctx.fail(std::string("template failed: ") + e.what());
    }
    CloneContext cc;
    std::vector<std::pair<Component*, Component*>> pairs;
    go = SceneIOAccess::CloneTree(prefab->root(), cc, pairs);
    CopyFields(pairs, cc);
    if (name.empty()) {
      name = go->name();
      path = parentPath.empty() ? name : parentPath + "/" + name;
      ctx.objectPath = path;
    }
    go->setName(name);
  } else {
    go = SceneIOAccess::NewObject(name.empty() ? "GameObject" : name);
  }
  markPrototype(*go, prototype);

  if (const Json* it = keys[kTag]) {
    if (!it->is_string()) ctx.fail("tag must be a text");
    go->setTag(it->get<std::string>());
  }
  if (const Json* it = keys[kLayer]) {
    int layer = -1;
    if (it->is_number_integer()) layer = it->get<int>();
    else if (it->is_string()) layer = LayerMask::NameToLayer(it->get<std::string>());
    if (layer < 0 || layer > 31) ctx.fail("unknown layer " + it->dump());
    go->setLayer(layer);
  }
  if (const Json* it = keys[kActive]) {
    if (!it->is_boolean()) ctx.fail("active must be true or false");
    SceneIOAccess::SetActiveSelf(*go, it->get<bool>());
  }
  {
    const Json *position = keys[kPosition], *rotation = keys[kRotation], *scale = keys[kScale];
    if (position || rotation || scale) {
      Transform& t = go->transform();
      Vec3 pos = t.localPosition(), size = t.localScale();
      Vec3 euler = t.localEulerAngles();
      ReadContext& c = ctx;
      if (position) { c.field = "position"; FieldTraits<Vec3>::read(pos, *position, c); }
      if (rotation) { c.field = "rotation"; FieldTraits<Vec3>::read(euler, *rotation, c); }
      if (scale) { c.field = "scale"; FieldTraits<Vec3>::read(size, *scale, c); }
      c.field.clear();
      t.setLocalPosition(pos);
      if (rotation) t.setLocalEulerAngles(euler);
      t.setLocalScale(size);
    }
  }
  if (const Json* it = keys[kComponents]) {
    if (!it->is_array()) ctx.fail("components must be a list");
    for (const Json& cj : *it) {
      ctx.objectPath = path;
      auto typeIt = cj.is_object() ? cj.find("type") : cj.end();
      if (!cj.is_object() || typeIt == cj.end() || !typeIt->is_string())
        ctx.fail("a component entry needs a \"type\"");
      const std::string& typeName = typeIt->get_ref<const std::string&>();
      const ComponentType* type = ComponentType::Find(typeName);
      if (!type) ctx.fail("unknown component type '" + typeName + "'");
      if (type->isAbstract()) ctx.fail("component type '" + typeName + "' is abstract");
      if (typeName == "Transform") ctx.fail("the transform is given by position, rotation and scale");
      bool enabled = true;
      if (auto en = cj.find("enabled"); en != cj.end()) {
        if (!en->is_boolean()) ctx.fail("enabled must be true or false");
        enabled = en->get<bool>();
      }
      Component* c = type->create();
      SceneIOAccess::AddComponentRaw(*go, c, enabled);
      SceneIO::ApplyFields(*c, cj, ctx);
    }
  }
  if (const Json* it = keys[kChildren]) {
    if (!it->is_array()) ctx.fail("children must be a list");
    for (const Json& ch : *it) SceneIOAccess::AddChild(*go, build(ch, path));
    ctx.objectPath = path;
  }
  if (const Json* it = keys[kSet]) {
    if (!it->is_object()) ctx.fail("set must be a map");
    for (auto s = it->begin(); s != it->end(); ++s) {
      ctx.objectPath = path;
      Component* c = findComponent(*go, s.key(), path);
      if (!c) ctx.fail("set: no component '" + s.key() + "'");
      SceneIO::ApplyFields(*c, s.value(), ctx);
    }
  }
  return go;
}

Component* Builder::findComponent(GameObject& root, const std::string& spec, const std::string&) {
  std::string_view objPath, typeName = spec;
  if (auto colon = spec.rfind(':'); colon != std::string::npos) {
    objPath = typeName.substr(0, colon);
    typeName = typeName.substr(colon + 1);
  }
  GameObject* g = objPath.empty() ? &root : root.FindChild(objPath);
  if (!g) return nullptr;
  for (size_t i = 0; i < g->componentCount(); ++i)
    if (g->componentAt(i).type().name() == typeName) return &g->componentAt(i);
  return nullptr;
}

void Builder::resolve() {
  for (auto& p : ctx.pending) {
    std::string_view objPath = p.path, typeName;
    if (auto colon = p.path.rfind(':'); colon != std::string::npos) {
      objPath = objPath.substr(0, colon);
      typeName = std::string_view(p.path).substr(colon + 1);
    }
    const size_t slash = objPath.find('/');
    std::string_view first = objPath.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : objPath.substr(slash + 1);
    GameObject* g = nullptr;
    for (GameObject* t : tops)
      if (t->name() == first) {
        g = rest.empty() ? t : t->FindChild(rest);
        if (g) break;
      }
    auto fail = [&](const std::string& why) {
      throw LoadError(ctx.file + ": object '" + p.where + "': reference '" + p.path + "' " + why);
    };
    if (!g) fail("names no object");
    bool ok = false;
    if (!typeName.empty()) {
      for (size_t i = 0; i < g->componentCount() && !ok; ++i)
        if (g->componentAt(i).type().name() == typeName) ok = p.assign(&g->componentAt(i));
      if (!ok) fail("names no component of a fitting type");
    } else {
      ok = p.assign(g);
      for (size_t i = 0; i < g->componentCount() && !ok; ++i) ok = p.assign(&g->componentAt(i));
      if (!ok) fail("has the wrong type");
    }
  }
  ctx.pending.clear();
}

int SceneIO::BuildScene(const Json& data, Scene& scene, const std::string& file) {
  int failures = 0;
  if (!data.is_object() || !data.contains("objects") || !data["objects"].is_array()) {
    Log::Error(file + ": a scene needs an \"objects\" list");
    return 1;
  }
  for (auto it = data.begin(); it != data.end(); ++it)
    if (it.key() != "objects" && it.key() != "comment") {
      Log::Error(file + ": unknown scene key '" + it.key() + "'");
      ++failures;
    }
  Builder b;
  b.ctx.file = file;
  std::vector<std::unique_ptr<GameObject>> built;
  for (const Json& oj : data["objects"]) {
    size_t pendingBefore = b.ctx.pending.size();
    try {
      auto go = b.build(oj, "");
      b.tops.push_back(go.get());
      built.push_back(std::move(go));
    } catch (const LoadError& e) {
      Log::Error(e.what());
      ++failures;
      b.ctx.pending.resize(pendingBefore);  // refs of the failed object die with it
    }
  }
  try {
    b.resolve();
  } catch (const LoadError& e) {
    Log::Error(e.what());
    ++failures;
  }
  std::vector<GameObject*> roots;
  for (auto& go : built) {
    roots.push_back(go.get());
    SceneIOAccess::SetScene(*go, &scene);
    scene.adoptRoot(std::move(go));
  }
  for (GameObject* r : roots) SceneIOAccess::Activate(*r, true);
  return failures;
}

std::unique_ptr<GameObject> SceneIO::BuildPrototype(const Json& data, const std::string& file) {
  Builder b;
  b.ctx.file = file;
  b.prototype = true;
  auto root = b.build(data, "");
  b.tops.push_back(root.get());
  b.resolve();
  return root;
}

// ---- cloning ----

std::unique_ptr<GameObject> SceneIOAccess::CloneTree(const GameObject& src, CloneContext& ctx,
                                                     std::vector<std::pair<Component*, Component*>>& pairs) {
  auto go = NewObject(src.name_);
  go->tag_ = src.tag_;
  go->layer_ = src.layer_;
  go->activeSelf_ = src.activeSelf_;
  Transform& st = *src.transform_;
  Transform& dt = *go->transform_;
  dt.localPosition_ = st.localPosition_;
  dt.localRotation_ = st.localRotation_;
  dt.localScale_ = st.localScale_;
  dt.worldDirty_ = true;
  ctx.map.emplace(&src, go.get());
  ctx.map.emplace(&st, &dt);
  for (size_t i = 1; i < src.components_.size(); ++i) {
    const Component* c = src.components_[i].get();
    if (c->destroyed_) continue;
    Component* n = c->type().create();
    if (!n) {
      Log::Error("Cannot copy component " + c->type().name() + " of " + src.path());
      continue;
    }
    AddComponentRaw(*go, n, c->enabled_);
    ctx.map.emplace(c, n);
    pairs.emplace_back(const_cast<Component*>(c), n);
  }
  for (const auto& ch : src.children_) {
    if (ch->destroyPending()) continue;
    AddChild(*go, CloneTree(*ch, ctx, pairs));
  }
  return go;
}


GameObject* SceneIO::Clone(const GameObject& src, GameObject* parent, std::optional<std::pair<Vec3, Quat>> worldPose,
                           Scene* scene) {
  CloneContext ctx;
  ctx.map.reserve(64);
  std::vector<std::pair<Component*, Component*>> pairs;
  pairs.reserve(32);
  auto copy = SceneIOAccess::CloneTree(src, ctx, pairs);
  CopyFields(pairs, ctx);
  Builder::markPrototype(*copy, false);
  GameObject* raw = copy.get();
  raw->setName(src.name() + "(Clone)");
  if (parent) {
    SceneIOAccess::SetScene(*raw, parent->scene());
    SceneIOAccess::AddChild(*parent, std::move(copy));
  } else {
    Scene* s = scene ? scene : SceneManager::GetActiveScene();
    SceneIOAccess::SetScene(*raw, s);
    s->adoptRoot(std::move(copy));
  }
  if (worldPose) raw->transform().SetPositionAndRotation(worldPose->first, worldPose->second);
  SceneIOAccess::Activate(*raw, parent ? parent->activeInHierarchy() : true);
  return raw;
}

// ---- dumping ----

namespace {
Json DumpObject(const GameObject& g, WriteContext& ctx) {
  Json o = Json::object();
  o["name"] = g.name();
  if (g.tag() != "Untagged") o["tag"] = g.tag();
  if (g.layer() != 0) o["layer"] = g.layer();
  if (!g.activeSelf()) o["active"] = false;
  Transform& t = g.transform();
  Vec3 p = t.localPosition(), r = t.localEulerAngles(), s = t.localScale();
  o["position"] = Json::array({p.x, p.y, p.z});
  o["rotation"] = Json::array({r.x, r.y, r.z});
  o["scale"] = Json::array({s.x, s.y, s.z});
  Json comps = Json::array();
  for (size_t i = 1; i < g.componentCount(); ++i) {
    Component& c = g.componentAt(i);
    if (SceneIOAccess::IsDestroyed(c)) continue;
    Json cj = Json::object();
    cj["type"] = c.type().name();
    if (!c.enabled()) cj["enabled"] = false;
    JsonWriter w(cj, ctx);
    c.Reflect(w);
    comps.push_back(std::move(cj));
  }
  if (!comps.empty()) o["components"] = std::move(comps);
  if (g.childCount()) {
    Json ch = Json::array();
    for (size_t i = 0; i < g.childCount(); ++i) ch.push_back(DumpObject(g.child(i), ctx));
    o["children"] = std::move(ch);
  }
  return o;
}
}  // namespace

Json SceneIO::Dump(const GameObject& root) {
  WriteContext ctx;
  ctx.root = &root;
  return DumpObject(root, ctx);
}

// ---- templates ----

namespace {
struct PrefabCache {
  std::map<std::string, std::unique_ptr<Prefab>> loaded;
  std::map<std::string, std::shared_ptr<const Json>> registered;
  std::set<std::string> loading;
};
PrefabCache& Cache() {
  static PrefabCache c;
  return c;
}

bool ValidAssetName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name.front() == '/' || name.find("..") != std::string::npos) return false;
  for (char ch : name)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '/' || ch == '.' ||
          ch == ' '))
      return false;
  return true;
}
}  // namespace

Prefab::Prefab(std::string name, std::unique_ptr<GameObject> root) : name_(std::move(name)), root_(std::move(root)) {}
Prefab::~Prefab() = default;

const Prefab& Prefab::Require(const std::string& name) {
  PrefabCache& c = Cache();
  if (auto it = c.loaded.find(name); it != c.loaded.end()) return *it->second;
  if (!ValidAssetName(name)) throw LoadError("invalid template name '" + name + "'");
  if (c.loading.count(name)) throw LoadError("template '" + name + "' contains itself");
  // The file's parsed form is shared while the file is unchanged (it also
  // outlives Runtime::Reset); the prototype is built anew from it.
  std::shared_ptr<const Json> data;
  std::string file;
  if (auto r = c.registered.find(name); r != c.registered.end()) {
    data = r->second;
    file = "template " + name;
  } else {
    std::optional<FileStamp> now;
    file = AssetFiles::Resolve("templates/" + name + ".json", now);
    try {
      data = AssetFiles::ReadJson(file, now);
    } catch (const Json::exception& e) {
      throw LoadError(file + ": " + e.what());
    }
    if (!data) throw LoadError(file + ": template not found");
  }
  c.loading.insert(name);
  std::unique_ptr<GameObject> root;
  try {
    root = SceneIO::BuildPrototype(*data, file);
  } catch (...) {
    c.loading.erase(name);
    throw;
  }
  c.loading.erase(name);
  auto prefab = std::make_unique<Prefab>(name, std::move(root));
  const Prefab& ref = *prefab;
  c.loaded[name] = std::move(prefab);
  return ref;
}

const Prefab* Prefab::Load(const std::string& name) {
  try {
    return &Require(name);
  } catch (const LoadError& e) {
    Log::Error(e.what());
    return nullptr;
  }
}

void Prefab::Register(const std::string& name, Json data) {
  Cache().registered[name] = std::make_shared<const Json>(std::move(data));
  Cache().loaded.erase(name);
}

void Prefab::ClearCache() {
  Cache().loaded.clear();
  Cache().registered.clear();
}

const Prefab* PrefabRef::get() const { return name.empty() ? nullptr : Prefab::Load(name); }

GameObject* Instantiate(const Prefab& prefab, GameObject* parent) {
  if (parent) return SceneIO::Clone(prefab.root(), parent, std::nullopt);
  return SceneIO::Clone(prefab.root(), nullptr,
                        std::make_pair(prefab.root().transform().localPosition(), prefab.root().transform().localRotation()));
}

GameObject* Instantiate(const Prefab& prefab, Vec3 position, Quat rotation, GameObject* parent) {
  return SceneIO::Clone(prefab.root(), parent, std::make_pair(position, rotation));
}

}  // namespace engine
