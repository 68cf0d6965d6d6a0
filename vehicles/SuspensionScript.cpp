#include "vehicles/SuspensionScript.h"

#include <algorithm>

#include "engine/core/Transform.h"

namespace cragway {

using namespace engine;

void SuspensionScript::Start() {
  if (wheel) referenceDistance = Vec3::Distance(transform().position(), wheel->transform().position());
}

void SuspensionScript::Update() {
  if (!wheel) return;
  // Neither world position depends on this object's scale: both are read once.
  const Vec3 own = transform().position(), w = wheel->transform().position();
  if (referenceDistance > 0) {
    float d = Vec3::Distance(own, w) / referenceDistance;
    transform().setLocalScale({d, std::clamp((1 - d) * 2 + 1, 0.75f, 2.0f), 1});
  }
  PointAwayFromWheel(own, w);
}

ENGINE_REGISTER_COMPONENT(SuspensionScript)

}  // namespace cragway
