/*
 * Drives the three moving parts from one phase, animationTime. Start varies the phase and size,
 * picks the texture set and switches the component off if it is unseen; the visibility callbacks
 * switch it on and off later. While enabled, Update advances the phase and derives each angle from
 * it afresh, so no rotation error builds up.
 */
#include "world/OilPump.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"

namespace cragway {

using namespace engine;

void OilPump::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("balast", balast).field("handle", handle).field("motor", motor).field("distanceIndex", distanceIndex);
}

float OilPump::Advance(float t, float frameTime) {
  const float d = frameTime * 1.5f;
  // The wrap drops any excess and spends one frame at 0.
  if (t >= 2 * kPi) return 0;
  // The slower half of the stroke is sped up.
  if (t > kPi / 2 && t < 3 * kPi / 2) return t + d * 1.75f;
  return t + d;
}

float OilPump::BalastAngle(float t) { return -30 * std::sin(t); }
// Swings from -20.5 degrees at t = 0 to 12.5 at half a stroke.
float OilPump::HandleAngle(float t) { return -16.5f * std::cos(t) - 4; }

void OilPump::UseTextureSet(GameObject& part) {
  auto* filter = part.GetComponent<MeshFilter>();
  if (!filter || distanceIndex < 2 || distanceIndex > 4) return;
  Mesh* m = filter->mesh();  // the pump's own copy
  if (!m) return;
  // Index 2 reads UV channel 1 and index 4 reads channel 3; a set that does not match the vertex
  // count is ignored.
  const std::vector<Vec2> set = m->uv(distanceIndex - 1);
  if (set.size() == m->vertices().size()) m->setUV(0, set);
}

void OilPump::Start() {
  animationTime = std::uniform_real_distribution<float>(-0.4f, 0.4f)(rng_);
  const float shrink = 0.05f * static_cast<float>(distanceIndex);
  // Index 1 gives a scale of 0.85 to 1.05, and index 4 gives 0.7 to 0.9.
  const float k = std::uniform_real_distribution<float>(0.9f - shrink, 1.1f - shrink)(rng_);
  transform().setLocalScale(transform().localScale() * k);
  UseTextureSet(gameObject());
  for (const Ref<GameObject>* part : {&balast, &handle, &motor})
    if (GameObject* g = part->get()) UseTextureSet(*g);
  // Still until a camera sees it.
  auto* renderer = GetComponent<Renderer>();
  if (renderer && !renderer->isVisible()) setEnabled(false);
}

void OilPump::Update() {
  animationTime = Advance(animationTime, Time::deltaTime());
  const float t = animationTime;
  auto turn = [](const Ref<GameObject>& part, float z) {
    if (GameObject* g = part.get()) g->transform().setEulerAngles({0, 0, z});
  };
  turn(motor, MotorAngle(t));
  turn(balast, BalastAngle(t));
  turn(handle, HandleAngle(t));
}

ENGINE_REGISTER_COMPONENT(OilPump)

}  // namespace cragway
