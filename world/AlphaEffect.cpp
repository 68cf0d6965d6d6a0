/*
 * Fades a camera's image through a material built in Awake, registered with the camera while the
 * component is enabled and refreshed in every LateUpdate with the current background colour and
 * alpha.
 */
#include "world/AlphaEffect.h"

#include "engine/core/GameObject.h"

namespace cragway {

using namespace engine;

void AlphaEffect::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("alpha", alpha).field("shader", shader);
}

void AlphaEffect::Awake() {
  material = std::make_shared<Material>(shader);
  material->name = "AlphaEffect (run time)";
  camera_.reset(GetComponent<Camera>());
}

void AlphaEffect::OnEnable() {
  if (Camera* cam = camera_.get(); cam && material) {
    // Filled in before it is registered, so the camera never gets a material without its colour
    // and alpha.
    UpdateMaterial();
    cam->AddPostEffect(this, material);
  }
}

void AlphaEffect::OnDisable() {
  if (Camera* cam = camera_.get()) cam->RemovePostEffect(this);
}

// Last thing before the frame is drawn, so the image uses this frame's alpha.
void AlphaEffect::LateUpdate() { UpdateMaterial(); }

void AlphaEffect::UpdateMaterial() {
  Camera* cam = camera_.get();
  if (!cam || !material) return;
  material->SetColor("_Background", cam->backgroundColor);
  material->SetFloat("_Alpha", alpha);
}

ENGINE_REGISTER_COMPONENT(AlphaEffect)

}  // namespace cragway
