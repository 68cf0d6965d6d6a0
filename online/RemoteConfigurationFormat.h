#pragma once

// The remote configuration cache "remote_configuration": one .NET binary
// serialization stream whose root is a class record "RemoteConfiguration".

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/RemoteConfiguration.h"

namespace cragway::RemoteConfigurationFormat {

// Stored files depend on this name (and on the library name of
// PlayerDataFormat.h): never change it.
inline constexpr std::string_view kClassName = "RemoteConfiguration";

std::vector<uint8_t> Write(const RemoteConfiguration& configuration);
// Throws engine::nrbf::SerializationError.
RemoteConfiguration Read(std::span<const uint8_t> stream);

}  // namespace cragway::RemoteConfigurationFormat
