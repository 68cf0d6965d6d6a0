#include "engine/core/Transform.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Transform)

namespace {
// a * TRS(t, q, sc) without building the local matrix, bit for bit the same
// as Mat4::operator*(a, Mat4::TRS(t, q, sc)): the local entries are the
// expressions of Mat4::TRS (each product, sum and difference with the same
// operands in the same order, three entries of a column at once), and each
// world entry is 0 + a column 0 term + ... + a column 3 term, in that order.
// The local matrix's bottom row is (0, 0, 0, 1): column 3 of `a` times that 0
// is the same product for the first three columns, made once.
void MultiplyTRS(const Mat4& a, Vec3 t, Quat q, Vec3 sc, Mat4& r) {
#if defined(__SSE2__)
  const __m128 Q = _mm_loadu_ps(&q.x);  // x, y, z, w
#define CRAGWAY_Q(i, j, k) _mm_shuffle_ps(Q, Q, _MM_SHUFFLE(3, k, j, i))
  enum { X = 0, Y = 1, Z = 2, W = 3 };
  const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
  // Column 0: 1 - 2 (yy + zz), 2 (xy + wz), 2 (xz - wy).
  const __m128 f0 = _mm_mul_ps(CRAGWAY_Q(Y, X, X), CRAGWAY_Q(Y, Y, Z));  // yy, xy, xz
  const __m128 g0 = _mm_mul_ps(CRAGWAY_Q(Z, W, W), CRAGWAY_Q(Z, Z, Y));  // zz, wz, wy
  const __m128 u0 = _mm_shuffle_ps(_mm_add_ps(f0, g0), _mm_sub_ps(f0, g0), _MM_SHUFFLE(3, 2, 1, 0));
  const __m128 v0 = _mm_mul_ps(two, u0);
  const __m128 l0 = _mm_mul_ps(_mm_move_ss(v0, _mm_sub_ps(one, v0)), _mm_set1_ps(sc.x));
  // Column 1: 2 (xy - wz), 1 - 2 (xx + zz), 2 (yz + wx).
  const __m128 f1 = _mm_mul_ps(CRAGWAY_Q(X, X, Y), CRAGWAY_Q(Y, X, Z));  // xy, xx, yz
  const __m128 g1 = _mm_mul_ps(CRAGWAY_Q(W, Z, W), CRAGWAY_Q(Z, Z, X));  // wz, zz, wx
  const __m128 u1 = _mm_move_ss(_mm_add_ps(f1, g1), _mm_sub_ps(f1, g1));
  const __m128 v1 = _mm_mul_ps(two, u1);
  const __m128 d1 = _mm_shuffle_ps(v1, _mm_sub_ps(one, v1), _MM_SHUFFLE(1, 1, 0, 0));  // v0, v0, d1, d1
  const __m128 l1 = _mm_mul_ps(_mm_shuffle_ps(d1, v1, _MM_SHUFFLE(3, 2, 2, 0)), _mm_set1_ps(sc.y));
  // Column 2: 2 (xz + wy), 2 (yz - wx), 1 - 2 (xx + yy).
  const __m128 f2 = _mm_mul_ps(CRAGWAY_Q(X, Y, X), CRAGWAY_Q(Z, Z, X));  // xz, yz, xx
  const __m128 g2 = _mm_mul_ps(CRAGWAY_Q(W, W, Y), CRAGWAY_Q(Y, X, Y));  // wy, wx, yy
  const __m128 sum2 = _mm_add_ps(f2, g2);
  const __m128 mixed2 = _mm_shuffle_ps(sum2, _mm_sub_ps(f2, g2), _MM_SHUFFLE(1, 1, 0, 0));  // s0, s0, d1, d1
  const __m128 u2 = _mm_shuffle_ps(mixed2, sum2, _MM_SHUFFLE(3, 2, 2, 0));
  const __m128 v2 = _mm_mul_ps(two, u2);
  const __m128 l2 = _mm_mul_ps(_mm_shuffle_ps(v2, _mm_sub_ps(one, v2), _MM_SHUFFLE(3, 2, 1, 0)), _mm_set1_ps(sc.z));
#undef CRAGWAY_Q

  const __m128 c0 = _mm_loadu_ps(a.m), c1 = _mm_loadu_ps(a.m + 4), c2 = _mm_loadu_ps(a.m + 8), c3 = _mm_loadu_ps(a.m + 12);
  const __m128 zero = _mm_setzero_ps();
  const __m128 c3TimesZero = _mm_mul_ps(c3, zero);
  auto column = [&](__m128 l, __m128 last) {
    __m128 s = _mm_add_ps(zero, _mm_mul_ps(c0, _mm_shuffle_ps(l, l, _MM_SHUFFLE(0, 0, 0, 0))));
    s = _mm_add_ps(s, _mm_mul_ps(c1, _mm_shuffle_ps(l, l, _MM_SHUFFLE(1, 1, 1, 1))));
    s = _mm_add_ps(s, _mm_mul_ps(c2, _mm_shuffle_ps(l, l, _MM_SHUFFLE(2, 2, 2, 2))));
    return _mm_add_ps(s, last);
  };
  _mm_storeu_ps(r.m, column(l0, c3TimesZero));
  _mm_storeu_ps(r.m + 4, column(l1, c3TimesZero));
  _mm_storeu_ps(r.m + 8, column(l2, c3TimesZero));
  _mm_storeu_ps(r.m + 12, column(_mm_setr_ps(t.x, t.y, t.z, 0.0f), _mm_mul_ps(c3, one)));
#else
  r = a * Mat4::TRS(t, q, sc);
#endif
}
}  // namespace

