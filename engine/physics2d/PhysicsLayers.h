// The game's physics layers. Their names are registered with LayerMask when
// the program starts, so data files and code can name them.
#pragma once

#include <cstdint>

namespace engine::PhysicsLayers {

inline constexpr int Default = 0;
inline constexpr int UI = 5;
inline constexpr int Vehicle = 8;  // named "kart"
inline constexpr int Driver = 9;   // the driver's body parts
inline constexpr int Terrain = 10;
inline constexpr int InteractiveGameObject = 11;
inline constexpr int HovercraftCushion = 12;
inline constexpr int Ghost = 13;

// Registers the names again (after LayerMask::ResetNames).
void RegisterNames();

}  // namespace engine::PhysicsLayers
