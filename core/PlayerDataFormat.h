#pragma once

// The profile file "data": the whole PlayerData record as one .NET binary
// serialization stream whose root is a class record "PlayerData".

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/PlayerData.h"

namespace cragway {

// Library (assembly) name recorded for every class of the game in stored
// streams. Stored files depend on it and on the class names below: never
// change them.
inline constexpr std::string_view kStoredLibraryName =
    "Cragway, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

namespace PlayerDataFormat {

inline constexpr std::string_view kClassName = "PlayerData";
inline constexpr std::string_view kScoreClassName = "PlayerData+Score";

std::vector<uint8_t> Write(const PlayerData& data);
// The record as stored: absent collections stay absent (the loader applies
// the defaults). Throws engine::nrbf::SerializationError for any stream that
// is not a well-formed profile.
PlayerData Read(std::span<const uint8_t> stream);

}  // namespace PlayerDataFormat
}  // namespace cragway
