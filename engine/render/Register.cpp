/*
 * Makes the component types of rendering known to the engine: a static flag turns later calls into
 * no-ops, the libraries underneath register first, and the render system comes last.
 */
#include "engine/render/Register.h"

#include "engine/core/Component.h"
#include "engine/core/Register.h"
#include "engine/input/Register.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Projector.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"

namespace engine {

void RegisterRender() {
  static bool registered = false;
  if (registered) return;
  // Set before the calls below, so a nested call would return at once instead of registering
  // everything twice.
  registered = true;
  engine::RegisterCore();
  engine::RegisterInput();

  ComponentType::Register(Camera::StaticType());
  ComponentType::Register(Light::StaticType());
  ComponentType::Register(MeshFilter::StaticType());
  ComponentType::Register(MeshRenderer::StaticType());
  ComponentType::Register(ParticleSystem::StaticType());
  ComponentType::Register(Projector::StaticType());
  ComponentType::Register(Renderer::StaticType());
  ComponentType::Register(SpriteRenderer::StaticType());
  ComponentType::Register(TextMesh::StaticType());

  RegisterRenderSystem();
}

}  // namespace engine
