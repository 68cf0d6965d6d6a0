// Building object trees from JSON: scene files' objects and templates'
// prototypes, with template instances, field overrides and references
// between objects resolved once the whole file is built.
#include "engine/core/SceneIO.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIOInternal.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

// The keys of an object entry; each entry's keys are sorted out in one pass.
enum ObjectKey { kName, kTag, kLayer, kActive, kPosition, kRotation, kScale, kComponents, kChildren, kTemplate, kSet,
                 kObjectKeyCount };

// Returns the position of `key` in kKeys, which must list the names in the order of ObjectKey:
// "layer" gives 2, the value of kLayer. An unknown key gives -1.
int ObjectKeyIndex(std::string_view key) {
  static constexpr std::string_view kKeys[kObjectKeyCount] = {
      "name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children", "template", "set"};
  for (int i = 0; i < kObjectKeyCount; ++i)
    if (key == kKeys[i]) return i;
  return -1;
}

// The depth of a tree (1 for a lone object) and its number of objects.
std::pair<int, size_t> TreeSize(const GameObject& g) {
  std::pair<int, size_t> out{1, 1};
  for (size_t i = 0; i < g.childCount(); ++i) {
    auto [depth, count] = TreeSize(g.child(i));
    // A child's depth counts from the child, so this object adds 1. The deepest branch wins, while
    // the object counts add up.
    out.first = std::max(out.first, depth + 1);
    out.second += count;
  }
  return out;
}

// Each object of a built tree lies in the world: its placement (position,
// and rotation and scale together, as its parents make them) is finite and
// within the world bound. Nested scales multiply, so an object can leave the
// world although each of its own numbers is within bounds.
void CheckPlacement(GameObject& root, ReadContext& ctx) {
  std::vector<GameObject*> todo{&root};
  while (!todo.empty()) {
    GameObject* g = todo.back();
    todo.pop_back();
    const Mat4& m = g->transform().localToWorldMatrix();
    // Columns lie one after another, so 3, 7 and 11 are the bottom row, which carries no
    // placement, and the loop ends before 15. Entries 0 to 10 hold rotation and scale, 12 to 14
    // the position.
    for (int i = 0; i < 15; ++i) {
      if (i == 3 || i == 7 || i == 11) continue;
      // The finite test is needed beside the bound because a comparison with NaN is false.
      if (!std::isfinite(m.m[i]) || std::fabs(m.m[i]) > kWorldBound) {
        ctx.objectPath = g->path();
        ctx.field = i >= 12 ? "position" : "scale";
        ctx.fail("the object lies outside the world (its place, with its parents', exceeds 1e6)");
      }
    }
    for (size_t i = 0; i < g->childCount(); ++i) todo.push_back(&g->child(i));
  }
}

// State of one file's build: build() makes the trees, the caller fills `tops`, and resolve() then
// looks up the references left in ctx.pending. `tops` does not own its objects, so they must
// outlive resolve().
struct Builder {
  ReadContext ctx;
  bool prototype = false;
  std::vector<GameObject*> tops;
  size_t objects = 0;  // built so far in this file, template copies included

  // `depth` is the entry's depth in the file's tree (1 for a top-level object).
  std::unique_ptr<GameObject> build(const Json& j, const std::string& parentPath, int depth = 1);
  void count(size_t more);
  Component* findComponent(GameObject& root, const std::string& spec, const std::string& rootPath);
  void resolve();
};

}  // namespace

void Builder::count(size_t more) {
  // Callers count before they make the objects, so an oversized template copy is refused before it
  // is cloned. The total is not lowered when an object fails.
  objects += more;
  if (objects > SceneIO::kMaxObjects)
    ctx.fail("more than " + std::to_string(SceneIO::kMaxObjects) + " objects in one file");
}

