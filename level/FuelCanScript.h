#pragma once

// A fuel can: a free refuel when taken.

#include "level/CollectableScript.h"

namespace cragway {

class FuelCanScript final : public CollectableScript {
  ENGINE_COMPONENT(FuelCanScript)

  void OnCollected() override;
};

}  // namespace cragway
