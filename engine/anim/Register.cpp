#include "engine/anim/Register.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Register.h"

namespace engine {

void RegisterAnim() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  engine::RegisterCore();

  ComponentType::Register(Animation::StaticType());
  ComponentType::Register(Animator::StaticType());
}

}  // namespace engine
