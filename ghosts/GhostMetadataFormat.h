#pragma once

// Ghost metadata files (".meta"): one .NET binary serialization stream whose
// root is a class record "GhostMetadata".

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ghosts/GhostMetadata.h"

namespace cragway::GhostMetadataFormat {

// Stored files depend on this name (and on the library name of
// PlayerDataFormat.h): never change it.
inline constexpr std::string_view kClassName = "GhostMetadata";

// Runs the storing hook on a copy, then writes it.
std::vector<uint8_t> Write(const GhostMetadata& metadata);
// Reads and runs the loading hook. Throws engine::nrbf::SerializationError.
GhostMetadata Read(std::span<const uint8_t> stream);

}  // namespace cragway::GhostMetadataFormat
