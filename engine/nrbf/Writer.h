#pragma once

#include <cstdint>
#include <vector>

#include "engine/nrbf/Document.h"

namespace engine::nrbf {

// Serialises the objects reachable from `document.root` as one stream, the
// way the .NET BinaryFormatter lays it out: the root first, then every
// referenced object in breadth-first order; strings inline at their first
// use and by reference afterwards; value-type objects inline; class metadata
// written once per ClassInfo and reused by id; null runs in arrays
// compressed. Throws SerializationError for a document it cannot represent
// (a missing object, a primitive that does not match its member type, a
// value-type object referred to twice, invalid UTF-8).
std::vector<uint8_t> Write(const Document& document);

}  // namespace engine::nrbf