Transform::~Transform() {
  for (TransformWatch* w = watches_; w; w = w->next_) w->transform_ = nullptr;
}

void Transform::AddWatch(TransformWatch& w) {
  if (w.transform_ == this) return;
  RemoveWatch(w);
  w.transform_ = this;
  w.next_ = watches_;
  watches_ = &w;
}

void Transform::RemoveWatch(TransformWatch& w) {
  Transform* t = w.transform_;
  if (!t) return;
  for (TransformWatch** p = &t->watches_; *p; p = &(*p)->next_)
    if (*p == &w) {
      *p = w.next_;
      break;
    }
  w.transform_ = nullptr;
  w.next_ = nullptr;
}

// Watches of a node that stops the walk early, and of the nodes below it,
// were told when that node became dirty (or were added later, when their
// owner reads the transform anyway), and a watcher that reads the world
// matrix after being told cleans that node too (ancestors are rebuilt
// first): while the node stays dirty no watcher there has handled its note.
void Transform::markDirty() {
  if (observer_) observer_->OnTransformChange(*this, TransformObserver::Change::Pose);
  invalidateRotation();
  if (worldDirty_ && hasChanged_) return;  // the subtree below is marked already
  if (watches_) notifyWatches(TransformObserver::Change::Pose);
  worldDirty_ = true;
  hasChanged_ = true;
  worldVersion_ = NextWorldVersion();
  GameObject& go = gameObject();
  for (size_t i = 0; i < go.childCount(); ++i) go.child(i).transform().markDirty();
}

// A node's rotation is only cached after its parent's, so a dirty node has
// dirty descendants and the walk can stop there.
void Transform::invalidateRotation() {
  if (rotationDirty_) return;
  rotationDirty_ = true;
  GameObject& go = gameObject();
  for (size_t i = 0; i < go.childCount(); ++i) go.child(i).transform().invalidateRotation();
}

void Transform::setLocalPosition(Vec3 p) {
  localPosition_ = p;
  markDirty();
}

void Transform::setLocalRotation(Quat q) {
  localRotation_ = q.normalized();
  markDirty();
}

void Transform::SetLocalPositionAndRotation(Vec3 p, Quat q) {
  localPosition_ = p;
  localRotation_ = q.normalized();
  markDirty();
}

// A dirty, changed node stops the dirty walk (its subtree is marked already).
// A node below whose flag is cleared is not marked any more: the nodes above
// it are made clean so that the next walk gets down to it again.
void Transform::setHasChanged(bool v) {
  hasChanged_ = v;
  if (!v)
    if (Transform* p = parent()) (void)p->localToWorldMatrix();
}

bool Transform::HasObservedDescendant() const {
  GameObject& go = gameObject();
  for (size_t i = 0; i < go.childCount(); ++i) {
    const Transform& c = go.child(i).transform();
    if (c.observer_ || c.HasObservedDescendant()) return true;
  }
  return false;
}

void Transform::setLocalScale(Vec3 s) {
  localScale_ = s;
  markDirty();
}

const Mat4& Transform::RebuildWorld() const {
  if (const Transform* p = parent()) MultiplyTRS(p->localToWorldMatrix(), localPosition_, localRotation_, localScale_, world_);
  else world_ = Mat4::TRS(localPosition_, localRotation_, localScale_);
  worldDirty_ = false;
  inverseValid_ = false;
  return world_;
}

Mat4 Transform::worldToLocalMatrix() const {
  const Mat4& m = localToWorldMatrix();
  if (!inverseValid_) {
    worldInverse_ = m.inverse();
    inverseValid_ = true;
  }
  return worldInverse_;
}

// position() while the matrix is dirty: only the translation column of
// parent * TRS(local), with the same sums in the same order as MultiplyTRS, so
// the same bits as the full matrix, without the rotation and scale that a
// change right after the read would waste.
Vec3 Transform::DirtyPosition() const {
  const Transform* p = parent();
  if (!p) return localPosition_;  // TRS puts it there as it is
  const Mat4& a = p->localToWorldMatrix();
  const Vec3 t = localPosition_;
  Vec3 r;
  for (int i = 0; i < 3; ++i) {
    float s = 0.0f;
    s += a.m[i] * t.x;
    s += a.m[4 + i] * t.y;
    s += a.m[8 + i] * t.z;
    s += a.m[12 + i] * 1.0f;
    (&r.x)[i] = s;
  }
  return r;
}

void Transform::setPosition(Vec3 p) {
  Transform* par = parent();
  setLocalPosition(par ? par->worldToLocalMatrix().MultiplyPoint3x4(p) : p);
}

