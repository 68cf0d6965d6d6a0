// Little-endian 32-bit integers on any host.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cragway {

class BitConvertExtention {
 public:
  // Reads four bytes at `p` as a little-endian signed 32-bit integer.
  static int32_t ReadInt32LE(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return static_cast<int32_t>(v);
  }
  // Appends `value` as four little-endian bytes.
  static void WriteLE(std::vector<uint8_t>& out, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  }
};

}  // namespace cragway
