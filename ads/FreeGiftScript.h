#pragma once

// The free gift's content inside the menu's pop-up: the gems of the gift,
// and a button that doubles them by watching the "freeGift" advertisement.
// Shown: the gift is taken from the configuration; hidden: it is credited.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Text.h"

namespace cragway {

class FreeGiftScript final : public engine::Component {
  ENGINE_COMPONENT(FreeGiftScript)

  engine::Ref<engine::Text> jamsText;
  engine::Ref<engine::GameObject> doubleButton;

  int32_t jams = 0;  // the gems of the gift as now offered

  // Bound to the double button: shows the advertisement; watched to the end, the gift doubles.
  void WatchAd();

  void Reflect(engine::Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ShowJams();
  // Set while a ready gift is on show, so that hiding it credits it once.
  bool offered_ = false;
};

}  // namespace cragway
