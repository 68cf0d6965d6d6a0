/*
 * Builds the free gift's dialog content in code, opens it in the modal panel, and carries out
 * links that point at a world, level or vehicle. BuildFreeGiftPopUp must have run before
 * ShowFreeGiftPopUp, which otherwise returns without a dialog. FollowSpotLink navigates at once
 * for worlds and levels; for a vehicle it also stores the identifier and a frame number, which
 * TurnToSpotVehicle uses later to turn the carousel.
 */
#include "menus/FreeGiftPopUp.h"

#include "ads/FreeGiftScript.h"
#include "ads/SpotLink.h"
#include "core/GameManager.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "menus/Garage.h"
#include "menus/MenuScript.h"
#include "menus/MenuWidgets.h"
#include "menus/ModalPanel.h"
#include "menus/WorldPanel.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "services/LocalizedText.h"

using namespace engine;

namespace cragway {

using namespace menu;

void BuildFreeGiftPopUp(GameObject& modalRoot, MenuScript& menu) {
  // Kept inactive while it is built, so the gift script wakes only when shown.
  RectTransform* content = Rect(modalRoot, "Free Gift", {0, 0}, {600, 300});
  content->gameObject().SetActive(false);
  auto* gift = content->gameObject().AddComponent<FreeGiftScript>();
  Text* title = Label(content->gameObject(), "Title", {0, 118}, {580, 56}, 38);
  title->fontStyle = FontStyle::Bold;
  title->resizeTextForBestFit = true;
  title->resizeTextMinSize = 18;
  // Both captions follow the language.
  auto* titleKey = title->gameObject().AddComponent<LocalizedText>();
  titleKey->localizedKey = "freeGift.title";
  titleKey->upperCase = true;
  RectTransform* amount = Rect(content->gameObject(), "Gems", {0, 50}, {240, 70});
  RectTransform* icon = Rect(amount->gameObject(), "Icon", {-70, 0}, {60, 60});
  // Without a gem sprite the icon is a plain patch in the gem colour.
  if (!Picture(*icon, "gem")->sprite) icon->gameObject().GetComponent<Image>()->color = palette::kGem;
  Text* jams = Label(amount->gameObject(), "Count", {35, 0}, {150, 70}, 52, TextAnchor::MiddleLeft);
  jams->fontStyle = FontStyle::Bold;
  gift->jamsText = jams;
  Button* twice = MakeButton(content->gameObject(), "Double", {0, -28}, {340, 58},
                             Localization::GetUppercasedText("freeGift.double"), 22, palette::kGem);
  if (Text* caption = CaptionOf(*twice)) {
    auto* key = caption->gameObject().AddComponent<LocalizedText>();
    key->localizedKey = "freeGift.double";
    key->upperCase = true;
  }
  Ref<FreeGiftScript> self(gift);
  // The Ref turns a press into nothing should the gift script be gone by then.
  twice->onClick.AddListener([self] {
    if (self) self->WatchAd();
  });
  gift->doubleButton = &twice->gameObject();
  menu.freeGiftPopUpTransform = content;
}

void MenuScript::ShowFreeGiftPopUp() {
  AudioManager::PlayClick();
  // The button is pressable only while the gift is due; a key may still ask.
  if (GameManager::freeGiftWaitTime() != 0 || !freeGiftPopUpTransform) return;
  ModalPanel* p = ModalPanel::instance();
  if (!p) return;
  ModalPanel::Options o;
  o.content = freeGiftPopUpTransform.get();
  o.yes = [](ModalPanel& panel) { panel.Dismiss(); };  // hiding the content credits the gift
  p->Show(std::move(o));
}

void MenuScript::FollowSpotLink(const SpotLink& link) {
  const GameSettings& settings = GameManager::settings();
  WorldsScrollView* pager = worldsScrollView.get();
  // An open dialog is closed first, even when the link's target then turns out to be unknown.
  if (ModalPanel* p = ModalPanel::instance(); p && p->visible()) p->Dismiss();
  switch (link.kind) {
    case SpotLink::Kind::World:
      // The first level belonging to the world stands for it, since the pager finds a world's page
      // through a level. Levels without a world are skipped.
      for (const Level& l : settings.levels)
        if (l.world && l.world->identifier == link.identifier) {
          Navigate(worldPanel.get(), false);
          if (levelSummaryPanel) levelSummaryPanel->SetActive(false);
          if (pager) pager->ShowWorldOf(l);
          return;
        }
      return;
    case SpotLink::Kind::Level:
      for (const Level& l : settings.levels)
        if (l.identifier == link.identifier) {
          Navigate(worldPanel.get(), false);
          if (pager) pager->ShowWorldOf(l);
          SelectLevel(l, false);
          return;
        }
      return;
    case SpotLink::Kind::Vehicle: {
      // The garage needs a level to ride: the one chosen, else the next one.
      if (!GameManager::level()) {
        const Level* next = GameManager::nextLevel();
        if (!next) next = GameManager::LastLevel();
        if (!next) return;
        GameManager::SelectLevel(*next);
      }
      ConfirmLevel(false);
      // The carousel turns to the vehicle once it has started (it starts on
      // the last vehicle ridden).
      spotVehicle_ = link.identifier;
      // Set in frame 100, the turn comes in frame 102 at the earliest.
      spotVehicleFrame_ = Time::frameCount() + 2;
      return;
    }
  }
}

void MenuScript::TurnToSpotVehicle() {
  // Until the frame is reached the request is kept; after that it gets a single try.
  if (spotVehicle_.empty() || Time::frameCount() < spotVehicleFrame_) return;
  if (carPanel && carPanel->activeInHierarchy())
    if (auto* cars = carPanel->GetComponentInChildren<ScrollRectScript>()) cars->ScrollTo(spotVehicle_);
  // Cleared even when the carousel was inactive or missing, so an old link cannot turn it at a
  // later visit.
  spotVehicle_.clear();
}

}  // namespace cragway
