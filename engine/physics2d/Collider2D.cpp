/*
 * Turns collider components into Box2D fixtures and keeps those in step with transforms,
 * properties and effectors. Enabling a collider or changing its shape only queues it with
 * PhysicsWorld; attach() later picks the holding body, computes the local-to-body map, has the
 * subclass build its shapes and creates a fixture from each. detach() undoes this and is also the
 * first step of a rebuild. Material, trigger, layer and effector changes can be applied to
 * existing fixtures. shapeCount, bounds and OverlapPoint flush the queue first, while the touching
 * tests read the contacts as they stand.
 */
#include "engine/physics2d/Collider2D.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/physics2d/PlatformEffector2D.h"
#include "engine/physics2d/PolygonCollider2D.h"
#include "engine/physics2d/PolygonDecomposition.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace engine {

// Stops the build if the engine's own slop constant drifts from Box2D's.
static_assert(Physics2D::kLinearSlop == b2_linearSlop);

ENGINE_REGISTER_COMPONENT(Collider2D)
ENGINE_REGISTER_COMPONENT(CircleCollider2D)
ENGINE_REGISTER_COMPONENT(BoxCollider2D)
ENGINE_REGISTER_COMPONENT(PolygonCollider2D)
ENGINE_REGISTER_COMPONENT(EdgeCollider2D)

bool Affine2::nearlyEquals(const Affine2& o, float eps) const {
  // The tolerance is absolute per element, and a NaN in either map compares as different.
  return std::fabs(a - o.a) < eps && std::fabs(b - o.b) < eps && std::fabs(c - o.c) < eps &&
         std::fabs(d - o.d) < eps && std::fabs(tx - o.tx) < eps && std::fabs(ty - o.ty) < eps;
}

namespace {

// A convex polygon shape, or null when the points are too close to make one
// (Box2D would silently put a unit box in its place).
b2PolygonShape* MakePolygon(const std::vector<Vec2>& pts) {
  // Half the slop is also the distance within which b2PolygonShape::Set welds vertices, so the
  // count tested below should survive Set. The caller owns the returned shape.
  std::vector<Vec2> hull = ConvexHull(pts, 0.5f * b2_linearSlop);
  if (hull.size() < 3 || hull.size() > b2_maxPolygonVertices) return nullptr;
  // The shoelace sum gives twice the signed area: a counter-clockwise unit square sums to 2, so
  // its area is 1. A clockwise hull would come out negative and be refused.
  float area = 0;
  for (size_t i = 0; i < hull.size(); ++i) area += Vec2::Cross(hull[i], hull[(i + 1) % hull.size()]);
  if (area * 0.5f < b2_linearSlop * b2_linearSlop) return nullptr;
  b2Vec2 v[b2_maxPolygonVertices];
  for (size_t i = 0; i < hull.size(); ++i) v[i] = ToB2(hull[i]);
  auto* s = new b2PolygonShape();
  s->Set(v, static_cast<int32>(hull.size()));
  return s;
}

}  // namespace

Collider2D::~Collider2D() { detach(); }

// Makes no fixtures yet: until attach() runs, b2body_ stays null and the touching tests answer
// false.
void Collider2D::OnEnable() {
  PhysicsWorld& w = PhysicsWorld::Get();
  transform().setObserver(&PhysicsWorld::Observer());
  w.queueAttach(this);
}

// Peek() may give null, in which case only the collider's own state is cleared. forget() runs
// while the body pointers are still set.
void Collider2D::OnDisable() {
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->forget(this);
  detach();
}

// An inactive collider needs no rebuild, because OnEnable queues it and attach() then reads the
// current values.
void Collider2D::markShapeDirty() {
  if (!isActiveAndEnabled()) return;
  PhysicsWorld::Get().queueAttach(this);
}

// Searches the collider's own object first, then each parent, so the nearest body wins. A
// Rigidbody2D that has no Box2D body is passed over and the search goes on upwards.
Rigidbody2D* Collider2D::findBody() const {
  for (GameObject* g = &gameObject(); g; g = g->parent())
    for (size_t i = 0; i < g->componentCount(); ++i)
      if (auto* rb = GameObject::As<Rigidbody2D>(&g->componentAt(i)); rb && rb->body_) return rb;
  return nullptr;
}

