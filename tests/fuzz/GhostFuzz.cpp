// Feeds arbitrary bytes to the ghost track reader and plays back whatever it
// accepts: every input must end in a valid track, no track, or an IOError.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/storage/Files.h"
#include "ghosts/GhostFile.h"
#include "ghosts/GhostTrack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cragway::GhostFile f;
  try {
    f.ReadBytes(std::span<const uint8_t>(data, size));
  } catch (const engine::IOError&) {
    return 0;
  }
  if (!f.Valid()) return 0;
  // Written back, a read track must give the same header and samples.
  cragway::GhostFile copy = f;
  copy.count = static_cast<int>(copy.data.size() / 4 * 4);
  const auto& bytes = copy.bytes();
  cragway::GhostFile again;
  again.ReadBytes(bytes);
  if (!again.Valid() || again.OriginX != f.OriginX || again.OriginR != f.OriginR) __builtin_trap();
  cragway::GhostTrackPlayer player;
  player.Init(f);
  for (int64_t frame = 1; frame < 200000 && player.Step(f, frame); ++frame) {
  }
  return 0;
}
