/*
 * Makes the level's component types known to the engine, together with the modules they are used
 * with. One call to RegisterLevel first runs the registration functions of the engine parts and
 * the sibling modules, then hands the listed level types to ComponentType::Register. A static flag
 * turns repeated calls into no-ops, so callers need not coordinate who registers first.
 */
#include "level/Register.h"

#include "ads/Register.h"
#include "core/Register.h"
#include "engine/anim/Register.h"
#include "engine/audio/Register.h"
#include "engine/core/Component.h"
#include "engine/input/Register.h"
#include "engine/physics2d/Register.h"
#include "engine/render/Register.h"
#include "engine/ui/Register.h"
#include "ghosts/Register.h"
#include "level/AspectRatioZoomFix.h"
#include "level/Autopilot.h"
#include "level/BalloonScript.h"
#include "level/BalloonSystem.h"
#include "level/CameraScript.h"
#include "level/Checkpoint.h"
#include "level/CoinGroup.h"
#include "level/CoinPlaceholder.h"
#include "level/CoinScript.h"
#include "level/CoinSpawner.h"
#include "level/CollectableScript.h"
#include "level/FuelCanScript.h"
#include "level/FuelGaugeScript.h"
#include "level/GaugeScript.h"
#include "level/HouseSpotView.h"
#include "level/KeyHintText.h"
#include "level/LevelManager.h"
#include "level/LevelSummary.h"
#include "level/PedalButton.h"
#include "level/RideReport.h"
#include "level/StarScript.h"
#include "level/StarsScript.h"
#include "level/RefuelPrompt.h"
#include "level/RideEndPanel.h"
#include "level/RideHud.h"
#include "level/RidePreview.h"
#include "level/UIScript.h"
#include "level/RideEndExtras.h"
#include "level/RidePicture.h"
#include "level/VersusPanel.h"
#include "menus/Register.h"
#include "level/SwapIvertedInstructions.h"
#include "online/Register.h"
#include "services/Register.h"
#include "vehicles/Register.h"

namespace cragway {

void RegisterLevel() {
  static bool registered = false;
  if (registered) return;
  // Set before the work starts, so a nested call from one of the modules below would return at
  // once and not recurse. The flag is a plain bool without a lock, so the first call must not run
  // on two threads at the same time.
  registered = true;
  RegisterAds();
  // The engine:: prefix is needed on these calls, as this file has no using directive for that
  // namespace.
  engine::RegisterInput();
  engine::RegisterPhysics2D();
  engine::RegisterRender();
  engine::RegisterAnim();
  engine::RegisterUi();
  engine::RegisterAudio();
  cragway::RegisterCore();
  cragway::RegisterServices();
  cragway::RegisterOnline();
  cragway::RegisterVehicles();
  cragway::RegisterGhosts();
  cragway::RegisterMenus();  // the result panel's leaderboard and cup

  // One entry per type. A further component needs its header among the includes above and its own
  // line in this list.
  engine::ComponentType::Register(AspectRatioZoomFix::StaticType());
  engine::ComponentType::Register(Autopilot::StaticType());
  engine::ComponentType::Register(BalloonScript::StaticType());
  engine::ComponentType::Register(BalloonSystem::StaticType());
  engine::ComponentType::Register(CameraScript::StaticType());
  engine::ComponentType::Register(Checkpoint::StaticType());
  engine::ComponentType::Register(CoinGroup::StaticType());
  engine::ComponentType::Register(CoinPlaceholder::StaticType());
  engine::ComponentType::Register(CoinScript::StaticType());
  engine::ComponentType::Register(CoinSpawner::StaticType());
  engine::ComponentType::Register(CollectableScript::StaticType());
  engine::ComponentType::Register(FuelCanScript::StaticType());
  engine::ComponentType::Register(FuelGaugeScript::StaticType());
  engine::ComponentType::Register(GaugeScript::StaticType());
  engine::ComponentType::Register(HouseSpotView::StaticType());
  // No include above carries this name, so the declaration arrives through another header; keep
  // that in mind when trimming includes.
  engine::ComponentType::Register(HouseSpotPicture::StaticType());
  engine::ComponentType::Register(LevelManager::StaticType());
  engine::ComponentType::Register(LevelSummary::StaticType());
  engine::ComponentType::Register(PedalButton::StaticType());
  engine::ComponentType::Register(RideReport::StaticType());
  engine::ComponentType::Register(StarScript::StaticType());
  engine::ComponentType::Register(StarsScript::StaticType());
  engine::ComponentType::Register(UIScript::StaticType());
  engine::ComponentType::Register(RideHud::StaticType());
  // RefuelPrompt finds UIScript with GetComponent on its own object. They are separate component
  // types, so each has its own entry.
  engine::ComponentType::Register(RefuelPrompt::StaticType());
  engine::ComponentType::Register(RideEndPanel::StaticType());
  engine::ComponentType::Register(RidePreview::StaticType());
  // Likewise a type of its own: it looks up RideEndPanel on the same object and does without it
  // when there is none.
  engine::ComponentType::Register(RideEndExtras::StaticType());
  engine::ComponentType::Register(VersusPanel::StaticType());
  engine::ComponentType::Register(RidePicture::StaticType());
  // Spelled as the class is declared; a rename has to change the header, its include and this line
  // together.
  engine::ComponentType::Register(SwapIvertedInstructions::StaticType());
  engine::ComponentType::Register(KeyHintText::StaticType());
}

}  // namespace cragway
