/*
 * Answers ray, point and circle queries against the physics world and holds the access to its
 * global settings. A query peeks at the world, returns an empty result if there is none, flushes
 * pending changes and then runs a Box2D callback whose candidates pass through Accept. Vertical
 * rays first try a shortcut over the world's own index of shapes and fall back to Box2D when the
 * answer is not clear-cut. Settings live in PhysicsSettings and can be changed without a world;
 * gravity and the layer matrix are also passed on to a live one.
 */
#include "engine/physics2d/Physics2D.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace engine {

namespace {

// Layers are used as shift counts on 32-bit masks and as indexes into the matrix, so anything
// outside 0..31 must be stopped first.
bool ValidLayer(int l) { return l >= 0 && l < 32; }

// Whether a query may report this fixture.
bool Accept(const b2Fixture* f, uint32_t mask) {
  // Refuses fixtures without a collider, which lets the callers use ColliderOf on an accepted
  // fixture without a null check.
  Collider2D* c = PhysicsWorld::ColliderOf(f);
  if (!c || !((mask >> c->layer()) & 1u)) return false;
  if (f->IsSensor() && !PhysicsSettings::Get().queriesHitTriggers) return false;
  return f->GetBody()->IsEnabled();
}

// Expects a fixture that passed Accept, since the collider is dereferenced unchecked.
RaycastHit2D MakeHit(const b2Fixture* f, b2Vec2 point, b2Vec2 normal, float fraction, float distance) {
  RaycastHit2D h;
  h.collider = PhysicsWorld::ColliderOf(f);
  h.rigidbody = h.collider->attachedRigidbody();
  h.transform = &h.collider->transform();
  h.point = FromB2(point);
  h.normal = FromB2(normal);
  h.fraction = fraction;
  h.distance = distance;
  return h;
}

// Box2D offers every fixture whose bounding box meets the query box, and TestPoint makes the exact
// decision. Without a list the query stops at the first match, so among overlapping colliders the
// tree's order decides. Edges and chains have no inside and never match.
class PointQuery final : public b2QueryCallback {
 public:
  PointQuery(b2Vec2 p, uint32_t mask, std::vector<const b2Fixture*>* all) : p_(p), mask_(mask), all_(all) {}
  bool ReportFixture(b2Fixture* f) override {
    if (!Accept(f, mask_) || !f->TestPoint(p_)) return true;
    if (all_) {
      all_->push_back(f);
      return true;
    }
    found = f;
    return false;
  }
  const b2Fixture* found = nullptr;

 private:
  b2Vec2 p_;
  uint32_t mask_;
  std::vector<const b2Fixture*>* all_;
};

// Tests the circle against the real shapes that the box query offers. With a list it gathers every
// collider once; without one it stops at the first.
class CircleQuery final : public b2QueryCallback {
 public:
  CircleQuery(b2Vec2 c, float r, uint32_t mask, std::vector<Collider2D*>* all) : mask_(mask), all_(all) {
    // The centre is stored in world coordinates, which is why the circle is tested under an
    // identity transform.
    circle_.m_p = c;
    circle_.m_radius = r;
  }
  bool ReportFixture(b2Fixture* f) override {
    if (!Accept(f, mask_)) return true;
    const b2Shape* s = f->GetShape();
    bool hit = false;
    b2Transform id;
    id.SetIdentity();
    // A chain has one child per segment, and touching any one of them is enough.
    for (int32 i = 0; i < s->GetChildCount() && !hit; ++i)
      hit = b2TestOverlap(&circle_, 0, s, i, id, f->GetBody()->GetTransform());
    if (!hit) return true;
    Collider2D* c = PhysicsWorld::ColliderOf(f);
    if (all_) {
      // A collider can own several fixtures, and each of them is reported separately.
      if (std::find(all_->begin(), all_->end(), c) == all_->end()) all_->push_back(c);
      return true;
    }
    found = c;
    return false;
  }
  Collider2D* found = nullptr;

