// Our files against the .NET BinaryFormatter (Mono), both ways: Cragway.exe
// must load what we write with every field equal, and we must load what it
// writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "core/PlayerDataFormat.h"
#include "ghosts/GhostMetadataFormat.h"
#include "online/RemoteConfigurationFormat.h"
#include "tests/interop/Fixtures.h"
#include "tests/support/SkipOrFail.h"

namespace cragway::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> WriteRecord(const Record& record) {
  return std::visit(
      [](const auto& r) -> std::vector<uint8_t> {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, PlayerData>) return PlayerDataFormat::Write(r);
        if constexpr (std::is_same_v<T, GhostMetadata>) return GhostMetadataFormat::Write(r);
        if constexpr (std::is_same_v<T, RemoteConfiguration>) return RemoteConfigurationFormat::Write(r);
      },
      record);
}

// Reads a stream as the same kind of record as `like`.
Record ReadRecord(const Record& like, std::span<const uint8_t> bytes) {
  switch (like.index()) {
    case 0: return PlayerDataFormat::Read(bytes);
    case 1: return GhostMetadataFormat::Read(bytes);
    default: return RemoteConfigurationFormat::Read(bytes);
  }
}

// The state a record has after a store/load cycle (the ghost colour loses
// its alpha).
Record AsLoaded(Record record) {
  if (auto* g = std::get_if<GhostMetadata>(&record)) {
    g->OnSerializing();
    g->OnDeserialized();
  }
  return record;
}

class Interop : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(CRAGWAY_MONO).empty() || !fs::exists(CRAGWAY_INTEROP_EXE)) SKIP_OR_FAIL() << "mono is not installed";
    dir_ = fs::temp_directory_path() / ("cragway-interop-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  int RunDotNet(const std::string& mode, const fs::path& file) {
    std::string command = std::string("'") + CRAGWAY_MONO + "' '" + CRAGWAY_INTEROP_EXE + "' " + mode + " " +
                          GetParam() + " '" + file.string() + "'";
    return std::system(command.c_str());
  }

  fs::path dir_;
};

TEST_P(Interop, DotNetReadsOurFileWithEveryFieldEqual) {
  fs::path file = dir_ / "ours.bin";
  std::vector<uint8_t> bytes = WriteRecord(MakeCase(GetParam()));
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(RunDotNet("check", file), 0);
}

TEST_P(Interop, WeReadDotNetFileWithEveryFieldEqual) {
  fs::path file = dir_ / "theirs.bin";
  ASSERT_EQ(RunDotNet("write", file), 0);
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Record expected = AsLoaded(MakeCase(GetParam()));
  Record actual = ReadRecord(expected, bytes);
  EXPECT_TRUE(actual == expected);
  // And what we write from it is again what .NET reads.
  EXPECT_EQ(WriteRecord(actual), WriteRecord(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Interop, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace cragway::test
