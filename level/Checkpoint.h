#pragma once

// A checkpoint flag: reported when passed; its animator shows the collected
// state (trigger "Collected") and the flag stays.

#include "level/CollectableScript.h"

namespace cragway {

class Checkpoint final : public CollectableScript {
  ENGINE_COMPONENT(Checkpoint)

  static constexpr const char* kCollectedTrigger = "Collected";

  void OnCollected() override;
};

}  // namespace cragway
