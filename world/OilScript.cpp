#include "world/OilScript.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BuoyancyEffector2D.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Mesh.h"
#include "world/WaterPoint.h"

namespace cragway {

using namespace engine;

void OilScript::Reflect(Fields& f) {
  LiquidScript::Reflect(f);
  f.field("density", density)
      .field("linearDrag", linearDrag)
      .field("angularDrag", angularDrag)
      .field("liquidDamping", liquidDamping)
      .field("wavePointStep", wavePointStep)
      .field("wavePointRadius", wavePointRadius);
}

std::shared_ptr<Mesh> OilScript::BuildMesh(const Rect& r, float width, int32_t c, float s) {
  const float h = width / 2, x0 = r.x, y0 = r.y, y1 = r.y + r.height;
  std::vector<Vec3> v(static_cast<size_t>(4 * c));
  std::vector<Vec2> uv(v.size());
  for (int32_t k = 0; k < c; ++k) {
    // No column stands above wave point 1.
    const float x = k == 0 ? x0 : x0 + static_cast<float>(k + 1) * s;
    const size_t at = static_cast<size_t>(4 * k);
    v[at + 0] = {x, y1, h};
    v[at + 1] = {x, y1, -h};
    v[at + 2] = {x, y1, -h};
    v[at + 3] = {x, y0, -h};
    // The liquid's texture varies only with height.
    uv[at + 0] = {0, 1};
    uv[at + 1] = {0, 0.5f};
    uv[at + 2] = {0, 0.5f};
    uv[at + 3] = {0, 0};
  }
  std::vector<int32_t> tris;
  tris.reserve(static_cast<size_t>(12 * std::max(c - 1, 0)));
  for (int32_t k = 1; k < c; ++k) {
    const int32_t p = 4 * (k - 1), q = 4 * k;
    for (int32_t i : {p, q, p + 1, q, q + 1, p + 1, p + 2, q + 2, p + 3, q + 2, q + 3, p + 3}) tris.push_back(i);
  }
  auto mesh = std::make_shared<Mesh>();
  mesh->setVertices(v);
  mesh->setUV(0, uv);
  mesh->setTriangles(tris);
  mesh->RecalculateNormals();
  return mesh;
}

void OilScript::Build() {
  // 1. Intervals and the actual spacing.
  wavePointCount = wavePointStep > 0 ? static_cast<int32_t>(std::floor(rect.width / wavePointStep)) : 0;
  if (wavePointCount < 1) {
    Log::Error("Oil pool '" + gameObject().name() + "' is narrower than one wave point step; nothing was built");
    setEnabled(false);
    return;
  }
  wavePointStep = rect.width / static_cast<float>(wavePointCount);

  // 2. Surface mesh; 3. wave points; 4. renderer.
  mesh = BuildMesh(rect, width, wavePointCount, wavePointStep);
  mesh->name = gameObject().name();
  MakeWavePoints();
  UseMesh(mesh);

  // 5. Buoyancy on every body whose layer meets the pool's.
  auto* fluid = GetComponent<BuoyancyEffector2D>();
  if (!fluid) fluid = gameObject().AddComponent<BuoyancyEffector2D>();
  fluid->setUseColliderMask(false);
  fluid->surfaceLevel = top();
  fluid->density = density;
  fluid->linearDrag = linearDrag;
  fluid->angularDrag = angularDrag;

  // 6. The trigger that feeds it.
  UseTriggerBox();
  built_ = true;

  // 7. Nothing moves until a camera sees the pool.
  ActivateWavePoints(false);
  setEnabled(false);
}

void OilScript::MakeWavePoints() {
  // The points' springs are solved by the pool itself each step (FixedUpdate):
  // no joints, and the points keep their x because the pool only ever gives
  // them a vertical speed.
  const int32_t c = wavePointCount;
  const float s = wavePointStep;
  wavePoints.clear();
  wavePoints.reserve(static_cast<size_t>(c) + 1);
  bodies_.clear();
  bodies_.reserve(static_cast<size_t>(c) + 1);
  for (int32_t j = 0; j <= c; ++j) {
    GameObject* p = GameObject::CreateChild(gameObject(), j == 0 ? "wavePoint" : "wavePoint" + std::to_string(j));
    // Made inactive: the pool wakes its points when a camera first sees it,
    // and their parts start then (not left waiting to start while unseen).
    p->SetActive(false);
    p->setLayer(gameObject().layer());
    const Vec3 rest{rect.x + static_cast<float>(j) * s, top() - wavePointRadius, 0};
    p->transform().setLocalPosition(rest);

    auto* rb = p->AddComponent<Rigidbody2D>();
    // Moved by the pool's own spring solve: kinematic, so that the points
    // meet only the bodies that fall or drive into them, not the pool's box
    // or each other.
    rb->setBodyType(RigidbodyType2D::Kinematic);
    rb->setUseAutoMass(false);
    rb->setMass(kWavePointMass);
    rb->setGravityScale(0);
    rb->setDrag(liquidDamping);

    auto* circle = p->AddComponent<CircleCollider2D>();
    circle->setRadius(wavePointRadius);
    circle->setIsTrigger(true);

    if (j >= 1) p->AddComponent<WaterPoint>();
    bodies_.emplace_back(rb);
    wavePoints.emplace_back(p);
  }
}

void OilScript::ActivateWavePoints(bool active) {
  for (const Ref<GameObject>& p : wavePoints)
    if (GameObject* g = p.get()) g->SetActive(active);
}

void OilScript::OnEnable() {
  if (built_) ActivateWavePoints(true);
}

void OilScript::OnDisable() {
  if (built_) ActivateWavePoints(false);
}

void OilScript::OnBecameVisible() {
  if (built_) setEnabled(true);
}

void OilScript::OnBecameInvisible() { setEnabled(false); }

void OilScript::FixedUpdate() {
  const size_t n = bodies_.size();
  if (n == 0) return;
  offset_.resize(n);
  speed_.resize(n);
  solved_.resize(n);
  // Rest places in the world: the pool stands unturned and unscaled in a level.
  const float restY = transform().position().y + top() - wavePointRadius;
  float largest = 0;
  for (size_t j = 0; j < n; ++j) {
    Rigidbody2D* rb = bodies_[j].get();
    offset_[j] = rb ? rb->position().y - restY : 0;
    speed_[j] = rb ? rb->velocity().y : 0;
    largest = std::max({largest, std::fabs(offset_[j]), std::fabs(speed_[j])});
  }
  // A surface that has settled (to well under a pixel) stays still until a
  // body sets a point moving again: no solve and no mesh work meanwhile.
  if (largest < kSettled) {
    if (!settled_)
      for (const Ref<Rigidbody2D>& rb : bodies_)
        if (rb) rb->setVelocity({0, 0});
    settled_ = true;
    return;
  }
  settled_ = false;
  WaveChain::Springs springs;
  springs.mass = kWavePointMass;
  springs.restFrequency = kRestFrequency;
  springs.neighbourFrequency = kNeighbourFrequency;
  springs.dampingRatio = liquidDamping;
  springs.spacing = wavePointStep;
  const float dt = Time::fixedDeltaTime();
  chain_.Step(springs, offset_.data(), speed_.data(), solved_.data(), n, dt);
  // The points' own drag, as the physics applies it to a body's speed; and
  // straight up or down only: whatever sideways speed a body gave a point
  // is taken away before the step can move it.
  // A point left all but still is stopped, so that the physics lets it
  // sleep: each moving point costs a little of its own every step.
  const float drag = 1 / (1 + dt * liquidDamping);
  for (size_t j = 0; j < n; ++j) {
    const float v = solved_[j] * drag;
    if (Rigidbody2D* rb = bodies_[j].get()) rb->setVelocity({0, std::fabs(v) < kStill ? 0.0f : v});
  }
}

void OilScript::LateUpdate() {
  Mesh* m = mesh.get();
  if (!m || (settled_ && meshSettled_)) return;
  meshSettled_ = settled_;
  std::vector<Vec3>& v = m->verticesMutable();
  // Columns 1 .. c - 2 follow wave points 2 .. c - 1; the end columns and
  // every bottom vertex stay.
  for (int32_t k = 1; k + 2 <= wavePointCount; ++k) {
    GameObject* p = wavePoints[static_cast<size_t>(k) + 1].get();
    if (!p) continue;
    const float y = p->transform().localPosition().y + wavePointRadius;
    const size_t at = static_cast<size_t>(4 * k);
    v[at].y = v[at + 1].y = v[at + 2].y = y;
  }
  m->MarkVerticesChanged();
  m->RecalculateNormals();
}

ENGINE_REGISTER_COMPONENT(OilScript)

}  // namespace cragway
