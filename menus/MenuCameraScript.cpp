/*
 * Slides a camera sideways to match an interface image, setting the position once on enabling and
 * again on every update.
 */
#include "menus/MenuCameraScript.h"

#include "engine/core/Transform.h"

using namespace engine;

namespace cragway {

void MenuCameraScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("imageHolder", imageHolder);
  f.field("camera", camera);
}

void MenuCameraScript::Place() {
  Camera* cam = camera.get();
  GameObject* holder = imageHolder.get();
  // With either reference unset or gone, the camera stays put.
  if (!cam || !holder) return;
  Vec3 p = cam->transform().position();
  // A holder at local x -1000 puts the camera at world x 11.4.
  p.x = Factor * holder->transform().localPosition().x;
  cam->transform().setPosition(p);
}

void MenuCameraScript::OnEnable() {
  if (Camera* cam = camera.get()) cam->setEnabled(true);
  Place();
}

void MenuCameraScript::Update() { Place(); }

void MenuCameraScript::OnDisable() {
  // The camera may have gone first (a scene being unloaded).
  if (Camera* cam = camera.get()) cam->setEnabled(false);
}

ENGINE_REGISTER_COMPONENT(MenuCameraScript)

}  // namespace cragway