 private:
  b2CircleShape circle_;
  uint32_t mask_;
  std::vector<Collider2D*>* all_;
};

struct RayHitRecord {
  const b2Fixture* fixture;
  b2Vec2 point, normal;
  float fraction;
};

class RayQuery final : public b2RayCastCallback {
 public:
  RayQuery(uint32_t mask, std::vector<RayHitRecord>* all) : mask_(mask), all_(all) {}
  float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    // The return value steers Box2D: -1 ignores this fixture, 1 goes on along the full ray, and a
    // fraction cuts the ray there. Cutting at each hit means later reports are no farther away, so
    // the last one stored in best is the nearest.
    if (!Accept(f, mask_)) return -1.0f;
    if (all_) {
      all_->push_back({f, point, normal, fraction});
      return 1.0f;
    }
    best = {f, point, normal, fraction};
    hit = true;
    return fraction;
  }
  RayHitRecord best{};
  bool hit = false;

 private:
  uint32_t mask_;
  std::vector<RayHitRecord>* all_;
};

// Normalises the direction and makes the length finite. A zero direction fails, and writing the
// test as !(distance >= 0) also rejects NaN. Infinity becomes 1e6, because the end point of the
// ray has to be a finite position.
bool PrepareRay(Vec2 direction, float distance, Vec2& dir, float& dist) {
  dir = direction.normalized();
  if (dir.sqrMagnitude() == 0 || !(distance >= 0)) return false;
  dist = std::isfinite(distance) ? distance : 1e6f;
  return true;
}

// Physics2D::Raycast for a vertical ray, from the world's static shapes by x
// and its short list of shapes on moving bodies instead of Box2D's tree.
// Box2D's answer is the nearest accepted hit; each candidate is tested with
// the very shape ray cast Box2D calls and the point is formed as Box2D forms
// it, so the hit is the same to the bit. Only the order in which Box2D meets
// shapes is unknown here: when two colliders (or two normals) tie for the
// answer, the caller asks Box2D. Returns false when Box2D must answer.
bool VerticalRaycast(PhysicsWorld& w, b2Vec2 p1, b2Vec2 p2, float dist, uint32_t mask, Vec2 dir,
                     RaycastHit2D& out) {
  const PhysicsWorld::StaticShapes& idx = w.staticShapes(mask);
  // Past a few dozen moving shapes, Box2D's tree finds the candidates faster.
  constexpr size_t kMostMovingShapes = 64;
  if (idx.moving.size() > kMostMovingShapes) return false;
  // One pass finds both the collider around the origin (which wins) and the
  // nearest hit along the ray.
  const bool fromInside = PhysicsSettings::Get().queriesStartInColliders;
  // A ray of length zero can still report the collider around its origin, but there is nothing to
  // cast.
  const bool cast = dist > 0;
  const float lowY = std::min(p1.y, p2.y), highY = std::max(p1.y, p2.y);
  const b2Fixture* inside = nullptr;
  bool ambiguous = false;
  b2RayCastInput input;
  input.p1 = p1;
  input.p2 = p2;
  input.maxFraction = 1.0f;
  const b2Fixture* best = nullptr;
  b2Vec2 bestNormal(0, 0);
  bool tie = false;
  // `box` holds the shape (widened by Box2D's margin), and p1.x lies in its x range.
  auto consider = [&](const b2Fixture* fixture, int32 child, const b2AABB& box) {
    // Cheap box tests come first, so Accept and the exact shape tests run only for shapes that
    // could matter.
    const bool aroundOrigin = fromInside && p1.y >= box.lowerBound.y && p1.y <= box.upperBound.y;
    const bool alongRay = cast && box.upperBound.y >= lowY && box.lowerBound.y <= highY;
    if ((!aroundOrigin && !alongRay) || !Accept(fixture, mask)) return;
    if (aroundOrigin && fixture->TestPoint(p1)) {
      // A second fixture of the same collider does no harm, since the hit reports the collider and
      // not the fixture. Two different colliders around the origin leave the choice to Box2D's
      // order.
      if (!inside) inside = fixture;
      else if (PhysicsWorld::ColliderOf(inside) != PhysicsWorld::ColliderOf(fixture)) ambiguous = true;
    }
    if (!alongRay) return;
    b2RayCastOutput hit;
    if (!fixture->RayCast(&hit, input, child)) return;  // rejects fractions beyond the best so far
    // input.maxFraction doubles as the best fraction so far, so a hit that gets here without being
    // nearer is exactly level with it. A strictly nearer hit clears an earlier tie: two colliders
    // level at 0.5 no longer matter once a third is hit at 0.3.
    if (!best || hit.fraction < input.maxFraction) {
      best = fixture;
      bestNormal = hit.normal;
      input.maxFraction = hit.fraction;
      tie = false;
    } else if (PhysicsWorld::ColliderOf(best) != PhysicsWorld::ColliderOf(fixture) || !(bestNormal == hit.normal)) {
      tie = true;
    }
  };
  idx.forEachAt(p1.x, [&](const PhysicsWorld::StaticShape& s) { consider(s.fixture, s.child, s.box); });
  // A moving shape's bounds as of its body's last move hold it where it is
  // now (Box2D keeps them for its tree); a disabled body has none and is
  // refused by Accept.
  const b2Vec2 margin(b2_aabbExtension, b2_aabbExtension);
  for (const PhysicsWorld::StaticShapes::MovingShape& m : idx.moving) {
    if (!m.fixture->GetBody()->IsEnabled()) continue;
    b2AABB box = m.fixture->GetAABB(m.child);
    box.lowerBound -= margin;
    box.upperBound += margin;
    if (p1.x >= box.lowerBound.x && p1.x <= box.upperBound.x) consider(m.fixture, m.child, box);
  }
  // Checked before anything found along the ray, because a collider around the origin wins over
  // every later hit.
  if (ambiguous) return false;
  if (inside) {
    // A ray starting inside reports its own origin, distance 0 and a normal pointing back along
    // the ray.
    out = MakeHit(inside, p1, ToB2(-dir), 0, 0);
    return true;
  }
  if (!best) {
    // An empty hit returned with true is a definite miss, so the caller does not ask Box2D again.
    out = {};
    return true;
  }
  if (tie) return false;
  const float fraction = input.maxFraction;
  b2Vec2 point = (1.0f - fraction) * p1 + fraction * p2;  // as b2World::RayCast forms it
  // The direction has unit length, so the fraction scales straight to distance: 0.25 of a ray 8
  // long is 2.
  out = MakeHit(best, point, bestNormal, fraction, fraction * dist);
  return true;
}