// A collider still waiting for its first attach() has no body_ yet, so the hierarchy is searched
// instead. One that is being rebuilt keeps answering with its present body.
Rigidbody2D* Collider2D::attachedRigidbody() const {
  if (body_) return body_;
  if (queued_) return findBody();
  return nullptr;
}

// Maps collider space to the body's frame, taking out the body's position and rotation but not its
// scale: Box2D bodies have none, so scale must end up in the shape. For a body at (1, 0) turned by
// 90 degrees and a collider at (1, 2), dx = 0 and dy = 2 give tx = 2, ty = 0.
Affine2 Collider2D::computeToBody(const Transform& bodyT) const {
  Vec3 bp = bodyT.position();
  float ang = ZAngle(bodyT.rotation());
  float cs = std::cos(ang), sn = std::sin(ang);
  const Mat4& m = transform().localToWorldMatrix();
  // body^-1 * world: rotate by -ang after removing the body position.
  Affine2 r;
  r.a = cs * m.m[0] + sn * m.m[1];
  r.b = -sn * m.m[0] + cs * m.m[1];
  r.c = cs * m.m[4] + sn * m.m[5];
  r.d = -sn * m.m[4] + cs * m.m[5];
  float dx = m.m[12] - bp.x, dy = m.m[13] - bp.y;
  r.tx = cs * dx + sn * dy;
  r.ty = -sn * dx + cs * dy;
  return r;
}

void Collider2D::attach() {
  detach();
  PhysicsWorld& w = PhysicsWorld::Get();
  layer_ = gameObject().layer();
  // The effector and body_ must be settled before buildShapes(), since EdgeCollider2D reads both
  // to choose its solid side. The first effector on the object with a slot is taken.
  effector_ = nullptr;
  if (usedByEffector_) {
    GameObject& go = gameObject();
    for (size_t i = 0; i < go.componentCount() && !effector_; ++i)
      if (auto* e = GameObject::As<Effector2D>(&go.componentAt(i)); e && e->slot_ >= 0) effector_ = e;
  }
  Rigidbody2D* rb = findBody();
  const Transform* bodyT;
  if (rb) {
    body_ = rb;
    b2body_ = rb->body_;
    bodyT = &rb->transform();
    rb->colliders_.push_back(this);
  } else {
    // With no rigidbody the collider owns a static body at its own pose, so toBody_ carries just
    // scale and shear.
    b2BodyDef def;
    def.type = b2_staticBody;
    Vec3 p = transform().position();
    def.position.Set(p.x, p.y);
    def.angle = ZAngle(transform().rotation());
    b2body_ = w.world().CreateBody(&def);
    ownsBody_ = true;
    bodyT = &transform();
  }
  toBody_ = computeToBody(*bodyT);

  std::vector<b2Shape*> shapes;
  buildShapes(toBody_, shapes);
  b2FixtureDef fd;
  fd.friction = friction();
  fd.restitution = bounciness();
  // Without auto mass the density is 1, which weights shapes by area alone; density_ then has no
  // effect.
  fd.density = rb ? (rb->useAutoMass_ ? density_ : 1.0f) : 0.0f;
  fd.isSensor = isTrigger_;
  // Leads from a fixture back to its collider, so the fixture must not outlive this object; the
  // destructor detaches for that reason.
  fd.userData.pointer = reinterpret_cast<uintptr_t>(this);
  float areaSum = 0;
  b2Vec2 centroid(0, 0);
  fixtures_.reserve(shapes.size());
  for (b2Shape* s : shapes) {
    fd.shape = s;
    fixtures_.push_back(b2body_->CreateFixture(&fd));
    // Density 1 makes the mass equal to the area, whatever density the fixture has. Areas 1 at x =
    // 0 and 3 at x = 4 give a centroid at x = 3. Chains have no mass and fall through to the
    // bounds below.
    b2MassData md;
    s->ComputeMass(&md, 1.0f);
    if (md.mass > 0) {
      areaSum += md.mass;
      centroid += md.mass * md.center;
    }
    // CreateFixture stores its own clone, so the shape from buildShapes() is freed here.
    delete s;
  }
  if (areaSum > 0) {
    localCentroid_ = FromB2((1.0f / areaSum) * centroid);
  } else {
    // Edges: the middle of their bounds.
    b2AABB box;
    bool first = true;
    // Each segment of a chain is a child with its own box; the identity transform keeps the result
    // in the body's frame.
    for (b2Fixture* f : fixtures_)
      for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i) {
        b2AABB a;
        f->GetShape()->ComputeAABB(&a, b2Transform(b2Vec2(0, 0), b2Rot(0)), i);
        if (first) box = a;
        else box.Combine(a);
        first = false;
      }
    // When no shape could be built, the collider's origin stands in for the centre.
    localCentroid_ = first ? FromB2(b2Vec2(toBody_.tx, toBody_.ty)) : FromB2(box.GetCenter());
  }
  w.touchShapes(b2body_, layer_);
  if (rb) w.markMassDirty(rb);
}

