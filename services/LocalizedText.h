#pragma once

// A fixed label in the chosen language: sets the text of the engine::Text or
// engine::TextMesh on its object to the text of `localizedKey`.

#include <string>

#include "engine/core/Reflection.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class LocalizedText final : public LocalizedBehaviour {
  ENGINE_COMPONENT(LocalizedText)

  std::string localizedKey = "INSERT_KEY_HERE";
  bool upperCase = false;

  void OnLanguageChanged(LanguageService& service) override;
  void Reflect(engine::Fields& f) override;
};

}  // namespace cragway