// Physics2D::Raycast after the world was flushed, with the direction
// normalised and the distance made finite.
RaycastHit2D RaycastPrepared(PhysicsWorld& w, b2Vec2 o, Vec2 dir, float dist, uint32_t layerMask) {
  // An exact comparison is right here, as the shortcut looks at one x only and even a slight slant
  // would leave it.
  if (dir.x == 0) {
    RaycastHit2D hit;
    if (VerticalRaycast(w, o, o + dist * ToB2(dir), dist, layerMask, dir, hit)) return hit;
  }
  // Box2D's ray cast does not report a solid shape that contains the start point, so that case
  // needs a point query of its own beforehand.
  if (PhysicsSettings::Get().queriesStartInColliders) {
    PointQuery q(o, layerMask, nullptr);
    b2AABB box;
    // The tiny box only gathers candidates; the exact point is tested against each of them.
    box.lowerBound = o - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = o + b2Vec2(1e-4f, 1e-4f);
    w.world().QueryAABB(&q, box);
    if (q.found) return MakeHit(q.found, o, ToB2(-dir), 0, 0);
  }
  if (dist <= 0) return {};
  RayQuery q(layerMask, nullptr);
  w.world().RayCast(&q, o, o + dist * ToB2(dir));
  if (!q.hit) return {};
  return MakeHit(q.best.fixture, q.best.point, q.best.normal, q.best.fraction, q.best.fraction * dist);
}

}  // namespace

