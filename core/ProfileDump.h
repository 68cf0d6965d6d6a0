#pragma once

// Support view of the stored state: the profile file and the settings
// store as JSON. Reads only; never creates or changes a file.

#include <string>

#include <nlohmann/json.hpp>

#include "core/PlayerData.h"

namespace cragway {

nlohmann::ordered_json PlayerDataToJson(const PlayerData& data);

// { "profileFile": path, "profile": {...} | null, "settingsFile": path, "settings": {...} }
// for the current persistent data directory.
std::string DumpStoredProfile();

}  // namespace cragway
