/*
 * Fills and shows the panel that presents a ghost, then fades it away. Awake hides the panel until
 * Show receives a ghost's metadata and picks the cup or the picture side from it; the avatar comes
 * later through a download callback. Hide only signals the animator, so shown() stays true after
 * it.
 */
#include "level/VersusPanel.h"

#include "core/Utility.h"
#include "level/PanelHelpers.h"
#include "menus/WorldPanel.h"
#include "online/ServerManager.h"
#include "services/Localization.h"

using namespace engine;
using namespace cragway::panel;

namespace cragway {
void VersusPanel::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("versusPanel", versusPanel);
  f.field("versusAnimator", versusAnimator);
  f.field("versusNameText", versusNameText);
  f.field("versusDistanceText", versusDistanceText);
  f.field("versusTimeText", versusTimeText);
  f.field("versusLabel", versusLabel);
  f.field("versusPicture", versusPicture);
  f.field("versusPictureBackground", versusPictureBackground);
  f.field("versusPictureImage", versusPictureImage);
  f.field("versusCup", versusCup);
  f.field("versusCupMask", versusCupMask);
}

void VersusPanel::Awake() { ShowObject(versusPanel.get(), false); }

void VersusPanel::Show(const GhostMetadata& ghost) {
  shown_ = true;
  ShowObject(versusPanel.get(), true);
  const std::string abbreviation = Localization::GetText("abbr.m");
  SetText(versusDistanceText, std::to_string(ghost.distance) + (abbreviation.empty() ? "m" : abbreviation));
  SetText(versusTimeText, RideTimeFormat::ToFormattedRideTimeWithHundredths(ghost.time));
  ShowObject(versusLabel.get(), !ghost.personalBest);
  ShowObject(versusPicture.get(), !ghost.personalBest);
  ShowObject(versusCup.get(), ghost.personalBest);
  if (ghost.personalBest) {
    SetText(versusNameText, Localization::GetText("personalBest"));
    if (LevelCupMask* mask = versusCupMask.get()) mask->SetProgress(ghost.progress);
    return;
  }
  SetText(versusNameText, ghost.nick.value_or(""));
  if (Image* background = versusPictureBackground.get()) {
    const Color& c = ghost.avatarBackgroundColor;
    // A background without alpha counts as opaque: an alpha of 0 becomes 1, while 0.5 stays 0.5.
    background->color = engine::Color{c.r, c.g, c.b, c.a > 0 ? c.a : 1.0f};
  }
  // The avatar covers the coloured background once it has come; a picture
  // that never comes leaves the background.
  Image* image = versusPictureImage.get();
  // Hidden before the download starts, so the avatar of an earlier ghost cannot stand in for this
  // one.
  ShowObject(image ? &image->gameObject() : nullptr, false);
  if (!image || !ghost.avatarUrl || ghost.avatarUrl->empty()) return;
  // The callback may run after the image is gone, so it holds a Ref and checks it instead of
  // keeping the raw pointer.
  Ref<Image> target(image);
  ServerManager::LoadPicture(*ghost.avatarUrl, [target](ServerManager::Picture picture) {
    Image* i = target.get();
    if (!i || !picture) return;
    i->sprite = std::move(picture);
    ShowObject(&i->gameObject(), true);
  });
}

void VersusPanel::Hide() {
  if (Animator* a = versusAnimator.get()) a->SetBool("Hidden", true);
  // With the reference dropped, a second Hide finds no animator and does nothing.
  versusAnimator.reset();
}

ENGINE_REGISTER_COMPONENT(VersusPanel)

}  // namespace cragway
