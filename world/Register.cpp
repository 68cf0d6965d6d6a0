/*
 * One call makes the component types of the world known to the engine, after the modules they
 * build on have registered theirs. The types follow in three groups: ground and liquids,
 * obstacles, and scenery. Calling it again does nothing, so any code that needs these types can
 * call it first without asking whether another caller already has.
 */
#include "world/Register.h"

#include "engine/core/Component.h"
#include "engine/audio/Register.h"
#include "engine/core/Register.h"
#include "engine/physics2d/Register.h"
#include "engine/render/Register.h"
#include "engine/anim/Register.h"
#include "level/Register.h"
#include "world/DockScript.h"
#include "world/LiquidScript.h"
#include "world/OilPump.h"
#include "world/OilScript.h"
#include "world/TerrainScript.h"
#include "world/WaterPoint.h"
#include "world/WaterScript.h"
#include "world/WaterSplashFX.h"
#include "world/AlpineSkiingFlag.h"
#include "world/BridgeScript.h"
#include "world/CollapsingPlatform.h"
#include "world/CowScript.h"
#include "world/CrushableBgObject.h"
#include "world/ExplodeOnTouch.h"
#include "world/IceScript.h"
#include "world/PumpkinSmash.h"
#include "world/AlphaEffect.h"
#include "world/AnimateWhenVisible.h"
#include "world/BillboardScript.h"
#include "world/DestroyScript.h"
#include "world/LeafScript.h"
#include "world/LevelFade.h"
#include "world/ParallaxBackground.h"
#include "world/PropQuad.h"
#include "world/RotatorScript.h"
#include "world/SleepingDynamicObject.h"
#include "world/SleepingObject.h"
#include "world/SwapChildUVs.h"

namespace cragway {

void RegisterWorld() {
  static bool registered = false;
  if (registered) return;
  // Set before the calls below, so that a call that led back here would return at once instead of
  // registering twice.
  registered = true;
  // The engine's own modules come first, then the level's, then the types of this folder.
  engine::RegisterCore();
  engine::RegisterPhysics2D();
  engine::RegisterRender();
  engine::RegisterAudio();
  engine::RegisterAnim();
  RegisterLevel();  // pools play their splash through the level manager

  engine::ComponentType::Register(DockScript::StaticType());
  // TerrainPiece holds the shape values, point check and mesh set-up that TerrainScript uses; both
  // come from one header.
  engine::ComponentType::Register(TerrainPiece::StaticType());
  engine::ComponentType::Register(TerrainScript::StaticType());
  // The base of the pools, registered beside them; OilScript's Reflect calls its Reflect first.
  engine::ComponentType::Register(LiquidScript::StaticType());
  engine::ComponentType::Register(WaterScript::StaticType());
  engine::ComponentType::Register(OilScript::StaticType());
  engine::ComponentType::Register(WaterPoint::StaticType());
  engine::ComponentType::Register(WaterSplashFX::StaticType());
  engine::ComponentType::Register(OilPump::StaticType());
  // Obstacles that react to the vehicle.
  engine::ComponentType::Register(BridgeScript::StaticType());
  engine::ComponentType::Register(CollapsingPlatform::StaticType());
  engine::ComponentType::Register(IceScript::StaticType());
  engine::ComponentType::Register(AlpineSkiingFlag::StaticType());
  // Its collision handler looks at speed and visibility, not at the layer, so a hard enough knock
  // from any body smashes it.
  engine::ComponentType::Register(PumpkinSmash::StaticType());
  engine::ComponentType::Register(CowScript::StaticType());
  engine::ComponentType::Register(ExplodeOnTouch::StaticType());
  engine::ComponentType::Register(CrushableBgObject::StaticType());
  // Scenery.
  engine::ComponentType::Register(ParallaxBackground::StaticType());
  engine::ComponentType::Register(LeafScript::StaticType());
  engine::ComponentType::Register(RotatorScript::StaticType());
  engine::ComponentType::Register(SleepingObject::StaticType());
  // SleepingObject adds this one itself at Start, to every object in its tree that has a renderer.
  engine::ComponentType::Register(SleepingChild::StaticType());
  engine::ComponentType::Register(SleepingDynamicObject::StaticType());
  // Works on the second texture set that PropQuad, next in the list, writes into its mesh.
  engine::ComponentType::Register(SwapChildUVs::StaticType());
  engine::ComponentType::Register(PropQuad::StaticType());
  engine::ComponentType::Register(AnimateWhenVisible::StaticType());
  engine::ComponentType::Register(BillboardScript::StaticType());
  engine::ComponentType::Register(DestroyScript::StaticType());
  engine::ComponentType::Register(DestroyScriptAfterTime::StaticType());
  engine::ComponentType::Register(AlphaEffect::StaticType());
  engine::ComponentType::Register(LevelFade::StaticType());
}

}  // namespace cragway