// Can be called in any state: without a Box2D body it just clears the remaining fields. If the
// world is gone, the Box2D objects are left alone and only the pointers are dropped.
void Collider2D::detach() {
  if (!b2body_) {
    body_ = nullptr;
    fixtures_.clear();
    return;
  }
  PhysicsWorld* w = PhysicsWorld::Peek();
  if (w) {
    // Must come before the destruction below, while b2body_ and its fixtures still exist.
    w->touchShapes(b2body_, layer_);
    if (ownsBody_) {
      // Destroying the body destroys its fixtures too, so they are not removed one by one.
      w->world().DestroyBody(b2body_);
    } else {
      for (b2Fixture* f : fixtures_) b2body_->DestroyFixture(f);
    }
  }
  fixtures_.clear();
  if (body_) {
    auto& list = body_->colliders_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // A rigidbody that has already lost its Box2D body has no mass to recompute.
    if (w && body_->body_) w->markMassDirty(body_);
  }
  body_ = nullptr;
  b2body_ = nullptr;
  ownsBody_ = false;
}

// Moving is cheap and rebuilding is not, so fixtures are rebuilt only if the map into the body's
// frame has changed. A child carried along by its rigidbody keeps the same map and costs nothing
// more.
void Collider2D::poseChanged() {
  if (!b2body_) return;
  if (ownsBody_) {
    Transform& t = transform();
    Vec3 p = t.position();
    float a = ZAngle(t.rotation());
    const b2Vec2& cur = b2body_->GetPosition();
    // The exact comparison skips SetTransform, and the touch that follows it, when nothing moved.
    if (cur.x != p.x || cur.y != p.y || b2body_->GetAngle() != a) {
      b2body_->SetTransform(b2Vec2(p.x, p.y), a);
      PhysicsWorld::Get().touchShapes(b2body_, layer_);
    }
    // Position and rotation cancel out against the collider's own transform, so only a change of
    // scale or shear gets here.
    if (!computeToBody(t).nearlyEquals(toBody_)) markShapeDirty();
  } else if (body_) {
    if (!computeToBody(body_->transform()).nearlyEquals(toBody_)) markShapeDirty();
  }
}

void Collider2D::applyMaterial() {
  float f = friction(), r = bounciness();
  for (b2Fixture* fx : fixtures_) {
    fx->SetFriction(f);
    fx->SetRestitution(r);
  }
  if (!b2body_) return;
  // Box2D mixes friction and restitution when a contact is created, so existing contacts would
  // keep the old values without a reset. The body's list also holds contacts of its other
  // colliders, which are skipped.
  for (b2ContactEdge* e = b2body_->GetContactList(); e; e = e->next) {
    b2Contact* k = e->contact;
    if (PhysicsWorld::ColliderOf(k->GetFixtureA()) == this || PhysicsWorld::ColliderOf(k->GetFixtureB()) == this) {
      k->ResetFriction();
      k->ResetRestitution();
    }
  }
}

