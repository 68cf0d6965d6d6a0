/*
 * Gives LayerMask the names of six layer constants, Vehicle through Ghost; Default and UI are not
 * set here.
 */
#include "engine/physics2d/PhysicsLayers.h"

#include "engine/core/Layers.h"

namespace engine::PhysicsLayers {

void RegisterNames() {
  LayerMask::SetLayerName(Vehicle, "kart");
  LayerMask::SetLayerName(Driver, "Driver");
  LayerMask::SetLayerName(Terrain, "Terrain");
  LayerMask::SetLayerName(InteractiveGameObject, "InteractiveGameObject");
  LayerMask::SetLayerName(HovercraftCushion, "HovercraftCushion");
  LayerMask::SetLayerName(Ghost, "Ghost");
}

}  // namespace engine::PhysicsLayers