Vec2 Physics2D::gravity() { return PhysicsSettings::Get().gravity; }
void Physics2D::setGravity(Vec2 g) {
  PhysicsSettings::Get().gravity = g;
  // The setting is kept either way, but a running world holds its own copy in Box2D that has to be
  // told.
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->world().SetGravity(ToB2(g));
}
bool Physics2D::queriesHitTriggers() { return PhysicsSettings::Get().queriesHitTriggers; }
void Physics2D::setQueriesHitTriggers(bool v) { PhysicsSettings::Get().queriesHitTriggers = v; }
bool Physics2D::queriesStartInColliders() { return PhysicsSettings::Get().queriesStartInColliders; }
void Physics2D::setQueriesStartInColliders(bool v) { PhysicsSettings::Get().queriesStartInColliders = v; }
int Physics2D::velocityIterations() { return PhysicsSettings::Get().velocityIterations; }
// At least one iteration is kept, so a zero or negative count cannot switch the solver off.
void Physics2D::setVelocityIterations(int n) { PhysicsSettings::Get().velocityIterations = std::max(n, 1); }
int Physics2D::positionIterations() { return PhysicsSettings::Get().positionIterations; }
void Physics2D::setPositionIterations(int n) { PhysicsSettings::Get().positionIterations = std::max(n, 1); }
void Physics2D::setStepTiming(bool on) { StepTiming::Get().on = on; }
double Physics2D::stepSeconds() { return StepTiming::Get().seconds; }

// Writes both halves of the matrix so that it reads the same from either layer. Ignoring 3 and 5
// clears bit 5 in row 3 and bit 3 in row 5.
void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (!ValidLayer(a) || !ValidLayer(b)) return;
  uint32_t* m = PhysicsSettings::Get().matrix;
  uint32_t before = m[a];
  if (ignore) {
    m[a] &= ~(1u << b);
    m[b] &= ~(1u << a);
  } else {
    m[a] |= 1u << b;
    m[b] |= 1u << a;
  }
  // Filtering the whole world again is worth it only if the bit really changed.
  if (m[a] != before)
    if (PhysicsWorld* w = PhysicsWorld::Peek()) w->RefilterAll();
}

bool Physics2D::GetIgnoreLayerCollision(int a, int b) {
  // Unknown layers count as not ignored.
  if (!ValidLayer(a) || !ValidLayer(b)) return false;
  return !((PhysicsSettings::Get().matrix[a] >> b) & 1u);
}

uint32_t Physics2D::GetLayerCollisionMask(int layer) {
  return ValidLayer(layer) ? PhysicsSettings::Get().matrix[layer] : 0u;
}

void Physics2D::SetLayerCollisionMask(int layer, uint32_t mask) {
  if (!ValidLayer(layer)) return;
  // Going through IgnoreLayerCollision keeps the matching bit in each other layer's row in step.
  for (int other = 0; other < 32; ++other) IgnoreLayerCollision(layer, other, !((mask >> other) & 1u));
}

RaycastHit2D Physics2D::Raycast(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask) {
  PhysicsWorld* w = PhysicsWorld::Peek();
  Vec2 dir;
  float dist;
  if (!w || !PrepareRay(direction, distance, dir, dist)) return {};
  // Brings changes made since the last step into Box2D, so the ray meets colliders where they are
  // now. It comes after the argument checks, so a refused ray costs no flush.
  w->Flush();
  return RaycastPrepared(*w, ToB2(origin), dir, dist, layerMask);
}

// results must have room for count entries, and all of them are written, with empty hits on
// failure. Only the sign of directionY matters, since it is normalised; zero gives all misses.
void Physics2D::RaycastVertical(const Vec2* origins, size_t count, float directionY, float distance,
                                uint32_t layerMask, RaycastHit2D* results) {
  PhysicsWorld* w = PhysicsWorld::Peek();
  Vec2 dir;
  float dist;
  if (!w || !PrepareRay({0, directionY}, distance, dir, dist)) {
    std::fill(results, results + count, RaycastHit2D{});
    return;
  }
  // A query changes nothing, so one flush serves every ray.
  w->Flush();
  for (size_t i = 0; i < count; ++i) results[i] = RaycastPrepared(*w, ToB2(origins[i]), dir, dist, layerMask);
}

