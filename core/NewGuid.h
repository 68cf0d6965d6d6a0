#pragma once

#include "core/PlayerData.h"

namespace cragway {

// A new random (version 4) GUID from the system's random source.
Guid NewGuid();

}  // namespace cragway
