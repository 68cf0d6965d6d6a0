#include "world/BillboardScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace cragway {

using namespace engine;

void BillboardScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("levelManager", levelManager).field("precision", precision).field("distanceText", distanceText);
}

std::string BillboardScript::Format(float remaining, float precision) {
  if (precision <= 0) precision = 1;
  // A hair of slack so that a sign placed exactly on a step (1200 m) does
  // not read one step more through rounding of the positions.
  // A sign past the finish reads 0m.
  const double steps = std::max(0.0, std::ceil(static_cast<double>(remaining) / precision - 1e-4));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0fm", steps * precision);
  return buf;
}

void BillboardScript::Start() {
  LevelManager* lm = levelManager.get();
  if (!lm) {
    Log::Error(gameObject().name() + ": Level Manager is missing!");
    return;
  }
  const float m = lm->PositionInMeters(transform().position().x);
  const float remaining = static_cast<float>(lm->Length()) - m;
  if (TextMesh* text = distanceText.get()) text->setText(Format(remaining, precision));
}

ENGINE_REGISTER_COMPONENT(BillboardScript)

}  // namespace cragway
