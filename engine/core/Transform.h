// Transform: position, rotation and scale of a GameObject relative to its
// parent. World values (matrix, its inverse, rotation) are derived on demand
// and cached until something in the chain above changes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// Told when an observed transform's world pose, its parent chain or its
// object's layer changes (the physics layer keeps bodies and shapes in step
// with what scripts do). One observer per transform.
class TransformObserver {
 public:
  enum class Change { Pose, Parent, Layer };
  virtual void OnTransformChange(Transform& t, Change what) = 0;

 protected:
  ~TransformObserver() = default;
};

// A watch on a transform, told (through a plain function, no virtual call)
// whenever the transform's world pose may have changed (Pose: a change of
// it, of an ancestor, or of its parent) or its object's layer changed
// (Layer). Any number of watches per transform; whoever owns one keeps it
// alive while it is added. Lets a cache of many objects' world data learn of
// the few that move without reading every transform. A watcher that takes a
// Pose note must read the transform's world matrix or world version before
// it relies on hearing the next one (see Transform::markDirty).
struct TransformWatch {
  TransformWatch() = default;
  TransformWatch(const TransformWatch&) = delete;
  TransformWatch& operator=(const TransformWatch&) = delete;
  void (*changed)(TransformWatch& self, TransformObserver::Change what) = nullptr;
  Transform* watched() const { return transform_; }

 private:
  friend class Transform;
  Transform* transform_ = nullptr;  // null: not added (or the transform is gone)
  TransformWatch* next_ = nullptr;
};

class Transform final : public Component {
  ENGINE_COMPONENT(Transform)

  Transform() = default;
  ~Transform() override;

  Vec3 localPosition() const { return localPosition_; }
  // Asks the processor for the local values ahead of a loop that reads them.
  void PrefetchLocal() const { __builtin_prefetch(&localPosition_); }
  void setLocalPosition(Vec3 p);
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat q);
  Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(Quat::Euler(degrees)); }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s);
  // Both local values at once: one dirty walk and one observer call, with
  // the same end state as setLocalPosition followed by setLocalRotation.
  void SetLocalPositionAndRotation(Vec3 p, Quat q);

  // Inline while the cached world values are clean.
  Vec3 position() const { return worldDirty_ ? DirtyPosition() : Vec3{world_.m[12], world_.m[13], world_.m[14]}; }
  void setPosition(Vec3 p);
  Quat rotation() const { return rotationDirty_ ? RebuildRotation() : worldRotation_; }
  void setRotation(Quat q);
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vec3 degrees) { setRotation(Quat::Euler(degrees)); }
  Vec3 lossyScale() const;
  void SetPositionAndRotation(Vec3 p, Quat q);

  Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
  Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
  Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }

  // Inline while clean (renderers read it for every sprite every frame).
  const Mat4& localToWorldMatrix() const { return worldDirty_ ? RebuildWorld() : world_; }
  Mat4 worldToLocalMatrix() const;
  Vec3 TransformPoint(Vec3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vec3 InverseTransformPoint(Vec3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
  Vec3 TransformDirection(Vec3 d) const { return rotation() * d; }
  Vec3 InverseTransformDirection(Vec3 d) const { return rotation().inverse() * d; }
  Vec3 TransformVector(Vec3 v) const { return localToWorldMatrix().MultiplyVector(v); }

  void Translate(Vec3 delta, bool relativeToSelf = true);
  // Rotates by Euler degrees, about the local axes (or world axes).
  void Rotate(Vec3 degrees, bool relativeToSelf = true);

  // ---- hierarchy ----
  Transform* parent() const;
  // Moves this object under `parent` (null: to the scene root). With
  // worldPositionStays the world pose is kept, otherwise the local pose.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root() const;
  size_t childCount() const;
  Transform* GetChild(size_t index) const;
  // Child by name, or a descendant by "a/b"; null when missing (inactive ones included).
  Transform* Find(const std::string& path) const;
  bool IsChildOf(const Transform* other) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();

  // Set when this transform or one above it changed; whoever mirrors
  // transforms (physics, rendering) clears it.
  bool hasChanged() const { return hasChanged_; }
  void setHasChanged(bool v);

  // Moves (to a value no transform has had before) whenever the world pose
  // of this transform may have changed since the last call: a change of it,
  // of an ancestor or of its parent. Unlike hasChanged nobody clears it, so
  // any number of caches of world-space data can key on it.
  uint64_t worldVersion() const {
    if (worldDirty_) RebuildWorld();  // a clean matrix is marked dirty, with a new version, by any change
    return worldVersion_;
  }

  void Reflect(Fields& f) override;

  TransformObserver* observer() const { return observer_; }
  void setObserver(TransformObserver* o) {
    if (o != observer_) ++observerVersion_;
    observer_ = o;
  }
  // Adds `w` (taken off a transform it was added to before); removes it.
  void AddWatch(TransformWatch& w);
  static void RemoveWatch(TransformWatch& w);

  // Moves whenever any transform gets or loses an observer.
  static uint64_t observerVersion() { return observerVersion_; }
  // Whether a transform below this one (not this one) has an observer.
  bool HasObservedDescendant() const;

 private:
  friend class SceneIOAccess;
  friend class GameObject;
  void markDirty();
  const Mat4& RebuildWorld() const;
  Vec3 DirtyPosition() const;
  Quat RebuildRotation() const;
  void invalidateRotation();
  void notifyParentChanged();
  void notifyWatches(TransformObserver::Change what) {
    for (TransformWatch* w = watches_; w;) {
      TransformWatch* next = w->next_;
      w->changed(*w, what);
      w = next;
    }
  }

  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_{1, 1, 1};
  mutable Mat4 world_;
  mutable Mat4 worldInverse_;  // of world_, valid while inverseValid_
  mutable Quat worldRotation_;
  mutable bool worldDirty_ = true;
  mutable bool rotationDirty_ = true;
  mutable bool inverseValid_ = false;
  bool hasChanged_ = true;
  uint64_t worldVersion_ = NextWorldVersion();
  static uint64_t NextWorldVersion() { return ++worldVersionClock_; }
  static inline uint64_t worldVersionClock_ = 0;
  TransformObserver* observer_ = nullptr;
  TransformWatch* watches_ = nullptr;
  static inline uint64_t observerVersion_ = 0;
};

}  // namespace engine
