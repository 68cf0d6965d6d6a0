/*
 * Looks the camera up by name once, then follows it on each physics step; if none is found, the
 * emitter stays where it was placed.
 */
#include "world/LeafScript.h"

#include "engine/core/GameObject.h"

namespace cragway {

using namespace engine;

void LeafScript::Start() {
  if (GameObject* cam = GameObject::Find("Main Camera")) cameraPosition.reset(&cam->transform());
}

void LeafScript::FixedUpdate() {
  Transform* cam = cameraPosition.get();
  if (!cam) return;
  const Vec3 c = cam->position();
  transform().setPosition({c.x + kAhead, c.y, 0});
}

ENGINE_REGISTER_COMPONENT(LeafScript)

}  // namespace cragway
