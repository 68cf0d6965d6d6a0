#pragma once

// The interop cases, the same values as Fixtures.Make in Cragway.cs.

#include <string>
#include <variant>

#include "core/PlayerData.h"
#include "ghosts/GhostMetadata.h"
#include "core/RemoteConfiguration.h"

namespace cragway::test {

using Record = std::variant<PlayerData, GhostMetadata, RemoteConfiguration>;

inline const char* const kCases[] = {"profile-new", "profile-full", "ghost-avatar",
                                     "ghost-plain", "config-coins", "config-nocoins"};

Record MakeCase(const std::string& name);

}  // namespace cragway::test
