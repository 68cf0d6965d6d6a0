#pragma once

#include <cstdint>
#include <span>

#include "engine/nrbf/Document.h"

namespace engine::nrbf {

// Parses one binary serialization stream (header, records, message end) into
// a document. Bytes after the message end are ignored, as the .NET reader
// leaves them unread. Every malformed, truncated, unsupported or cyclic
// stream throws SerializationError; work and memory stay linear in the
// input's size.
Document Read(std::span<const uint8_t> stream);

}  // namespace engine::nrbf
