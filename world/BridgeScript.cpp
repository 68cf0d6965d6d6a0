/*
 * Builds a hinged chain of planks in Awake, then lets Update put it to sleep while it is out of
 * sight. Build sets up the first plank completely, copies each further plank from the one before
 * and pins both ends of the chain to world points. Visible and Update work on the body and
 * renderer lists it fills; when the build fails these stay empty and Update does nothing.
 */
#include "world/BridgeScript.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Renderer.h"

namespace cragway {

using namespace engine;

void BridgeScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("start", start)
      .field("end", end)
      .field("segmentPrefab", segmentPrefab)
      .field("segmentMaterial", segmentMaterial)
      .field("segmentMass", segmentMass)
      .field("segmentDrag", segmentDrag);
}

void BridgeScript::Awake() {
  Build();
  builtAt_ = Time::time();
}

bool BridgeScript::Visible() const {
  for (const auto& r : renderers_)
    if (const Renderer* renderer = r.get(); renderer && renderer->isVisible()) return true;
  return false;
}

void BridgeScript::Update() {
  if (segments_.empty() || Time::time() - builtAt_ < kSettleSeconds) return;
  // Once settled and whenever it leaves the screen; a touch off screen (a
  // body falling on it) wakes it again for as long as that lasts.
  const bool seen = Visible();
  if (!seen && (seen_ || !settled_))
    for (auto& s : segments_)
      if (Rigidbody2D* body = s.get()) body->Sleep();
  // Stored after the test above, which needs last frame's value to notice the moment the bridge
  // goes out of sight.
  seen_ = seen;
  settled_ = true;
}

void BridgeScript::Build() {
  const Prefab* plankTemplate = segmentPrefab.get();
  if (!plankTemplate) {
    Log::Error("BridgeScript on " + gameObject().name() + ": no plank template");
    return;
  }
  const Vec3 from = transform().TransformPoint(start);
  const Vec3 to = transform().TransformPoint(end);
  const Vec2 d{to.x - from.x, to.y - from.y};
  const float length = std::hypot(d.x, d.y);
  const float a = std::atan2(d.y, d.x);

  GameObject* first = Instantiate(*plankTemplate, from, Quat::Euler(0, 0, 0), &gameObject());
  first->setName("Segment 1");
  auto* box = first->GetComponent<BoxCollider2D>();
  if (!box) box = first->AddComponent<BoxCollider2D>();
  box->setSharedMaterial(segmentMaterial);
  const Vec3 scale = first->transform().localScale();
  const float w = box->size().x * scale.x, h = box->size().y * scale.y;
  // The plank count below divides by the width, so a plank without one must stop here.
  if (w <= 0 || h <= 0) {
    Log::Error("BridgeScript on " + gameObject().name() + ": the plank has no size");
    Object::Destroy(first);
    return;
  }
  // One plank height at right angles to the bridge, on its right (below a
  // bridge that runs left to right): the planks hang by their lower corners.
  const Vec2 o{h * std::cos(a - kPi / 2), h * std::sin(a - kPi / 2)};
  const Vec2 lowerLeft = box->offset() - box->size() * 0.5f;
  const Vec2 lowerRight = box->offset() + Vec2{box->size().x * 0.5f, -box->size().y * 0.5f};

  auto* hinge = first->AddComponent<HingeJoint2D>();
  // With no connected body the connected anchor is a world point, and automatic configuration
  // would replace the one set below.
  hinge->setAutoConfigureConnectedAnchor(false);
  hinge->setAnchor(lowerLeft);
  hinge->setConnectedAnchor(Vec2{from.x, from.y} + o);

  auto* body = first->GetComponent<Rigidbody2D>();
  if (!body) body = first->AddComponent<Rigidbody2D>();
  body->setUseAutoMass(false);
  body->setMass(segmentMass);
  body->setDrag(segmentDrag);
  body->setAngularDrag(segmentDrag);
  body->setCollisionDetectionMode(CollisionDetectionMode2D::Continuous);
  segments_.clear();
  renderers_.clear();
  segments_.emplace_back(body);
  renderers_.emplace_back(first->GetComponentInChildren<Renderer>());

  // Rounded up so the spacing doesn't exceed a plank's width: a length of 5 with planks 1.2 wide
  // gives 5 planks, 1 apart. The slack keeps an exact fit from gaining a plank through rounding,
  // and a zero length still gets one.
  const int n = std::max(1, static_cast<int>(std::ceil(length / w - 1e-4f)));
  const Vec2 step = d * (1.0f / static_cast<float>(n));
  GameObject* previous = first;
  for (int i = 2; i <= n; ++i) {
    const Vec3 at{from.x + step.x * static_cast<float>(i - 1), from.y + step.y * static_cast<float>(i - 1), from.z};
    // Copying the previous plank brings its hinge, mass, damping and material along, so only the
    // hinge's connection needs changing.
    GameObject* plank = Instantiate(*previous, at, Quat::Euler(0, 0, 0), &gameObject());
    plank->setName("Segment " + std::to_string(i));
    auto* joint = plank->GetComponent<HingeJoint2D>();
    joint->setConnectedBody(previous->GetComponent<Rigidbody2D>());
    // In the previous plank's local space: its lower right corner meets this plank's lower left.
    joint->setConnectedAnchor(lowerRight);
    segments_.emplace_back(plank->GetComponent<Rigidbody2D>());
    renderers_.emplace_back(plank->GetComponentInChildren<Renderer>());
    previous = plank;
  }
  // Added after the loop, since a plank copied from one with this second hinge would inherit it. A
  // single plank carries both end hinges.
  auto* last = previous->AddComponent<HingeJoint2D>();
  last->setAutoConfigureConnectedAnchor(false);
  last->setAnchor(lowerRight);
  last->setConnectedAnchor(Vec2{to.x, to.y} + o);
}

ENGINE_REGISTER_COMPONENT(BridgeScript)

}  // namespace cragway
