// Writes the fuzzer's seed corpus into a directory: every interop case as
// the game stores it, and every hostile case of the unit tests.
#include <cstdio>
#include <fstream>
#include <string>

#include "core/PlayerDataFormat.h"
#include "ghosts/GhostMetadataFormat.h"
#include "online/RemoteConfigurationFormat.h"
#include "tests/engine/nrbf/HostileCases.h"
#include "tests/interop/Fixtures.h"

namespace {

// Binary mode keeps newline bytes unchanged on every platform. The temporary stream is flushed and
// closed at the end of the statement, and an existing file is replaced.
void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// The directory has to exist already, since opening a stream creates files but no directories.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nrbf_corpus <directory>\n");
    return 2;
  }
  std::string dir = argv[1];
  for (const char* name : cragway::test::kCases) {
    auto record = cragway::test::MakeCase(name);
    std::vector<uint8_t> bytes;
    // The record holds one of three types, each with its own writer; std::get in the last branch
    // throws if it is none of them.
    if (auto* p = std::get_if<cragway::PlayerData>(&record)) bytes = cragway::PlayerDataFormat::Write(*p);
    else if (auto* g = std::get_if<cragway::GhostMetadata>(&record)) bytes = cragway::GhostMetadataFormat::Write(*g);
    else bytes = cragway::RemoteConfigurationFormat::Write(std::get<cragway::RemoteConfiguration>(record));
    Save(dir + "/" + name + ".bin", bytes);
  }
  int n = 0;
  // Files are numbered by position, from hostile-0.bin, so reordering the cases changes which file
  // holds which.
  for (const auto& c : engine::nrbf::test::HostileCases()) Save(dir + "/hostile-" + std::to_string(n++) + ".bin", c.bytes);
  return 0;
}
