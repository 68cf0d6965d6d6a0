// Feeds arbitrary bytes to the reader and the three record mappings. Any
// outcome but a result or a SerializationError is a finding: a crash, a
// sanitizer report, another exception, an oversized allocation
// (-malloc_limit_mb), or a stream that reads but does not survive being
// written and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/PlayerDataFormat.h"
#include "engine/nrbf/Reader.h"
#include "engine/nrbf/SerializationError.h"
#include "engine/nrbf/Writer.h"
#include "ghosts/GhostMetadataFormat.h"
#include "online/RemoteConfigurationFormat.h"

namespace {

using engine::nrbf::SerializationError;

void RoundTrip(std::span<const uint8_t> input) {
  engine::nrbf::Document doc = engine::nrbf::Read(input);
  std::vector<uint8_t> written;
  try {
    written = engine::nrbf::Write(doc);
  } catch (const SerializationError&) {
    return;  // a graph the writer cannot lay out (e.g. a struct shared by reference)
  }
  // What we write must read back and write to the same bytes.
  if (engine::nrbf::Write(engine::nrbf::Read(written)) != written) std::abort();
}

template <typename F>
void Try(F&& f) {
  try {
    f();
  } catch (const SerializationError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  Try([&] { RoundTrip(input); });
  Try([&] {
    // Compared as written bytes: a NaN read from the input is the same NaN
    // after the round trip, though it never equals itself.
    const auto once = cragway::PlayerDataFormat::Write(cragway::PlayerDataFormat::Read(input));
    if (cragway::PlayerDataFormat::Write(cragway::PlayerDataFormat::Read(once)) != once) std::abort();
  });
  Try([&] { cragway::GhostMetadataFormat::Write(cragway::GhostMetadataFormat::Read(input)); });
  Try([&] {
    const auto once = cragway::RemoteConfigurationFormat::Write(cragway::RemoteConfigurationFormat::Read(input));
    if (cragway::RemoteConfigurationFormat::Write(cragway::RemoteConfigurationFormat::Read(once)) != once) std::abort();
  });
  return 0;
}