// Updates layer and effector in place, without new fixtures. It uses the same effector search as
// attach(), and the two must agree.
void Collider2D::applyFilterAndEffector() {
  int layer = gameObject().layer();
  Effector2D* eff = nullptr;
  if (usedByEffector_) {
    GameObject& go = gameObject();
    for (size_t i = 0; i < go.componentCount() && !eff; ++i)
      if (auto* e = GameObject::As<Effector2D>(&go.componentAt(i)); e && e->slot_ >= 0) eff = e;
  }
  if (layer == layer_ && eff == effector_) return;
  if (layer != layer_ && b2body_)
    if (PhysicsWorld* w = PhysicsWorld::Peek()) {
      // Both the old and the new layer are reported, so this has to run before layer_ is
      // overwritten.
      w->touchShapes(b2body_, layer_);
      w->touchShapes(b2body_, layer);
    }
  layer_ = layer;
  effector_ = eff;
  // Makes Box2D run its collision filter again on existing contacts, which it otherwise would not
  // do.
  for (b2Fixture* f : fixtures_) f->Refilter();
}

// ---- properties ----

void Collider2D::setOffset(Vec2 o) {
  offset_ = o;
  markShapeDirty();
}

void Collider2D::setIsTrigger(bool t) {
  if (isTrigger_ == t) return;
  isTrigger_ = t;
  for (b2Fixture* f : fixtures_) f->SetSensor(t);
}

// Needs a rebuild because attach() looks up the effector and an edge collider's shapes depend on
// it.
void Collider2D::setUsedByEffector(bool u) {
  if (usedByEffector_ == u) return;
  usedByEffector_ = u;
  markShapeDirty();
}

// Negative values become 0. Fixtures use this density just under auto mass, so otherwise the value
// is only stored.
void Collider2D::setDensity(float d) {
  density_ = std::max(d, 0.0f);
  if (body_ && body_->useAutoMass_) markShapeDirty();
}

void Collider2D::setSharedMaterial(PhysicsMaterial2DRef m) {
  material_ = std::move(m);
  applyMaterial();
}

float Collider2D::friction() const { return material_ ? material_->friction : 0.4f; }
float Collider2D::bounciness() const { return material_ ? material_->bounciness : 0.0f; }

// Counts fixtures, not points: a two-sided edge collider gives 2, a polygon one for each usable
// piece.
int Collider2D::shapeCount() const {
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->Flush();
  return static_cast<int>(fixtures_.size());
}

// Measured from the actual vertices, since Box2D's own boxes include the polygon skin radius.
// Without fixtures the result is a zero box at the world origin; otherwise it is flat at the
// transform's z.
Bounds Collider2D::bounds() const {
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->Flush();
  if (fixtures_.empty()) return Bounds(Vec3{0, 0, 0}, Vec3{0, 0, 0});
  const b2Transform& xf = b2body_->GetTransform();
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  auto add = [&](b2Vec2 p, float r) {
    minX = std::min(minX, p.x - r);
    minY = std::min(minY, p.y - r);
    maxX = std::max(maxX, p.x + r);
    maxY = std::max(maxY, p.y + r);
  };
  for (b2Fixture* f : fixtures_) {
    const b2Shape* s = f->GetShape();
    switch (s->GetType()) {
      case b2Shape::e_circle: {
        auto* c = static_cast<const b2CircleShape*>(s);
        add(b2Mul(xf, c->m_p), c->m_radius);
        break;
      }
      case b2Shape::e_polygon: {
        auto* p = static_cast<const b2PolygonShape*>(s);
        for (int i = 0; i < p->m_count; ++i) add(b2Mul(xf, p->m_vertices[i]), 0);
        break;
      }
      case b2Shape::e_chain: {
        auto* c = static_cast<const b2ChainShape*>(s);
        for (int i = 0; i < c->m_count; ++i) add(b2Mul(xf, c->m_vertices[i]), 0);
        break;
      }
      case b2Shape::e_edge: {
        auto* e = static_cast<const b2EdgeShape*>(s);
        add(b2Mul(xf, e->m_vertex1), 0);
        add(b2Mul(xf, e->m_vertex2), 0);
        break;
      }
      default: break;
    }
  }
  float z = transform().position().z;
  Bounds b;
  b.SetMinMax(Vec3{minX, minY, z}, Vec3{maxX, maxY, z});
  return b;
}

// The stored centroid is in the body's frame, so it follows the body without a rebuild. A collider
// that is not attached answers with its transform position.
Vec2 Collider2D::worldCentroid() const {
  if (!b2body_) return transform().position().xy();
  return FromB2(b2Mul(b2body_->GetTransform(), ToB2(localCentroid_)));
}

