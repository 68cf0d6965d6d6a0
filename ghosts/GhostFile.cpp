/*
 * Keeps the samples of one ride in a flat byte buffer and converts the whole record to and from
 * its stored form. `count` is a byte offset that serves as write position in Add and as read
 * position in Get; both move it on by 4. ReadBytes replaces the record and puts the offset back to
 * 0, ready for playback. bytes() joins the header fields with the samples that lie before the
 * offset and keeps the result, which Save then writes.
 */
#include "ghosts/GhostFile.h"

#include <cstring>

#include "engine/storage/Files.h"
#include "ghosts/BitConvertExtention.h"

namespace cragway {

void GhostFile::Add(int8_t frames, int8_t x, int8_t y, int8_t r) {
  // The buffer is allocated whole on the first sample, so a record that gets none stays small.
  if (data.empty()) data.assign(capacity, 0);
  const int at = count;  // a local: byte stores may alias the member
  // The last sample that fits goes in at 119996; at 120000 the offset stays put and the sample is
  // dropped.
  if (at >= 0 && at <= capacity - 1 && static_cast<size_t>(at) + 4 <= data.size()) {
    const int8_t sample[4] = {frames, x, y, r};
    std::memcpy(data.data() + at, sample, 4);
    count = at + 4;
  }
  if (upload_) upload_.reset();
}

std::optional<std::array<int8_t, 4>> GhostFile::Get() {
  // A trailing partial sample ends the track.
  const int at = count;
  // With 10 bytes of data, samples are read at 0 and 4; at 8 the end would be 12, so the track is
  // over.
  if (at < 0 || static_cast<size_t>(at) + 4 > data.size()) return std::nullopt;
  std::array<int8_t, 4> s;
  std::memcpy(s.data(), data.data() + at, 4);
  count = at + 4;
  return s;
}

void GhostFile::Read(const std::string& path) {
  if (!engine::files::Exists(path)) return;
  std::vector<uint8_t> file = engine::files::ReadAll(path, maxFileSize);
  ReadBytes(file, path);
}

// Everything is parsed into locals and assigned only after the last check, so a throw leaves the
// record as it was.
void GhostFile::ReadBytes(std::span<const uint8_t> f, const std::string& what) {
  if (f.size() <= 3) return;
  if (f[0] != 'G' || f[1] != 'H' || f[2] != 'O' || f[3] != version) return;
  size_t pos = 4;
  auto eof = [&]() { throw engine::IOError(what + ": unexpected end of ghost file"); };

  // Length in 7-bit groups, lowest first.
  uint64_t len = 0;
  // For example, C8 01 gives 72 + (1 << 7) = 200. At most five groups are taken (shifts 0 to 28).
  for (int shift = 0;; shift += 7) {
    if (pos >= f.size()) eof();
    if (shift > 28) throw engine::IOError(what + ": bad vehicle identifier length");
    uint8_t b = f[pos++];
    len |= static_cast<uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  // Comparing with the bytes left, rather than adding to pos, cannot wrap, because pos never
  // passes the size.
  if (len > f.size() - pos) eof();
  if (len > maxVehicleLength) throw engine::IOError(what + ": vehicle identifier too long");
  std::string vehicle;
  vehicle.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    uint8_t c = f[pos + i];
    vehicle.push_back(c < 0x80 ? static_cast<char>(c) : '?');  // read back as ASCII
  }
  pos += len;
  if (f.size() - pos < 12) eof();
  int32_t ox = BitConvertExtention::ReadInt32LE(&f[pos]);
  int32_t oy = BitConvertExtention::ReadInt32LE(&f[pos + 4]);
  int32_t orr = BitConvertExtention::ReadInt32LE(&f[pos + 8]);
  pos += 12;
  size_t samples = f.size() - pos;
  // A recording never holds more; anything longer is not a ghost of ours.
  if (samples > static_cast<size_t>(capacity)) throw engine::IOError(what + ": ghost track too long");

  Vehicle = std::move(vehicle);
  OriginX = ox;
  OriginY = oy;
  OriginR = orr;
  data.assign(f.begin() + static_cast<std::ptrdiff_t>(pos), f.end());
  count = 0;
  upload_.reset();
}

const std::vector<uint8_t>& GhostFile::bytes() {
  if (upload_) return *upload_;
  std::vector<uint8_t> out;
  const std::string v = Vehicle.value_or("");
  out.reserve(16 + v.size() + static_cast<size_t>(count));
  out.insert(out.end(), {'G', 'H', 'O', version});
  uint32_t len = static_cast<uint32_t>(v.size());
  // The body runs at least once, so an empty identifier still gets its single length byte 0.
  do {
    uint8_t b = len & 0x7F;
    len >>= 7;
    if (len) b |= 0x80;
    out.push_back(b);
  } while (len);
  out.insert(out.end(), v.begin(), v.end());
  BitConvertExtention::WriteLE(out, OriginX);
  BitConvertExtention::WriteLE(out, OriginY);
  BitConvertExtention::WriteLE(out, OriginR);
  size_t n = std::min(static_cast<size_t>(std::max(count, 0)), data.size());
  const uint8_t* samples = reinterpret_cast<const uint8_t*>(data.data());
  out.insert(out.end(), samples, samples + n);
  upload_ = std::move(out);
  return *upload_;
}

void GhostFile::Save(const std::string& path) { engine::files::WriteAtomic(path, bytes()); }

}  // namespace cragway
