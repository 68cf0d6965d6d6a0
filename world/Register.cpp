#include "world/Register.h"

#include "engine/core/Component.h"
#include "engine/core/Register.h"
#include "engine/physics2d/Register.h"
#include "engine/render/Register.h"
#include "world/DockScript.h"
#include "world/TerrainScript.h"

namespace cragway {

void RegisterWorld() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  engine::RegisterCore();
  engine::RegisterPhysics2D();
  engine::RegisterRender();

  engine::ComponentType::Register(DockScript::StaticType());
  engine::ComponentType::Register(TerrainPiece::StaticType());
  engine::ComponentType::Register(TerrainScript::StaticType());
}

}  // namespace cragway
