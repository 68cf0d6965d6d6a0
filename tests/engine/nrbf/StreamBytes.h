#pragma once

// Small builder of raw stream bytes for hand-made test streams.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace engine::nrbf::test {

struct Bytes {
  std::vector<uint8_t> data;

  Bytes& u8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& i32(int32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& raw(std::string_view s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  // Length-prefixed string (lengths below 128 only).
  Bytes& str(std::string_view s) { return u8(static_cast<uint8_t>(s.size())).raw(s); }
  // Stream header with the given root id.
  Bytes& header(int32_t root = 1) { return u8(0).i32(root).i32(-1).i32(1).i32(0); }
  // SystemClassWithMembersAndTypes record head: id, name, members all of
  // binary type Object; the member values follow.
  Bytes& objectClass(int32_t id, std::string_view name, int members) {
    u8(4).i32(id).str(name).i32(members);
    for (int i = 0; i < members; ++i) str(std::string(1, static_cast<char>('a' + i)));
    for (int i = 0; i < members; ++i) u8(2);
    return *this;
  }
  Bytes& end() { return u8(11); }
  Bytes operator+(const Bytes& other) const {
    Bytes out = *this;
    out.data.insert(out.data.end(), other.data.begin(), other.data.end());
    return out;
  }
};

}  // namespace engine::nrbf::test
