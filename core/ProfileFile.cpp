#include "core/ProfileFile.h"

#include "core/PlayerDataFormat.h"
#include "core/Utility.h"
#include "engine/nrbf/SerializationError.h"
#include "engine/storage/Files.h"

namespace cragway::ProfileFile {

std::optional<PlayerData> Read(const std::string& path) {
  if (!engine::files::Exists(path)) return std::nullopt;
  std::vector<uint8_t> bytes = Utility::IO([&] { return engine::files::ReadAll(path); });
  if (bytes.empty()) return std::nullopt;
  try {
    return PlayerDataFormat::Read(bytes);
  } catch (const engine::nrbf::SerializationError&) {
    return std::nullopt;
  }
}

void Write(const std::string& path, const PlayerData& data) {
  std::vector<uint8_t> bytes = PlayerDataFormat::Write(data);
  Utility::IO([&] { engine::files::WriteAtomic(path, bytes); });
}

}  // namespace cragway::ProfileFile
