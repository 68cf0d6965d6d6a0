/*
 * Three components that share no state: a dialog that hands its price to a callback, a busy
 * overlay driven by a fade timer, and a converter that retries a failed buy after swapping gems
 * for coins. Callbacks tie the steps together: Confirm passes on the stored price, the callback
 * given to Show waits for the fade to end, and a successful conversion repeats the buy. Show and
 * Hide are static and act on the one registered overlay; without one they simply return.
 */
#include "menus/PurchaseAlert.h"

#include <algorithm>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "menus/ModalPanel.h"
#include "services/AudioManager.h"

using namespace engine;

namespace cragway {

// ---- PurchaseAlert ----

void PurchaseAlert::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("titleText", titleText);
  f.field("messageText", messageText);
  f.field("watchAdButton", watchAdButton);
  f.field("jamsPriceTag", jamsPriceTag);
  f.field("jamsPriceText", jamsPriceText);
  f.field("coinsPriceTag", coinsPriceTag);
  f.field("coinsPriceText", coinsPriceText);
  f.field("buyButton", buyButton);
  f.field("cancelButton", cancelButton);
}

void PurchaseAlert::Awake() {
  Ref<PurchaseAlert> self(this);
  if (buyButton) buyButton->onClick.AddListener([self] {
    if (self) self->Confirm();
  });
  if (cancelButton) cancelButton->onClick.AddListener([self] {
    if (self) self->Close();
  });
}

void PurchaseAlert::Open(const std::string& title, const std::string& message, int32_t c, int32_t j,
                         std::function<void(int32_t, int32_t)> cb) {
  gameObject().SetActive(true);
  if (titleText) titleText->setText(title);
  if (messageText) messageText->setText(message);
  if (watchAdButton) watchAdButton->SetActive(false);
  // A price is shown in one currency, and a gem price of 1 or more wins. With 500 coins and 0 gems
  // the coin tag shows; with 500 and 5 the gem tag shows, yet both numbers are stored and reach
  // the callback.
  const bool inCoins = j < 1;
  if (coinsPriceTag) coinsPriceTag->SetActive(inCoins);
  if (jamsPriceTag) jamsPriceTag->SetActive(!inCoins);
  if (coinsPriceText) coinsPriceText->setText(std::to_string(c));
  if (jamsPriceText) jamsPriceText->setText(std::to_string(j));
  coins = c;
  jams = j;
  callback = std::move(cb);
}

// Leaves the alert open; closing it is up to the callback.
void PurchaseAlert::Confirm() {
  AudioManager::PlayClick();
  // The callback may close this dialog and open another one.
  auto cb = callback;
  if (cb) cb(coins, jams);
}

void PurchaseAlert::Close() {
  AudioManager::PlayClick();
  gameObject().SetActive(false);
}

// ---- ActivityIndicator ----

void ActivityIndicator::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("canvas", canvas);
  f.field("spinner", spinner);
  f.field("fadeSeconds", fadeSeconds);
}

void ActivityIndicator::Awake() {
  // A second overlay, such as one in a scene loaded later, destroys itself and leaves the first in
  // charge.
  if (instance_ && instance_.get() != this) {
    Object::Destroy(&gameObject());
    return;
  }
  instance_.reset(this);
  GameObject::DontDestroyOnLoad(&gameObject());
  if (canvas) canvas->gameObject().SetActive(false);
}

void ActivityIndicator::OnDestroy() {
  // A duplicate being destroyed must not clear the Ref to the overlay in use, hence the
  // comparison.
  if (instance_.get() == this) instance_.reset();
}

void ActivityIndicator::Show(std::function<void()> cb) {
  ActivityIndicator* a = instance_.get();
  if (!a) return;
  if (a->canvas) a->canvas->gameObject().SetActive(true);
  a->loaded_ = false;
  // Clearing this flag and restarting the clock arms Update to report the end of the fade. A
  // second Show before that end replaces the stored callback.
  a->eventSent_ = false;
  a->since_ = Time::unscaledTime();
  a->showCallback_ = std::move(cb);
}

