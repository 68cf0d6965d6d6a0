#pragma once

// Alternate texture sets: at start every direct child with a mesh draws with
// its second texture-coordinate set (copied into the first of its own mesh
// copy), so one picture atlas serves two looks of the same prop.

#include "engine/core/Component.h"

namespace cragway {

class SwapChildUVs final : public engine::Component {
  ENGINE_COMPONENT(SwapChildUVs)

  void Start() override;
};

}  // namespace cragway
