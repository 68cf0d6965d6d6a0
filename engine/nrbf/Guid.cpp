/*
 * Converts a GUID between its 16 bytes and the dashed text form; both directions walk the same 36
 * positions, so Parse reads back whatever ToString writes.
 */
#include "engine/nrbf/Guid.h"

namespace engine::nrbf {
namespace {

constexpr bool IsDash(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool Guid::IsEmpty() const {
  for (uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

std::string Guid::ToString() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  size_t byte = 0;
  for (size_t i = 0; i < 36; ++i) {
    if (IsDash(i)) {
      out.push_back('-');
      continue;
    }
    // `byte` counts hex digits, not bytes: digits 0 and 1 both come from bytes[0], high half
    // first.
    uint8_t b = bytes[byte / 2];
    out.push_back(kHex[(byte % 2 == 0) ? (b >> 4) : (b & 0xF)]);
    ++byte;
  }
  return out;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Guid g;
  size_t nibble = 0;
  for (size_t i = 0; i < 36; ++i) {
    if (IsDash(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    int v = HexValue(text[i]);
    if (v < 0) return std::nullopt;
    uint8_t& b = g.bytes[nibble / 2];
    // The high digit overwrites the byte and the low one is or-ed in: "a7" gives 0xA0, then 0xA7.
    b = static_cast<uint8_t>(nibble % 2 == 0 ? (v << 4) : (b | v));
    ++nibble;
  }
  return g;
}

}  // namespace engine::nrbf
