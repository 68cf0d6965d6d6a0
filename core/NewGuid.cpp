#include "core/NewGuid.h"

#include <random>

namespace cragway {

Guid NewGuid() {
  // Straight from the operating system's random source: identities are made
  // rarely, and a seeded generator would repeat itself in forked processes.
  std::random_device rd;
  Guid g;
  for (size_t i = 0; i < g.bytes.size(); i += 4) {
    uint32_t r = rd();
    for (size_t k = 0; k < 4; ++k) g.bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0F) | 0x40);  // version 4
  g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return g;
}

}  // namespace cragway
