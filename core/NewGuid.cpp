#include "core/NewGuid.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace cragway {

Guid NewGuid() {
  // Straight from the operating system's random source (a seeded generator
  // would repeat itself in forked processes). getrandom is one system call;
  // std::random_device is kept only as the fallback, as it can cost tens of
  // microseconds per use on machines whose hardware random instruction is slow.
  Guid g;
  size_t filled = 0;
  while (filled < g.bytes.size()) {
    ssize_t n = getrandom(g.bytes.data() + filled, g.bytes.size() - filled, 0);
    if (n > 0) filled += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  if (filled < g.bytes.size()) {
    std::random_device rd;
    for (size_t i = 0; i < g.bytes.size(); i += 4) {
      uint32_t r = rd();
      for (size_t k = 0; k < 4; ++k) g.bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
  }
  g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0F) | 0x40);  // version 4
  g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return g;
}

}  // namespace cragway
