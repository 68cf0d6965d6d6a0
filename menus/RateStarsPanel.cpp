/*
 * Turns the state of the star buttons into lit pictures every update, and a click into event logs
 * and a number for the modal panel. Update polls the buttons and hands a count to Light, so no
 * pointer or focus events need wiring. Rate passes its number on and leaves what follows to the
 * dialog's custom action.
 */
#include "menus/RateStarsPanel.h"

#include "core/GameServices.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Selectable.h"
#include "menus/ModalPanel.h"
#include "online/EventName.h"
#include "online/ServerManager.h"
#include "online/SocialSdk.h"
#include "services/AudioManager.h"

using namespace engine;

namespace cragway {

void RateStarsPanel::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("stars", stars);
  f.field("litColor", litColor);
  f.field("unlitColor", unlitColor);
}

void RateStarsPanel::OnEnable() {
  GameServices::online().LogEvent(EventName::RateAsked, 0, nullptr);
  Light(0);
}

void RateStarsPanel::Rate(int n) {
  AudioManager::PlayClick();
  GameServices::online().LogEvent(EventName::RateRated, n, nullptr);
  // The server manager or the SDK may be absent, or the SDK not initialized; this event is then
  // skipped and the rating still reaches the modal panel.
  if (n > 0)
    if (ServerManager* s = ServerManager::instance())
      if (ISocialSdk* sdk = s->socialSdk(); sdk && sdk->IsInitialized()) sdk->LogAppEvent("fb_mobile_rate", n);
  if (ModalPanel* panel = ModalPanel::getCurrent(&gameObject())) panel->OnCustomAction(n);
}

void RateStarsPanel::Light(int count) {
  for (size_t i = 0; i < stars.size(); ++i)
    if (Image* img = stars[i].get()) img->color = static_cast<int>(i) < count ? litColor : unlitColor;
}

void RateStarsPanel::Update() {
  // The star under the pointer, else the one with the focus (keys,
  // controller), and those before it.
  int pointed = 0, focused = 0;
  for (size_t i = 0; i < stars.size(); ++i) {
    Image* img = stars[i].get();
    // The list holds pictures; the button whose state counts is on the picture's parent object.
    GameObject* holder = img ? img->gameObject().parent() : nullptr;
    auto* button = holder ? holder->GetComponent<Selectable>() : nullptr;
    if (!button) continue;
    const auto state = button->currentSelectionState();
    if (state == Selectable::SelectionState::Highlighted || state == Selectable::SelectionState::Pressed)
      pointed = static_cast<int>(i) + 1;
    if (state == Selectable::SelectionState::Selected) focused = static_cast<int>(i) + 1;
  }
  // The pointer wins over the focus: pointing at star 2 with the focus on star 4 lights two. With
  // neither, 0 clears the row.
  Light(pointed ? pointed : focused);
}

ENGINE_REGISTER_COMPONENT(RateStarsPanel)

}  // namespace cragway
