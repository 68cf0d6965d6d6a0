/*
 * Turns a directory of recorded rides into spots and plays one on request. The ride list is read
 * on first use and kept; the choice of a spot is worked out afresh from the player's progress on
 * each call, with turn_ rotating through the choices. ShowVideo() loads the chosen ride, fills a
 * HouseSpotView::Setup and hands both to a new view, which from then on owns the ending and
 * reports the result. open_ refers to that view and holds back a second spot.
 */
#include "level/HouseSpots.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "ads/MonetizationManager.h"
#include "core/GameManager.h"
#include "core/VehicleDescriptor.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "level/HouseSpotView.h"
#include "services/Localization.h"

using namespace engine;

namespace cragway {

namespace {

// Only the first "{0}" is replaced; a text without one comes back unchanged.
std::string Format(std::string text, const std::string& value) {
  if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
  return text;
}

// The world a level of the catalog belongs to; empty for an unknown level.
std::string WorldOf(const std::string& level) {
  // A level that is not playable or has no world counts as unknown too, so rides() drops its
  // rides.
  for (const Level& l : GameManager::settings().levels)
    if (l.identifier == level && l.world && l.playable()) return l.world->identifier;
  return {};
}

bool PlainIdentifier(const std::string& id) {
  // The parameter is unsigned char because std::isalnum is undefined for negative char values.
  return !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-';
  });
}

bool IsPlacement(const std::string& p) {
  return p == MonetizationManager::PlacementFreeGift || p == MonetizationManager::PlacementRefuel ||
         p == MonetizationManager::PlacementDoubleEarnings || p == MonetizationManager::PlacementEndOfLevelPostRoll;
}

}  // namespace

HouseSpots::HouseSpots(std::string directory) : directory_(std::move(directory)) {}

std::string HouseSpots::DefaultDirectory() { return Application::generatedAssetsPath() + "/spots"; }

const std::vector<HouseSpotRide>& HouseSpots::rides() {
  // The optional tells "not read yet" from "read and empty", so a directory without rides is not
  // scanned again.
  if (rides_) return *rides_;
  rides_.emplace();
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // With the error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory_, ec))
    if (entry.is_regular_file(ec) && entry.path().extension() == ".ghost") files.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the turns, and the first ride of each vehicle or
  // world, the same on every run.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    // <vehicle>@<level>.ghost
    const std::string stem = path.stem().string();
    // The first '@' splits the name: "a@b-1.ghost" gives vehicle "a" and level "b-1".
    const size_t at = stem.find('@');
    if (at == std::string::npos) continue;
    HouseSpotRide ride{stem.substr(0, at), stem.substr(at + 1), {}, path.string()};
    // The vehicle's name becomes an asset path: plain identifiers only.
    if (!PlainIdentifier(ride.vehicle)) continue;
    ride.world = WorldOf(ride.level);
    if (ride.world.empty() || !VehicleDescriptor::Find(ride.vehicle)) {
      Log::Warning("House spot ride " + path.filename().string() + " names no level or vehicle of the catalog");
      continue;
    }
    rides_->push_back(std::move(ride));
  }
  if (rides_->empty()) Log::Warning("No house spot rides in " + directory_ + ": no spots to show");
  return *rides_;
}

std::vector<HouseSpot> HouseSpots::Candidates() {
  std::vector<HouseSpot> out;
  const auto scores = GameManager::bestScores();
  // One level with a best score is enough for its world to count as reached.
  auto reached = [&](const std::string& world) {
    for (const Level& l : GameManager::settings().levels)
      if (l.world && l.world->identifier == world && scores.find(l.identifier)) return true;
    return false;
  };
  std::set<std::string> vehicles, worlds;
  for (const HouseSpotRide& ride : rides()) {
    // insert().second is true only for a vehicle's first ride, so several rides of it make one
    // candidate. The same ride may return below for its world.
    if (!GameManager::IsVehicleUnlocked(ride.vehicle) && vehicles.insert(ride.vehicle).second)
      out.push_back({ride, {SpotLink::Kind::Vehicle, ride.vehicle}});
  }
  for (const HouseSpotRide& ride : rides()) {
    if (!reached(ride.world) && worlds.insert(ride.world).second)
      out.push_back({ride, {SpotLink::Kind::World, ride.world}});
  }
  return out;
}