std::unique_ptr<GameObject> Builder::build(const Json& j, const std::string& parentPath, int depth) {
  if (depth > SceneIO::kMaxDepth) {
    ctx.objectPath = parentPath;
    ctx.field.clear();
    ctx.fail("objects nest more than " + std::to_string(SceneIO::kMaxDepth) + " deep");
  }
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
    // The copy's own children sit below this entry.
    auto [copyDepth, copyObjects] = TreeSize(prefab->root());
    // The copy's root takes the place of this entry, hence the - 1: at depth 62 a copy 3 deep
    // reaches 64 and passes, at depth 63 it reaches 65 and fails.
    if (depth + copyDepth - 1 > SceneIO::kMaxDepth)
      ctx.fail("objects nest more than " + std::to_string(SceneIO::kMaxDepth) + " deep with template '" +
               prefab->name() + "'");
    count(copyObjects);
    CloneContext cc;
    std::vector<std::pair<Component*, Component*>> pairs;
    go = SceneIOAccess::CloneTree(prefab->root(), cc, pairs);
    detail::CopyFields(pairs, cc);
    if (name.empty()) {
      // Without a name the instance takes its template's, and the path is built again: under
      // "Track" it was "Track/" and becomes "Track/Coin" for a root named Coin.
      name = go->name();
      path = parentPath.empty() ? name : parentPath + "/" + name;
      ctx.objectPath = path;
    }
    go->setName(name);
  } else {
    count(1);
    go = SceneIOAccess::NewObject(name.empty() ? "GameObject" : name);
  }
  // An instance was cloned from a prototype, so the mark is set for both branches; children added
  // below get theirs in their own build().
  SceneIOAccess::MarkPrototype(*go, prototype);

  if (const Json* it = keys[kTag]) {
    if (!it->is_string()) ctx.fail("tag must be a text");
    go->setTag(it->get<std::string>());
  }
  if (const Json* it = keys[kLayer]) {
    int layer = -1;
    // Clamping comes before the narrowing cast: 4294967304 would otherwise turn into layer 8, but
    // becomes 32 and is refused. A value that is neither integer nor text leaves -1, refused too.
    if (it->is_number_integer()) layer = static_cast<int>(std::clamp<int64_t>(it->get<int64_t>(), -1, 32));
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
      // Starting from the current values lets a template instance keep the parts of its pose that
      // the entry leaves out.
      Vec3 pos = t.localPosition(), size = t.localScale();
      Vec3 euler = t.localEulerAngles();
      ReadContext& c = ctx;
      if (position) { c.field = "position"; FieldTraits<Vec3>::read(pos, *position, c); }
      if (rotation) { c.field = "rotation"; FieldTraits<Vec3>::read(euler, *rotation, c); }
      if (scale) { c.field = "scale"; FieldTraits<Vec3>::read(size, *scale, c); }
      c.field.clear();
      t.setLocalPosition(pos);
      // Written only when given, so that a template's rotation is not changed by the trip through
      // Euler angles and back.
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
    // Children go after those a template brought along. Each nested build() moves ctx.objectPath
    // to its own object, so it is put back after the loop.
    for (const Json& ch : *it) SceneIOAccess::AddChild(*go, build(ch, path, depth + 1));
    ctx.objectPath = path;
  }
  // Overrides come last, so they can reach components and children that this entry itself added,
  // besides those of the template.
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

// Splits `spec` at its last colon: "arm/hand:Light" seeks the Light on the object at arm/hand, and
// "Light" alone seeks it on `root`. The first component of that type name is returned, or null
// when nothing matches.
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

// Runs after the top-level objects are built, so a reference may name an object that comes later
// in the file.
void Builder::resolve() {
  for (auto& p : ctx.pending) {
    std::string_view objPath = p.path, typeName;
    if (auto colon = p.path.rfind(':'); colon != std::string::npos) {
      objPath = objPath.substr(0, colon);
      typeName = std::string_view(p.path).substr(colon + 1);
    }
    // For "Car/Wheel:Light", objPath is "Car/Wheel", `first` is "Car" and `rest` is "Wheel".
    // Without a slash, `slash` is npos and `first` takes the whole path.
    const size_t slash = objPath.find('/');
    std::string_view first = objPath.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : objPath.substr(slash + 1);
    GameObject* g = nullptr;
    // Top-level names may repeat: a match that lacks the child at `rest` is passed over for the
    // next of that name.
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
      // With no type given, the object itself is offered first, then its components in order,
      // until assign accepts one.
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
      // An object outside the world is thrown out here, before `tops` gets its pointer, so
      // resolve() never sees a destroyed object.
      CheckPlacement(*go, b.ctx);
      b.tops.push_back(go.get());
      built.push_back(std::move(go));
    } catch (const LoadError& e) {
      Log::Error(e.what());
      ++failures;
      b.ctx.pending.resize(pendingBefore);  // refs of the failed object die with it
      if (b.objects > kMaxObjects) break;  // every later object would fail the same way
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
  // Activation waits until every built root is in the scene, so whatever it sets off finds the
  // file's objects in place.
  for (GameObject* r : roots) SceneIOAccess::Activate(*r, true);
  return failures;
}

// Unlike in BuildScene, errors are not caught but reach the caller. The root is the sole entry of
// `tops`, so reference paths in a template start with the root's name.
std::unique_ptr<GameObject> SceneIO::BuildPrototype(const Json& data, const std::string& file) {
  Builder b;
  b.ctx.file = file;
  b.prototype = true;
  auto root = b.build(data, "");
  CheckPlacement(*root, b.ctx);
  b.tops.push_back(root.get());
  b.resolve();
  return root;
}

}  // namespace engine
