#pragma once

// The rating request's content: a row of star buttons, each calling Rate
// with its number of stars (bound where the content is made). The stars up
// to the one under the pointer or the focus light up.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Image.h"

namespace cragway {

class RateStarsPanel final : public engine::Component {
  ENGINE_COMPONENT(RateStarsPanel)

  // The star pictures, one to five, lit up to the star pointed at.
  std::vector<engine::Ref<engine::Image>> stars;
  engine::Color litColor{1.0f, 0.80f, 0.20f, 1};
  engine::Color unlitColor{1, 1, 1, 0.35f};

  // Click sound, the rating reported (and logged with the social SDK when
  // it runs, for more than 0 stars), then the stars go to the custom action
  // of the modal panel the content is in.
  void Rate(int stars);
  // Lights the first `count` stars.
  void Light(int count);

  void Reflect(engine::Fields& f) override;
  // Shown: the request is reported.
  void OnEnable() override;
  void Update() override;
};

}  // namespace cragway
