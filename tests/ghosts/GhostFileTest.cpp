// Ghost track format, grid arithmetic and the world-to-grid conversion.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/storage/Files.h"
#include "ghosts/GhostFile.h"
#include "ghosts/GhostHelper.h"
#include "ghosts/GhostPosition.h"
#include "tests/support/TestEnvironment.h"

using namespace cragway;

namespace {

// Keeps the low eight bits of each value, so character literals and numbers can be mixed in one
// list when a test spells out a whole file.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(GhostFile, EmptyRecordingIsHeaderOnly) {
  GhostFile g;
  g.Vehicle = "jeep";
  g.OriginX = 1;
  g.OriginY = -2;
  g.OriginR = 359;
  const auto& b = g.bytes();
  // Magic, version 2, a length byte of 4 and the name, then the three origin values as 32-bit
  // little-endian integers: -2 becomes FE FF FF FF, and 359 = 0x167 becomes 67 01 00 00.
  EXPECT_EQ(b, Bytes({'G', 'H', 'O', 2, 4, 'j', 'e', 'e', 'p', 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x67, 1, 0, 0}));
  GhostFile back;
  back.ReadBytes(b);
  EXPECT_TRUE(back.Valid());
  EXPECT_EQ(back.Vehicle, "jeep");
  EXPECT_EQ(back.OriginY, -2);
  EXPECT_EQ(back.OriginR, 359);
  // Nothing follows the header, so the first read already reports the end of the track. The file
  // is still valid: validity does not depend on having samples.
  EXPECT_FALSE(back.Get().has_value());
}

TEST(GhostFile, OneSampleLayout) {
  GhostFile g;
  g.Vehicle = "jeep";
  g.Add(4, 10, -3, 0);
  const auto& b = g.bytes();
  ASSERT_EQ(b.size(), 4u + 5u + 12u + 4u);  // magic+version, L = 1 + 4, origin, one sample
  // A sample is four bytes in the order of Add's arguments. They are signed, so -3 is stored as
  // 0xFD and has to come back as -3, not 253.
  EXPECT_EQ(std::vector<uint8_t>(b.end() - 4, b.end()), Bytes({0x04, 0x0A, 0xFD, 0x00}));
  GhostFile back;
  back.ReadBytes(b);
  auto s = back.Get();
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)[0], 4);
  EXPECT_EQ((*s)[2], -3);
  EXPECT_FALSE(back.Get());
}

TEST(GhostFile, LongIdentifierUsesSevenBitGroups) {
  GhostFile g;
  g.Vehicle = std::string(200, 'v');
  const auto& b = g.bytes();
  EXPECT_EQ(b[4], 0xC8);  // 200 = 0b1_1001000: low group with the continuation bit
  // The rest of the length, 200 >> 7 = 1, has no continuation bit and so ends it. Together: 0x48 +
  // 1 * 128 = 72 + 128 = 200.
  EXPECT_EQ(b[5], 0x01);
  GhostFile back;
  back.ReadBytes(b);
  EXPECT_EQ(back.Vehicle, g.Vehicle);
}

TEST(GhostFile, FullRecordingDropsFurtherSamplesButRebuildsTheUploadForm) {
  GhostFile g;
  g.Vehicle = "v";
  for (int i = 0; i < 30000; ++i) g.Add(1, 1, 0, 0);
  // Taken as a copy, because the refused Add below clears the cached bytes and a reference would
  // no longer show the earlier state.
  std::vector<uint8_t> before = g.bytes();
  const uint8_t* cached = g.bytes().data();
  g.Add(9, 9, 9, 9);  // the 30,001st
  // count is in bytes, four to a sample, so 30,000 samples bring it to the capacity of 120,000 and
  // the further one leaves it there.
  EXPECT_EQ(g.count, GhostFile::capacity);
  const auto& after = g.bytes();
  EXPECT_NE(after.data(), cached) << "the cache was cleared";
  EXPECT_EQ(after, before);
  // Magic and version, then the length byte and "v", then the origin, then 30,000 samples of four
  // bytes.
  EXPECT_EQ(after.size(), 4u + 2u + 12u + 120000u);
}

// throws and valid are separate because there are three outcomes: a good file, one quietly left
// invalid, and one that raises an IOError.
struct ReadCase {
  const char* name;
  std::vector<uint8_t> file;
  bool throws;
  bool valid;
};

class GhostRead : public ::testing::TestWithParam<ReadCase> {};

