#pragma once

// A hint of the ride's keys in the chosen language: the plain text of
// `localizedKey` while the player keeps the usual keys, and the text of
// `boundKey` with the keys in force once any key is rebound ({0} the gas
// key, {1} the brake key, {2} the pause key, each by its name).

#include <string>

#include "engine/core/Reflection.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class KeyHintText final : public LocalizedBehaviour {
  ENGINE_COMPONENT(KeyHintText)

  std::string localizedKey;
  std::string boundKey;

  // The hint as shown now.
  std::string Hint() const;

  void OnLanguageChanged(LanguageService& service) override;
  void Reflect(engine::Fields& f) override;
};

}  // namespace cragway