Quat Transform::RebuildRotation() const {
  Transform* p = parent();
  worldRotation_ = p ? p->rotation() * localRotation_ : localRotation_;
  rotationDirty_ = false;
  return worldRotation_;
}

void Transform::setRotation(Quat q) {
  Transform* p = parent();
  setLocalRotation(p ? p->rotation().inverse() * q : q);
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
  Transform* par = parent();
  if (par) {
    localPosition_ = par->worldToLocalMatrix().MultiplyPoint3x4(p);
    localRotation_ = (par->rotation().inverse() * q).normalized();
  } else {
    localPosition_ = p;
    localRotation_ = q.normalized();
  }
  markDirty();
}

Vec3 Transform::lossyScale() const {
  Transform* p = parent();
  return p ? Vec3::Scale(p->lossyScale(), localScale_) : localScale_;
}

void Transform::Translate(Vec3 d, bool relativeToSelf) {
  setPosition(position() + (relativeToSelf ? TransformDirection(d) : d));
}

void Transform::Rotate(Vec3 degrees, bool relativeToSelf) {
  Quat r = Quat::Euler(degrees);
  if (relativeToSelf) {
    setLocalRotation(localRotation_ * r);
  } else {
    Quat w = rotation();
    setRotation(r * w);
  }
}

Transform* Transform::parent() const {
  GameObject* p = gameObject().parent();
  return p ? &p->transform() : nullptr;
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (Transform* p = t->parent()) t = p;
  return const_cast<Transform*>(t);
}

size_t Transform::childCount() const { return gameObject().childCount(); }

Transform* Transform::GetChild(size_t index) const {
  return index < childCount() ? &gameObject().child(index).transform() : nullptr;
}

Transform* Transform::Find(const std::string& path) const {
  GameObject* g = gameObject().FindChild(path);
  return g ? &g->transform() : nullptr;
}

bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent())
    if (t == other) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  GameObject& go = gameObject();
  if (GameObject* p = go.parent()) {
    for (size_t i = 0; i < p->children_.size(); ++i)
      if (p->children_[i].get() == &go) return static_cast<int>(i);
    return 0;
  }
  if (Scene* s = go.scene()) return s->rootIndexOf(&go);
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  GameObject& go = gameObject();
  std::vector<std::unique_ptr<GameObject>>* list = nullptr;
  if (GameObject* p = go.parent()) list = &p->children_;
  else if (Scene* s = go.scene()) list = &s->roots_;
  if (!list || list->empty()) return;
  auto it = std::find_if(list->begin(), list->end(), [&](const auto& u) { return u.get() == &go; });
  if (it == list->end()) return;
  std::unique_ptr<GameObject> self = std::move(*it);
  list->erase(it);
  size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(list->size())));
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), std::move(self));
  go.touchHierarchy();
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject& go = gameObject();
  GameObject* target = newParent ? &newParent->gameObject() : nullptr;
  if (target == go.parent()) return;
  if (newParent && newParent->IsChildOf(this)) return;  // would make a cycle

  Vec3 worldPos = position();
  Quat worldRot = rotation();
  Vec3 worldScale = lossyScale();

  std::unique_ptr<GameObject> self;
  if (GameObject* old = go.parent()) {
    self = old->detachChild(&go);
  } else if (Scene* s = go.scene()) {
    self = s->detachRoot(&go);
  }
  if (!self) return;

  if (target) {
    go.parent_ = target;
    if (go.scene_ != target->scene_) go.setSceneRecursive(target->scene_);
    target->children_.push_back(std::move(self));
    go.touchHierarchy();
  } else {
    go.parent_ = nullptr;
    Scene* s = go.scene_ ? go.scene_ : SceneManager::GetActiveScene();
    s->adoptRoot(std::move(self));
  }

  if (worldPositionStays) {
    Transform* p = parent();
    if (p) {
      localPosition_ = p->worldToLocalMatrix().MultiplyPoint3x4(worldPos);
      localRotation_ = (p->rotation().inverse() * worldRot).normalized();
      Vec3 ps = p->lossyScale();
      localScale_ = {ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0,
                     ps.z != 0 ? worldScale.z / ps.z : 0};
    } else {
      localPosition_ = worldPos;
      localRotation_ = worldRot;
      localScale_ = worldScale;
    }
  }
  worldDirty_ = false;  // force the walk below
  hasChanged_ = false;
  markDirty();
  notifyParentChanged();
  bool parentActive = target ? target->activeInHierarchy_ : true;
  go.updateActiveInHierarchy(parentActive);
}

void Transform::notifyParentChanged() {
  if (observer_) observer_->OnTransformChange(*this, TransformObserver::Change::Parent);
  GameObject& go = gameObject();
  for (size_t i = 0; i < go.childCount(); ++i) go.child(i).transform().notifyParentChanged();
}

void Transform::Reflect(Fields& f) {
  Vec3 euler = localEulerAngles();
  Vec3 before = euler;
  f.field("position", localPosition_);
  f.field("rotation", euler);
  f.field("scale", localScale_);
  if (!(euler == before)) localRotation_ = Quat::Euler(euler);
  markDirty();
}

}  // namespace engine