// Input without the magic and version 2 is refused without an exception. Once those four bytes
// match, a header that ends too early throws.
TEST_P(GhostRead, ShortForeignAndCutFiles) {
  const ReadCase& c = GetParam();
  GhostFile g;
  if (c.throws) {
    EXPECT_THROW(g.ReadBytes(c.file), engine::IOError);
  } else {
    EXPECT_NO_THROW(g.ReadBytes(c.file));
  }
  // Checked after a throw as well: a read that fails halfway through the header must not leave an
  // object that calls itself valid.
  EXPECT_EQ(g.Valid(), c.valid);
}

// NoVehicle stops where the length should begin, and EndlessLength has six bytes that all carry
// the continuation bit, so its length never ends. HeaderOnly is the smallest accepted shape here,
// 4 + 2 + 12 = 18 bytes. The lambda turns the name field into the test name, so names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GhostRead,
    ::testing::Values(ReadCase{"Empty", {}, false, false}, ReadCase{"MagicOnly", Bytes({'G', 'H', 'O'}), false, false},
                      ReadCase{"Version1", Bytes({'G', 'H', 'O', 1, 1, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, false},
                      ReadCase{"Version3", Bytes({'G', 'H', 'O', 3, 1, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, false},
                      ReadCase{"Foreign", Bytes({'P', 'N', 'G', 2, 1, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, false},
                      ReadCase{"NoVehicle", Bytes({'G', 'H', 'O', 2}), true, false},
                      ReadCase{"CutInVehicle", Bytes({'G', 'H', 'O', 2, 5, 'a', 'b'}), true, false},
                      ReadCase{"CutInOrigin", Bytes({'G', 'H', 'O', 2, 1, 'a', 0, 0, 0, 0, 0}), true, false},
                      ReadCase{"EndlessLength", Bytes({'G', 'H', 'O', 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), true, false},
                      ReadCase{"HeaderOnly", Bytes({'G', 'H', 'O', 2, 1, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GhostFile, PartialTrailingSampleEndsPlayback) {
  // After the 18 header bytes come six more: one whole sample (1, 2, 3, 4) and two bytes of a
  // second, which must count as the end of the track and not as a sample.
  auto f = Bytes({'G', 'H', 'O', 2, 1, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6});
  GhostFile g;
  g.ReadBytes(f);
  EXPECT_TRUE(g.Get());
  EXPECT_FALSE(g.Get());
}

TEST(GhostFile, SaveAndReadFromDisk) {
  std::string path = engine::files::Join(engine::Application::temporaryCachePath(), "t.ghost");
  GhostFile g;
  g.Vehicle = "jeep";
  g.Add(1, 2, 3, 4);
  g.Save(path);
  GhostFile back(path);
  EXPECT_TRUE(back);
  EXPECT_EQ(back.Vehicle, "jeep");
  auto s = back.Get();
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)[3], 4);
  // Opening a path that does not exist does not throw; it gives an object that tests false.
  GhostFile missing(path + ".none");
  EXPECT_FALSE(missing);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. The Clang query sits
// in its own nested #if because a preprocessor without __has_feature could not parse it in a
// combined condition.
#define CRAGWAY_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CRAGWAY_TEST_ASAN 1
#endif
#endif

// The process's address space now, in bytes (0 when unknown).
[[maybe_unused]] uint64_t AddressSpaceBytes() {
  // This file exists on Linux only. Elsewhere the stream fails to open, the loop does not run and
  // the result is 0. The VmSize line is given in kB, hence the factor of 1024.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  return 0;
}

// The largest valid file is read; one byte more is refused by its size
// before anything is read: with the address space capped far below a huge
// file's size, reading it still ends in the ghost's own error, not in an
// allocation failure.
TEST(GhostFile, ReadsAreCappedAtTheLargestValidFile) {
  const std::string path = engine::Application::temporaryCachePath() + "/huge.ghost";
  GhostFile full;
  full.Vehicle = std::string(GhostFile::maxVehicleLength, 'v');
  // The capacity is in bytes and a sample takes four, so a quarter as many calls fill the track.
  // With the longest vehicle name as well, the file reaches its largest legal size.
  for (int i = 0; i < GhostFile::capacity / 4; ++i) full.Add(1, 2, 3, 4);
  full.Save(path);
  // Ties the size limit to what Save really writes. Were the constant larger or smaller, the
  // one-byte-more check below would not test the exact boundary.
  ASSERT_EQ(std::filesystem::file_size(path), GhostFile::maxFileSize);
  EXPECT_TRUE(GhostFile(path).Valid());
  std::filesystem::resize_file(path, GhostFile::maxFileSize + 1);
  EXPECT_THROW(GhostFile{path}, engine::IOError);

#if defined(CRAGWAY_TEST_ASAN)
  GTEST_SKIP() << "the address-space cap does not fit the sanitizer's shadow memory";
#else
  std::filesystem::resize_file(path, uint64_t{2} << 30);  // sparse: 2 GiB
  // In a child process: 0 for the ghost's error, 1 for any other failure.
  auto readCapped = [&] {
    // Measured first, because the limit covers the whole process: it allows 256 MiB (256 << 20)
    // beyond what is already mapped. A 2 GiB read cannot fit, so loading the file before checking
    // its size would end in exit code 1.
    const uint64_t now = AddressSpaceBytes();
    const rlimit cap{now + (uint64_t{256} << 20), now + (uint64_t{256} << 20)};
    // Code 3 means the cap could not be set up, so the test fails instead of passing without a
    // limit. Code 2 below means the huge file was accepted. _Exit ends the child at once, without
    // running exit handlers.
    if (now == 0 || setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
    try {
      GhostFile g(path);
      std::_Exit(2);
    } catch (const engine::IOError&) {
      std::_Exit(0);
    } catch (...) {
      std::_Exit(1);
    }
  };
  // EXPECT_EXIT runs the call in a child process, so the lowered limit does not stay in force for
  // the tests that follow.
  EXPECT_EXIT(readCapped(), ::testing::ExitedWithCode(0), "");
  std::filesystem::remove(path);
#endif
}

TEST(GhostPosition, RotationArithmeticTakesTheShortWay) {
  // Sums and differences are brought back by a full turn when they leave the range: 10 - 350 =
  // -340 becomes 20, and 350 + 20 = 370 becomes 10. A sum keeps its sign, so -350 + -20 = -370
  // becomes -10 and not 350.
  struct Case {
    int64_t a, b, sum, diff;
  } cases[] = {{10, 350, 0, -340 + 360}, {350, 10, 0, 340 - 360}, {350, 20, 10, -30}, {-350, -20, -10, 30}};
  for (const auto& c : cases) {
    GhostPosition a{0, 0, c.a}, b{0, 0, c.b};
    EXPECT_EQ((a - b).r, c.diff) << c.a << " - " << c.b;
    EXPECT_EQ((a + b).r, c.sum) << c.a << " + " << c.b;
  }
  GhostPosition p{1234, -50, 90};
  // Grid positions are hundredths of a world unit, while rotation is in whole degrees and is not
  // scaled.
  EXPECT_FLOAT_EQ(p.position().x, 12.34f);
  EXPECT_FLOAT_EQ(p.position().y, -0.5f);
  EXPECT_FLOAT_EQ(p.rotation(), 90.0f);
}

class GhostGrid : public cragway::test::WorldTest {};

TEST_F(GhostGrid, WorldToGridTruncatesTowardZero) {
  auto* go = engine::GameObject::Create("chassis");
  go->transform().setPosition({-0.019f, 12.345f, 0});
  go->transform().setEulerAngles({0, 0, 359.7f});
  GhostPosition g = GhostHelper::GetGhostPosition(go->transform());
  // -0.019 is -1.9 on the grid. Truncation gives -1 where rounding down would give -2. Likewise
  // 1234.5 becomes 1234 and 359.7 becomes 359.
  EXPECT_EQ(g.x, -1);
  EXPECT_EQ(g.y, 1234);
  EXPECT_EQ(g.r, 359);
}

// The recorder's z angle is taken without the full Euler conversion; it must
// be the Euler z to the bit, or stored ghosts would change.
TEST(GhostZAngle, IsTheEulerZToTheBit) {
  // Covers z from about -360 to 360 degrees in half-degree steps with a small uneven offset, once
  // as a pure z turn and once with x and y tilt mixed in.
  std::vector<engine::Quat> rotations;
  for (int i = -720; i <= 720; ++i) {
    const float z = static_cast<float>(i) * 0.5f + 0.013f * static_cast<float>(i % 7);
    rotations.push_back(engine::Quat::Euler(0, 0, z));
    rotations.push_back(engine::Quat::Euler(3.5f * static_cast<float>(i % 11), -7.25f * static_cast<float>(i % 5), z));
  }
  for (float x : {90.0f, -90.0f, 89.9999f}) rotations.push_back(engine::Quat::Euler(x, 20, 45));  // gimbal lock
  rotations.push_back({0, 0, 0.7f, 0.7f});  // not of unit length
  rotations.push_back({0, 0, -1, 0});       // half a turn
  for (const engine::Quat& q : rotations) {
    const float expected = q.eulerAngles().z, got = GhostHelper::ZDegrees(q);
    // Compares the bits, since == would accept 0 and -0 as equal and would reject two identical
    // NaNs.
    EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0)
        << q.x << " " << q.y << " " << q.z << " " << q.w << ": " << expected << " vs " << got;
  }
}

}  // namespace