bool Collider2D::IsTouching(const Collider2D& other) const {
  if (!b2body_) return false;
  for (b2ContactEdge* e = b2body_->GetContactList(); e; e = e->next) {
    b2Contact* k = e->contact;
    if (!k->IsTouching()) continue;
    Collider2D* a = PhysicsWorld::ColliderOf(k->GetFixtureA());
    Collider2D* b = PhysicsWorld::ColliderOf(k->GetFixtureB());
    if (!((a == this && b == &other) || (b == this && a == &other))) continue;
    // A contact disabled for the solver does not count as touching, but sensor contacts count
    // regardless of that flag.
    if (k->IsEnabled() || k->GetFixtureA()->IsSensor() || k->GetFixtureB()->IsSensor()) return true;
  }
  return false;
}

bool Collider2D::IsTouchingLayers(uint32_t mask) const {
  if (!b2body_) return false;
  for (b2ContactEdge* e = b2body_->GetContactList(); e; e = e->next) {
    b2Contact* k = e->contact;
    if (!k->IsTouching()) continue;
    Collider2D* a = PhysicsWorld::ColliderOf(k->GetFixtureA());
    Collider2D* b = PhysicsWorld::ColliderOf(k->GetFixtureB());
    // Neither side matches when the contact belongs to another collider on the same body. Below,
    // layer 3 passes a mask of 8, as 8 >> 3 leaves bit 0 set.
    Collider2D* other = a == this ? b : (b == this ? a : nullptr);
    if (!other || !((mask >> other->layer_) & 1u)) continue;
    if (k->IsEnabled() || k->GetFixtureA()->IsSensor() || k->GetFixtureB()->IsSensor()) return true;
  }
  return false;
}

// Box2D chains contain no points, so this is false for edge colliders.
bool Collider2D::OverlapPoint(Vec2 p) const {
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->Flush();
  for (b2Fixture* f : fixtures_)
    if (f->TestPoint(ToB2(p))) return true;
  return false;
}

void Collider2D::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("offset", offset_);
  f.field("isTrigger", isTrigger_);
  f.field("usedByEffector", usedByEffector_);
  f.field("density", density_);
  f.field("material", material_);
}

// ---- circle ----

void CircleCollider2D::setRadius(float r) {
  radius_ = r;
  markShapeDirty();
}

void CircleCollider2D::buildShapes(const Affine2& m, std::vector<b2Shape*>& out) const {
  // The lengths of the mapped x and y axes are the two scale factors. Scale (2, 3) turns radius
  // 0.5 into 1.5.
  float sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
  float r = radius_ * std::max(sx, sy);
  // Written this way round so that NaN is refused along with zero and negative radii.
  if (!(r > 0)) return;
  auto* s = new b2CircleShape();
  s->m_p = ToB2(m.apply(offset_));
  s->m_radius = r;
  out.push_back(s);
}

void CircleCollider2D::Reflect(Fields& f) {
  Collider2D::Reflect(f);
  f.field("radius", radius_);
}

// ---- box ----

void BoxCollider2D::setSize(Vec2 s) {
  size_ = s;
  markShapeDirty();
}

void BoxCollider2D::buildShapes(const Affine2& m, std::vector<b2Shape*>& out) const {
  Vec2 h = size_ * 0.5f;
  // Mapping each corner lets rotation and shear turn the box into a parallelogram. Size (2, 1)
  // with offset (1, 0) spans (0, -0.5) to (2, 0.5) before mapping.
  std::vector<Vec2> pts = {m.apply(offset_ + Vec2{-h.x, -h.y}), m.apply(offset_ + Vec2{h.x, -h.y}),
                           m.apply(offset_ + Vec2{h.x, h.y}), m.apply(offset_ + Vec2{-h.x, h.y})};
  if (b2PolygonShape* s = MakePolygon(pts)) out.push_back(s);
}

void BoxCollider2D::Reflect(Fields& f) {
  Collider2D::Reflect(f);
  f.field("size", size_);
}

// ---- polygon ----

void PolygonCollider2D::setPoints(std::vector<Vec2> pts) {
  points_ = std::move(pts);
  piecesValid_ = false;
  markShapeDirty();
}

