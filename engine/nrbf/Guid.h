#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::nrbf {

// A 128-bit GUID. `bytes` are in the order of the 36-character text form
// ("00112233-4455-..." → 0x00, 0x11, ...); the stored System.Guid form splits
// them into the little-endian fields _a, _b, _c and the bytes _d.._k.
struct Guid {
  std::array<uint8_t, 16> bytes{};

  bool IsEmpty() const;
  // Lower-case hexadecimal in groups 8-4-4-4-12.
  std::string ToString() const;
  // Accepts the 36-character form in either case; nothing else.
  static std::optional<Guid> Parse(std::string_view text);

  friend bool operator==(const Guid&, const Guid&) = default;
};

}  // namespace engine::nrbf
