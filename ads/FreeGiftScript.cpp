#include "ads/FreeGiftScript.h"

#include <string>

#include "ads/MonetizationManager.h"
#include "core/GameManager.h"
#include "core/GameServices.h"
#include "services/AudioManager.h"

using namespace engine;

namespace cragway {

ENGINE_REGISTER_COMPONENT(FreeGiftScript)

void FreeGiftScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("jamsText", jamsText);
  f.field("doubleButton", doubleButton);
}

void FreeGiftScript::ShowJams() {
  if (jamsText) jamsText->setText(std::to_string(jams));
}

void FreeGiftScript::OnEnable() {
  jams = GameServices::remoteConfiguration().freeGift;
  ShowJams();
  if (doubleButton) doubleButton->SetActive(MonetizationManager::IsReady(MonetizationManager::PlacementFreeGift));
  // Only a gift that is due is credited when the content hides (the content
  // is also enabled and disabled while the menu is built).
  offered_ = GameManager::freeGiftWaitTime() == 0;
}

void FreeGiftScript::OnDisable() {
  if (!offered_) return;
  offered_ = false;
  GameManager::ConsumeFreeGift(jams);
}

void FreeGiftScript::WatchAd() {
  AudioManager::PlayClick();
  if (doubleButton) doubleButton->SetActive(false);
  Ref<FreeGiftScript> self(this);
  MonetizationManager::Show(MonetizationManager::PlacementFreeGift, [self](bool finished) {
    FreeGiftScript* gift = self.get();
    if (!gift) return;
    if (finished) {
      gift->jams *= 2;
      gift->ShowJams();
    } else if (gift->doubleButton) {
      gift->doubleButton->SetActive(true);  // the player may try again
    }
  });
}

}  // namespace cragway