// Decomposes on first use and caches the pieces in local space without the offset, so moving,
// scaling or changing the offset does not decompose again.
int PolygonCollider2D::pieceCount() const {
  if (!piecesValid_) {
    pieces_ = DecomposePolygon(points_, b2_maxPolygonVertices);
    piecesValid_ = true;
  }
  return static_cast<int>(pieces_.size());
}

void PolygonCollider2D::buildShapes(const Affine2& m, std::vector<b2Shape*>& out) const {
  // Called for its side effect of filling pieces_.
  pieceCount();
  std::vector<Vec2> pts;
  for (const auto& piece : pieces_) {
    pts.clear();
    for (Vec2 p : piece) pts.push_back(m.apply(p + offset_));
    // A piece that collapses under the map is left out; the others still get their shapes.
    if (b2PolygonShape* s = MakePolygon(pts)) out.push_back(s);
  }
}

void PolygonCollider2D::Reflect(Fields& f) {
  Collider2D::Reflect(f);
  f.field("points", points_);
  // The points may just have been replaced, so the cached pieces can't be kept.
  piecesValid_ = false;
}

// ---- edge ----

void EdgeCollider2D::setPoints(std::vector<Vec2> pts) {
  points_ = std::move(pts);
  markShapeDirty();
}

void EdgeCollider2D::buildShapes(const Affine2& m, std::vector<b2Shape*>& out) const {
  std::vector<b2Vec2> v;
  v.reserve(points_.size());
  for (Vec2 p : points_) {
    b2Vec2 q = ToB2(m.apply(p + offset_));
    // CreateChain requires neighbouring vertices to lie further apart than the slop. Each point is
    // compared with the last one kept, and fewer than two survivors make no shape.
    if (!v.empty() && b2DistanceSquared(v.back(), q) < b2_linearSlop * b2_linearSlop) continue;
    v.push_back(q);
  }
  if (v.size() < 2) return;
  auto chain = [&out](const std::vector<b2Vec2>& pts) {
    size_t n = pts.size();
    // The ghost vertices extend the end segments in a straight line: points (0, 0) and (1, 0) get
    // (-1, 0) and (2, 0).
    b2Vec2 prev = pts[0] + (pts[0] - pts[1]);
    b2Vec2 next = pts[n - 1] + (pts[n - 1] - pts[n - 2]);
    auto* s = new b2ChainShape();
    s->CreateChain(pts.data(), static_cast<int32>(n), prev, next);
    out.push_back(s);
  };
  // Box2D chains are solid on the right of their direction only.
  const auto* pe = effector() && effector()->kind() == Effector2D::Kind::Platform
                       ? static_cast<const PlatformEffector2D*>(effector())
                       : nullptr;
  // Any other case, including a surface arc above 180 degrees, is solid from both sides.
  if (pe && pe->useOneWay() && pe->surfaceArc() <= 180.0f) {
    // One-way: one chain, solid towards the effector's up (in the body frame).
    Vec2 up = pe->worldUp();
    Vec2 upBody;
    if (const Rigidbody2D* rb = attachedRigidbody(); rb && rb->body()) {
      upBody = FromB2(rb->body()->GetLocalVector(ToB2(up)));
    } else {
      // The collider's own static body has the collider's rotation, so turning by -a takes the
      // world direction into its frame.
      float a = ZAngle(transform().rotation());
      float cs = std::cos(a), sn = std::sin(a);
      upBody = {cs * up.x + sn * up.y, -sn * up.x + cs * up.y};
    }
    // Adds up the segments' right normals along up, weighted by length, which depends only on the
    // first and last points. From (0, 0) to (1, 0) with up (0, 1) the sum is -1, so the order is
    // reversed and the right side faces up.
    float facing = 0;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
      b2Vec2 e = v[i + 1] - v[i];
      facing += e.y * upBody.x - e.x * upBody.y;  // right normal (e.y, -e.x) . up
    }
    if (facing < 0) std::reverse(v.begin(), v.end());
    chain(v);
  } else {
    // Two chains over the same points in opposite directions make both sides solid. CreateChain
    // copies the vertices, so v can be reversed in between.
    chain(v);
    std::reverse(v.begin(), v.end());
    chain(v);
  }
}

void EdgeCollider2D::Reflect(Fields& f) {
  Collider2D::Reflect(f);
  f.field("points", points_);
}

}  // namespace engine
