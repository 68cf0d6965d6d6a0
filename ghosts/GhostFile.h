// The track of one ride: a compact binary file of 4-byte samples.
//
//   0     "GHO" and the version byte 2
//   4     vehicle identifier: length in 7-bit groups, then its bytes
//   4+L   OriginX, OriginY, OriginR: signed 32-bit little-endian
//   16+L  samples (frames, dx, dy, dr as signed bytes) to the end of the file
//
// These bytes are stored in the cache, uploaded to the service and
// downloaded from it, so they must not change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cragway {

class GhostFile {
 public:
  // Bytes of samples a recording holds: 30000 samples. Reading refuses
  // longer tracks too: files come from the network, and nothing we record
  // is longer, so a bigger one is damaged or not ours and is not held.
  static constexpr int capacity = 120000;
  static constexpr uint8_t version = 2;
  // Longest vehicle identifier accepted when reading (real ones are a few
  // letters); the length field could otherwise claim gigabytes.
  static constexpr size_t maxVehicleLength = 256;

  GhostFile() = default;
  // Reads the file at `path` (see Read).
  explicit GhostFile(const std::string& path) { Read(path); }

  bool Valid() const { return Vehicle.has_value(); }
  explicit operator bool() const { return Valid(); }

  // Appends a sample; silently dropped once 30000 are held.
  void Add(int8_t frames, int8_t x, int8_t y, int8_t r);
  // The next sample for playback, or nothing at the end of the track.
  std::optional<std::array<int8_t, 4>> Get();

  // Loads a file. Missing, too short, foreign or other-version files leave the
  // record unchanged (not Valid); a file cut inside the header, or with more
  // samples than a recording can hold, throws engine::IOError.
  void Read(const std::string& path);
  // As Read, from bytes in memory (a download).
  void ReadBytes(std::span<const uint8_t> file, const std::string& what = "ghost");
  // The whole file as stored and uploaded (cached until the next Add).
  const std::vector<uint8_t>& bytes();
  // Writes `bytes` to `path`, replacing any file there (atomically).
  void Save(const std::string& path);

  std::optional<std::string> Vehicle;
  int32_t OriginX = 0;
  int32_t OriginY = 0;
  int32_t OriginR = 0;
  int count = 0;
  std::vector<int8_t> data;

 private:
  std::optional<std::vector<uint8_t>> upload_;
};

}  // namespace cragway
