/*
 * Fills one leaderboard row from its record and runs the row's race button. setRow copies the
 * record, sets the widgets and works out the button's first state; Race then asks ServerManager
 * for the ghost, and the answer moves the button on. Both go through ShowRaceState, which keeps
 * raceState_ and the button in step. The level must be set before setRow, because the row compares
 * its ghost with the ride raced on that level. Picture and ghost answers may come late, so their
 * callbacks hold a Ref and test it.
 */
#include "menus/LeaderboardRowScript.h"

#include <map>

#include "core/Utility.h"
#include "core/VehicleDescriptor.h"
#include "engine/core/Application.h"
#include "engine/render/AssetFields.h"
#include "engine/render/Texture.h"
#include "engine/storage/Files.h"
#include "online/ServerManager.h"
#include "services/AudioManager.h"
#include "services/Localization.h"

using namespace engine;

namespace cragway {

ENGINE_REGISTER_COMPONENT(LeaderboardRowScript)

void LeaderboardRowScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("background", background);
  f.field("normalColor", normalColor);
  f.field("highlightedColor", highlightedColor);
  f.field("rankPanel", rankPanel);
  f.field("rankText", rankText);
  f.field("avatarImage", avatarImage);
  f.field("avatarBackground", avatarBackground);
  f.field("nickText", nickText);
  f.field("distanceText", distanceText);
  f.field("timeText", timeText);
  f.field("vehicleImage", vehicleImage);
  f.field("raceButton", raceButton);
  f.field("raceCaption", raceCaption);
  f.field("level", level);
}

void LeaderboardRowScript::Awake() {
  if (Button* b = raceButton.get()) {
    Ref<LeaderboardRowScript> self(this);
    b->onClick.AddListener([self] {
      if (self) self->Race();
    });
  }
}

std::shared_ptr<Sprite> LeaderboardRowScript::VehicleIcon(const std::string& vehicle) {
  const VehicleDescriptor* d = VehicleDescriptor::Find(vehicle);
  if (!d || d->icon.empty()) return nullptr;
  const std::string path = "textures/" + d->icon + ".png";
  if (!files::Exists(Application::AssetPath(path))) return nullptr;
  static std::map<std::string, std::shared_ptr<Sprite>> cache;
  auto tex = Texture2D::Load(path);
  if (!tex) return nullptr;
  auto& s = cache[path];
  // Rows with the same icon share one sprite. It is made anew only when the loader hands out a
  // different texture than the one the cached sprite wraps.
  if (!s || s->texture() != tex)
    s = Sprite::Create(tex, engine::Rect{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())});
  return s;
}

void LeaderboardRowScript::setRow(const Leaderboard::Row& row) {
  _row = row;
  if (Image* bg = background.get()) bg->color = row.highlighted ? highlightedColor : normalColor;
  // A rank of 0 or less counts as no rank: the panel is hidden and its text left alone.
  if (rankPanel) rankPanel->SetActive(row.rank > 0);
  if (row.rank > 0 && rankText) rankText->setText(std::to_string(row.rank));
  if (nickText) nickText->setText(row.nick);
  if (distanceText) {
    distanceText->setText(row.finished ? RideTimeFormat::ToFormattedRideTimeWithHundredths(row.time)
                                       : std::to_string(row.distance) + Localization::GetText("abbr.m"));
  }
  if (Image* v = vehicleImage.get()) {
    auto icon = row.vehicle && !row.vehicle->empty() ? VehicleIcon(*row.vehicle) : nullptr;
    // Without an icon the whole object is hidden, so a vehicle left from an earlier record does
    // not stay on show.
    v->sprite = icon;
    v->gameObject().SetActive(icon != nullptr);
  }
  if (Image* a = avatarBackground.get()) {
    const cragway::Color& c = row.avatarBackgroundColor;
    a->color = engine::Color{c.r, c.g, c.b, c.a};
  }
  if (row.avatarUrl && !row.avatarUrl->empty()) {
    // The callback keeps the image, not the row: a board rebuilt during the download destroys its
    // rows, and the Ref then tests false.
    Ref<Image> image = avatarImage;
    ServerManager::LoadPicture(*row.avatarUrl, [image](ServerManager::Picture picture) {
      if (Image* i = image.get(); i && picture) {
        i->sprite = picture;
        i->color = engine::Color::White();
      }
    });
  }
  // Comparing with the ride already raced on this level lets a rebuilt board show the chosen ghost
  // again.
  if (!row.ghostRide) ShowRaceState(RaceState::None);
  else ShowRaceState(ServerManager::RacedRide(level) == row.ghostRide ? RaceState::Chosen : RaceState::Offered);
}

void LeaderboardRowScript::Race() {
  AudioManager::PlayClick();
  Ref<LeaderboardRowScript> self(this);
  // Reset before the request, because the callback may run inside the call. On a retry, a leftover
  // Failed would look like a fresh answer below and the button would never show Fetching.
  raceState_ = RaceState::Offered;
  const bool started = ServerManager::RaceGhost(level, _row, [self](bool ok) {
    if (!self) return;
    self->ShowRaceState(ok ? RaceState::Chosen : RaceState::Failed);
    // The other rows of the board give up their mark.
    if (!ok) return;
    // One ghost is raced per level, so the sibling rows go back to what their own records offer.
    if (GameObject* parent = self->gameObject().parent())
      for (size_t i = 0; i < parent->childCount(); ++i)
        if (auto* other = parent->child(i).GetComponent<LeaderboardRowScript>(); other && other != self.get())
          other->ShowRaceState(other->_row.ghostRide ? RaceState::Offered : RaceState::None);
  });
  // The download answers later, unless the ghost was here already.
  if (started && self && raceState_ != RaceState::Chosen && raceState_ != RaceState::Failed)
    ShowRaceState(RaceState::Fetching);
}

void LeaderboardRowScript::ShowRaceState(RaceState state) {
  raceState_ = state;
  Button* b = raceButton.get();
  if (!b) return;
  b->gameObject().SetActive(state != RaceState::None);
  // Failed stays clickable for another try, while Fetching and Chosen refuse a second request.
  b->setInteractable(state == RaceState::Offered || state == RaceState::Failed);
  const char* key = state == RaceState::Chosen    ? "leaderboard.racing"
                    : state == RaceState::Fetching ? "leaderboard.raceLoading"
                    : state == RaceState::Failed   ? "leaderboard.raceFailed"
                                                   : "leaderboard.race";
  if (raceCaption) raceCaption->setText(Localization::GetUppercasedText(key));
}

}  // namespace cragway