std::optional<HouseSpot> HouseSpots::Choose() {
  const std::vector<HouseSpotRide>& all = rides();
  if (all.empty()) return std::nullopt;
  std::vector<HouseSpot> candidates = Candidates();
  // turn_ is only read here, so IsReady() and ShowVideo() agree on the spot. With 3 candidates and
  // turn_ at 4, index 1 is taken.
  if (!candidates.empty()) return candidates[turn_ % candidates.size()];
  // The player owns everything shown so far: a spot of the next level, with a
  // ride of its world (of that very level when one is bundled).
  const Level* next = GameManager::nextLevel();
  if (!next) next = GameManager::LastLevel();
  if (!next) return std::nullopt;
  const std::string world = next->world ? next->world->identifier : std::string();
  const HouseSpotRide* best = nullptr;
  for (const HouseSpotRide& ride : all) {
    if (ride.level == next->identifier) {
      best = &ride;
      break;
    }
    // Keeps the first ride of the world while the search for the exact level goes on.
    if (!best && ride.world == world) best = &ride;
  }
  // No ride fits the world: any ride serves, while the link still leads to the next level.
  if (!best) best = &all[turn_ % all.size()];
  return HouseSpot{*best, {SpotLink::Kind::Level, next->identifier}};
}

HouseSpotView* HouseSpots::open() const { return open_.get(); }

void HouseSpots::Initialize(const std::string& gameId, bool testMode) {
  // Counting the rides here also loads the list ahead of the first request.
  Log::Info("House spots for " + gameId + (testMode ? " (test mode)" : "") + ": " +
            std::to_string(rides().size()) + " rides");
}

bool HouseSpots::IsReady(const std::string& placement) {
  // Nothing here resets open_, so readiness after a spot rests on the reference testing false once
  // the view is destroyed.
  return IsPlacement(placement) && !open_ && Choose().has_value();
}

void HouseSpots::ShowVideo(const std::string& placement, std::function<void()> onStart,
                           std::function<void(ShowResult)> onFinish) {
  std::optional<HouseSpot> spot = IsReady(placement) ? Choose() : std::nullopt;
  GhostFile ride;
  if (spot) {
    try {
      ride.Read(spot->ride.path);
    } catch (const std::exception& e) {
      Log::Error("House spot ride " + spot->ride.path + ": " + e.what());
    }
  }
  // An unknown placement, a spot already open and an unreadable ride all end here: onFinish gets
  // Failed and onStart is not called.
  if (!spot || !ride.Valid()) {
    if (onFinish) onFinish(ShowResult::Failed);
    return;
  }
  // Advanced before the view is built, so a vehicle that cannot be drawn does not keep its turn.
  ++turn_;
  HouseSpotView::Setup setup;
  setup.link = spot->link;
  setup.vehicle = spot->ride.vehicle;
  setup.world = spot->ride.world;
  switch (spot->link.kind) {
    case SpotLink::Kind::Vehicle:
      setup.caption = Format(Localization::GetText("spot.vehicle"), Localization::GetText("vehicle." + spot->ride.vehicle));
      setup.action = Localization::GetText("spot.openVehicle");
      break;
    case SpotLink::Kind::World:
      setup.caption = Format(Localization::GetText("spot.world"), Localization::GetText("world." + spot->ride.world));
      setup.action = Localization::GetText("spot.openWorld");
      break;
    case SpotLink::Kind::Level: {
      // The identifier stands in as the name if no level matches.
      std::string name = spot->link.identifier;
      for (const Level& l : GameManager::settings().levels)
        if (l.identifier == spot->link.identifier) name = LevelName::GetLevelName(l);
      setup.caption = Format(Localization::GetText("spot.level"), name);
      setup.action = Localization::GetText("spot.openLevel");
      break;
    }
  }
  setup.rewarded = placement != MonetizationManager::PlacementEndOfLevelPostRoll;
  setup.duration = setup.rewarded ? kRewardedSeconds : kPostRollSeconds;
  setup.skipAfter = setup.rewarded ? kSkipAfter : kCloseAfter;
  setup.onFinish = std::move(onFinish);

  // Built inactive, so nothing of the vehicle copy wakes; kept across scene loads.
  GameObject* root = GameObject::Create("House Spot");
  root->SetActive(false);
  GameObject::DontDestroyOnLoad(root);
  auto* view = root->AddComponent<HouseSpotView>();
  // Begin() takes setup by move and does not call onFinish when it fails, so a copy is kept to
  // report that case.
  std::function<void(ShowResult)> finish = setup.onFinish;
  if (!view->Begin(std::move(setup), std::move(ride))) {
    Object::DestroyImmediate(root);
    if (finish) finish(ShowResult::Failed);
    return;
  }
  open_ = view;
  // Activated only after Begin() has stripped the vehicle copy; onStart follows once open_ is set.
  root->SetActive(true);
  if (onStart) onStart();
}

}  // namespace cragway
