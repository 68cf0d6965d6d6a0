#pragma once

#include <stdexcept>
#include <string>

namespace engine::nrbf {

// Thrown for every stream that cannot be read or written: truncated or
// malformed input, unsupported record kinds, or a graph that does not have
// the shape the caller expects.
class SerializationError : public std::runtime_error {
 public:
  explicit SerializationError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace engine::nrbf
