// Copying object trees (Instantiate): objects, components and fields, with
// references inside the tree mapped to the copies.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"
#include "engine/core/SceneIOInternal.h"
#include "engine/core/Transform.h"

namespace engine {

void SceneIOAccess::MarkPrototype(GameObject& g, bool value) {
  SetPrototype(g, value);
  for (size_t i = 0; i < g.childCount(); ++i) MarkPrototype(g.child(i), value);
}

// Builds the objects and components but copies no component fields: it records source and copy in
// ctx.map and pairs, because a field may refer to an object further on in the tree that has no
// copy yet.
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
  // The local values were written straight into the fields, so the cached world transform has to
  // be marked stale by hand.
  dt.worldDirty_ = true;
  ctx.map.emplace(&src, go.get());
  ctx.map.emplace(&st, &dt);
  // Starts at 1 because slot 0 holds the Transform, copied above.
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
  // Runs once the whole tree is mapped, and before activation, so that components are activated
  // with their copied values in place.
  detail::CopyFields(pairs, ctx);
  SceneIOAccess::MarkPrototype(*copy, false);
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
  // The pose is in world space, so the copy must already hang under its parent for the local
  // values to come out right.
  if (worldPose) raw->transform().SetPositionAndRotation(worldPose->first, worldPose->second);
  // Comes last, with name, fields, scene and pose settled. A root copy has no parent to switch it
  // off, hence true.
  SceneIOAccess::Activate(*raw, parent ? parent->activeInHierarchy() : true);
  return raw;
}

}  // namespace engine
