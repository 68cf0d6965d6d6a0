/*
 * Start records where the camera and the near layer stand; each Update then carries the whole
 * object along with the camera in x and y and shifts the layers back by a share of the travel. The
 * shifts are worked out afresh from the recorded places, so no error builds up over frames.
 */
#include "world/ParallaxBackground.h"

#include "engine/core/Transform.h"

namespace cragway {

using namespace engine;

void ParallaxBackground::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("bg1", bg1).field("bg2", bg2).field("sceneCamera", sceneCamera);
}

void ParallaxBackground::Awake() {
  if (!sceneCamera) sceneCamera.reset(Camera::main());
}

void ParallaxBackground::Start() {
  if (!sceneCamera) sceneCamera.reset(Camera::main());  // a camera enabled after this woke
  if (Camera* cam = sceneCamera.get()) cameraStartPos = cam->transform().position();
  if (GameObject* near = bg1.get()) bg1StartPos = near->transform().localPosition();
}

void ParallaxBackground::Update() {
  Camera* cam = sceneCamera.get();
  if (!cam) return;
  const Vec3 c = cam->transform().position();
  const Vec3 own = transform().position();
  transform().setPosition({c.x, c.y, own.z});
  // With the camera 10 units right of its start, delta is -10: the near layer sits 3 units left of
  // its starting place and the far one 1.
  const float delta = cameraStartPos.x - c.x;
  if (GameObject* near = bg1.get()) near->transform().setLocalPosition(bg1StartPos + Vec3{delta * kNearFactor, 0, 0});
  if (GameObject* far = bg2.get()) far->transform().setLocalPosition(bg1StartPos + Vec3{delta * kFarFactor, 0, 0});
}

ENGINE_REGISTER_COMPONENT(ParallaxBackground)

}  // namespace cragway
