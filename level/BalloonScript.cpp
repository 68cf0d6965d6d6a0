#include "level/BalloonScript.h"

#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "engine/render/Renderer.h"

namespace cragway {

using engine::GameObject;
using engine::Vec3;

ENGINE_REGISTER_COMPONENT(BalloonScript)

namespace {
// A rope longer than this many segments is an authoring mistake (a tie point
// far away), not a rope.
constexpr int kMaxSegments = 200;
}  // namespace

void BalloonScript::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("rope", rope);
  f.field("ropeStart", ropeStart);
  f.field("offset", offset);
}

float BalloonScript::RenderedHeight(const GameObject& root) {
  float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
  // Template trees are never active, so inactive renderers count.
  for (const engine::Renderer* r : root.GetComponentsInChildren<engine::Renderer>(true)) {
    engine::Bounds b = r->bounds();
    lo = std::min(lo, b.min().y);
    hi = std::max(hi, b.max().y);
  }
  return hi > lo ? hi - lo : 0.0f;
}

void BalloonScript::Start() {
  if (auto* hinge = GetComponent<engine::HingeJoint2D>()) hinge->setConnectedAnchor({0, 0.5f});
  BuildRope();
  SetBodiesType(engine::RigidbodyType2D::Kinematic);
}

void BalloonScript::BuildRope() {
  const engine::Prefab* segment = rope.get();
  const engine::Transform* tie = ropeStart.get();
  if (!segment || !tie) {
    engine::Log::Warning(gameObject().path() + ": a balloon needs a rope template and a tie point");
    return;
  }
  const float height = RenderedHeight(segment->root());
  const Vec3 start = tie->position();
  const float length = Vec3::Distance(transform().position() - offset, start);
  if (height <= 0) {
    engine::Log::Warning(gameObject().path() + ": the rope template shows nothing to measure");
    return;
  }
  const int n = static_cast<int>(std::ceil(length / height));
  if (n > kMaxSegments) {
    engine::Log::Warning(gameObject().path() + ": the rope would need " + std::to_string(n) + " segments");
    return;
  }
  GameObject* parent = gameObject().parent();
  engine::Joint2D* previous = GetComponent<engine::HingeJoint2D>();
  for (int i = 0; i < n; ++i) {
    Vec3 at = start + Vec3{0, height * static_cast<float>(n - 1 - i), 0};
    GameObject* made = engine::Instantiate(*segment, at, engine::Quat::Identity(), parent);
    if (!made) break;
    auto* body = made->GetComponent<engine::Rigidbody2D>();
    if (previous) previous->setConnectedBody(body);
    previous = made->GetComponent<engine::HingeJoint2D>();
    rbRopeSegment.emplace_back(body);
    ropeSegment.reset(made);
  }
}

void BalloonScript::SetBodiesType(engine::RigidbodyType2D type) {
  if (auto* own = GetComponent<engine::Rigidbody2D>()) own->setBodyType(type);
  for (auto& body : rbRopeSegment)
    if (engine::Rigidbody2D* b = body.get()) b->setBodyType(type);
}

void BalloonScript::OnBecameVisible() {
  if (released_) return;
  released_ = true;
  SetBodiesType(engine::RigidbodyType2D::Dynamic);
}

void BalloonScript::DestroyBalloon() {
  // Without the balloon the rope stands on its joints, balanced straight up
  // (or frozen, when the balloon was never seen): set it moving and tip its
  // top aside so that it falls limp from its tie point.
  for (auto& body : rbRopeSegment)
    if (engine::Rigidbody2D* b = body.get()) b->setBodyType(engine::RigidbodyType2D::Dynamic);
  if (!rbRopeSegment.empty())
    if (engine::Rigidbody2D* top = rbRopeSegment.front().get()) {
      const float side = ropeStart && transform().position().x < ropeStart->position().x ? -1.0f : 1.0f;
      top->setVelocity(top->velocity() + engine::Vec2{side * 1.5f, 0});
    }
  engine::Object::Destroy(&gameObject());
}

Vec3 BalloonScript::Position() const { return transform().position(); }

}  // namespace cragway