// Reports each collider once, at its nearest hit, in order of distance. Colliders around the
// origin come first with distance 0. The old contents of results are dropped even when the query
// fails.
int Physics2D::RaycastAll(Vec2 origin, Vec2 direction, std::vector<RaycastHit2D>& results, float distance,
                          uint32_t layerMask) {
  results.clear();
  PhysicsWorld* w = PhysicsWorld::Peek();
  Vec2 dir;
  float dist;
  if (!w || !PrepareRay(direction, distance, dir, dist)) return 0;
  w->Flush();
  b2Vec2 o = ToB2(origin);
  // Shared by both passes, so a collider that contains the origin is not listed again for another
  // of its fixtures farther along.
  std::vector<Collider2D*> seen;
  if (PhysicsSettings::Get().queriesStartInColliders) {
    std::vector<const b2Fixture*> inside;
    PointQuery q(o, layerMask, &inside);
    b2AABB box;
    box.lowerBound = o - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = o + b2Vec2(1e-4f, 1e-4f);
    w->world().QueryAABB(&q, box);
    for (const b2Fixture* f : inside) {
      Collider2D* c = PhysicsWorld::ColliderOf(f);
      if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
      seen.push_back(c);
      results.push_back(MakeHit(f, o, ToB2(-dir), 0, 0));
    }
  }
  if (dist > 0) {
    std::vector<RayHitRecord> hits;
    RayQuery q(layerMask, &hits);
    w->world().RayCast(&q, o, o + dist * ToB2(dir));
    // Box2D reports hits in tree order, so they have to be sorted before the first hit of a
    // collider is its nearest. The stable sort keeps hits at equal fractions in the order they
    // were reported.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RayHitRecord& a, const RayHitRecord& b) { return a.fraction < b.fraction; });
    for (const RayHitRecord& h : hits) {
      Collider2D* c = PhysicsWorld::ColliderOf(h.fixture);
      if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
      seen.push_back(c);
      results.push_back(MakeHit(h.fixture, h.point, h.normal, h.fraction, h.fraction * dist));
    }
  }
  return static_cast<int>(results.size());
}

Collider2D* Physics2D::OverlapPoint(Vec2 point, uint32_t layerMask) {
  PhysicsWorld* w = PhysicsWorld::Peek();
  if (!w) return nullptr;
  w->Flush();
  b2Vec2 p = ToB2(point);
  PointQuery q(p, layerMask, nullptr);
  b2AABB box;
  box.lowerBound = p - b2Vec2(1e-4f, 1e-4f);
  box.upperBound = p + b2Vec2(1e-4f, 1e-4f);
  w->world().QueryAABB(&q, box);
  return q.found ? PhysicsWorld::ColliderOf(q.found) : nullptr;
}

Collider2D* Physics2D::OverlapCircle(Vec2 center, float radius, uint32_t layerMask) {
  PhysicsWorld* w = PhysicsWorld::Peek();
  // Refuses a negative or NaN radius; zero is allowed and tests a single point.
  if (!w || !(radius >= 0)) return nullptr;
  w->Flush();
  CircleQuery q(ToB2(center), radius, layerMask, nullptr);
  b2AABB box;
  // The square around the circle only preselects; CircleQuery then rejects shapes that reach just
  // its corners.
  box.lowerBound = ToB2(center) - b2Vec2(radius, radius);
  box.upperBound = ToB2(center) + b2Vec2(radius, radius);
  w->world().QueryAABB(&q, box);
  return q.found;
}

int Physics2D::OverlapCircleAll(Vec2 center, float radius, std::vector<Collider2D*>& results, uint32_t layerMask) {
  results.clear();
  PhysicsWorld* w = PhysicsWorld::Peek();
  if (!w || !(radius >= 0)) return 0;
  w->Flush();
  // CircleQuery appends to results directly and keeps duplicates out by searching it, which relies
  // on the clear above.
  CircleQuery q(ToB2(center), radius, layerMask, &results);
  b2AABB box;
  box.lowerBound = ToB2(center) - b2Vec2(radius, radius);
  box.upperBound = ToB2(center) + b2Vec2(radius, radius);
  w->world().QueryAABB(&q, box);
  return static_cast<int>(results.size());
}

bool Physics2D::IsTouching(const Collider2D& a, const Collider2D& b) { return a.IsTouching(b); }
bool Physics2D::IsTouchingLayers(const Collider2D& c, uint32_t mask) { return c.IsTouchingLayers(mask); }

void Physics2D::Simulate(float dt) { PhysicsWorld::Get().Step(dt); }

void Physics2D::SyncTransforms() {
  // Runs the same flush the queries do, for callers that want pending changes applied without
  // making a query.
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->Flush();
}

uint64_t Physics2D::stepCount() {
  PhysicsWorld* w = PhysicsWorld::Peek();
  // Without a world no step is counted, so the answer is 0.
  return w ? w->steps() : 0;
}

}  // namespace engine