void ActivityIndicator::Hide() {
  ActivityIndicator* a = instance_.get();
  if (!a) return;
  a->loaded_ = true;
  a->eventSent_ = false;
  a->since_ = Time::unscaledTime();
}

void ActivityIndicator::OnAnimationEvent(int tag) {
  if (tag == 0) {
    // The member is emptied before the callback runs, so a callback that calls Show again can
    // store a new one without losing it.
    if (auto cb = std::exchange(showCallback_, {})) cb();
  } else if (tag == 1) {
    if (canvas) canvas->gameObject().SetActive(false);
  }
}

void ActivityIndicator::Update() {
  // At 270 degrees a second a turn takes 360 / 270, about 1.33 seconds. Unscaled time keeps it
  // turning while the game's time scale is zero.
  if (spinner) spinner->setLocalEulerAngles({0, 0, static_cast<float>(-Time::unscaledTime() * 270.0)});
  // The fade in or out is the animation; its end reports the event.
  if (!eventSent_ && Time::unscaledTime() - since_ >= fadeSeconds) {
    // Set before the event goes out, because the callback may call Show or Hide, which clear the
    // flag to start the next fade; setting it afterwards would cancel that fade.
    eventSent_ = true;
    OnAnimationEvent(loaded_ ? 1 : 0);
  }
}

// ---- ConverterScript ----

void ConverterScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("coinsText", coinsText);
}

int32_t ConverterScript::GemsFor(int32_t missing, int32_t coinsPerGem) {
  if (missing <= 0 || coinsPerGem <= 0) return 0;
  // For 250 missing at 100 a gem, 250 / 100 = 2 with 50 over, so 3 gems; 200 missing gives exactly
  // 2. Adding one for the remainder avoids the overflow that adding coinsPerGem - 1 up front could
  // cause. The check above also keeps the divisor from being zero.
  return missing / coinsPerGem + (missing % coinsPerGem > 0 ? 1 : 0);
}

void ConverterScript::Try(int32_t price, std::function<bool()> buy) {
  if (buy()) return;
  // The callback keeps its own copy of buy, since it runs after Try has returned. So buy must bear
  // being called twice; its second result is ignored.
  Open(price, [buy](bool ok) {
    if (ok) buy();
  });
}

void ConverterScript::Open(int32_t c, std::function<void(bool)> cb) {
  Log::Info("analytics: converter.open");
  // Negative when the player holds more than the price; the gem count then comes out as 0 and the
  // text is held at 0.
  const int32_t missing = c - GameManager::coins();
  jams = GemsFor(missing, GameServices::remoteConfiguration().coinsPerGem);
  if (coinsText) coinsText->setText(std::to_string(std::max(missing, 0)));
  callback = std::move(cb);
  ModalPanel* p = ModalPanel::instance();
  if (!p) return;
  panel_.reset(p);
  ModalPanel::Options o;
  o.content = GetComponent<RectTransform>();
  Ref<ConverterScript> self(this);
  o.yes = [self](ModalPanel&) {
    if (self) self->Convert();
  };
  o.price = Price(jams, 0);
  // A refusal only dismisses the dialog; the stored callback is not told.
  o.no = [](ModalPanel& panel) { panel.Dismiss(); };
  p->Show(std::move(o));
}

void ConverterScript::Convert() {
  Log::Info("analytics: converter.convert");
  // The dialog goes away whether or not the conversion succeeds; after a failed one the buy is not
  // repeated.
  if (ModalPanel* p = panel_.get()) p->Dismiss();
  if (GameManager::ConvertJams(jams)) {
    // Runs a copy, because the repeated buy may open this converter again and replace the member
    // while it is still running.
    if (auto cb = callback) cb(true);
  }
  AudioManager::PlayClick();
}

ENGINE_REGISTER_COMPONENT(PurchaseAlert)
ENGINE_REGISTER_COMPONENT(ActivityIndicator)
ENGINE_REGISTER_COMPONENT(ConverterScript)

}  // namespace cragway
