#pragma once

// A drawn spring between its own place on the chassis and its wheel: longer
// and thinner when stretched, shorter and thicker when compressed, turned
// like an axle arm.

#include "vehicles/AxleScript.h"

namespace cragway {

class SuspensionScript final : public AxleScript {
  ENGINE_COMPONENT(SuspensionScript)

  float referenceDistance = 0;  // own-to-wheel distance when it started

  void Start() override;
  void Update() override;
};

}  // namespace cragway
