#pragma once

// Strict reading of one JSON object of a catalog file: every failure is an
// engine::LoadError that names the file and the field, and keys the reader
// does not know are errors too (a misspelt key must not pass silently).

#include <cstdint>
#include <set>
#include <string>

#include "engine/core/Reflection.h"

namespace cragway {

class CatalogReader {
 public:
  // `where` is the object's place in the file ("levels[3]"), empty for the top.
  CatalogReader(const engine::Json& object, std::string file, std::string where);

  std::string Text(const char* key);  // required
  std::string Text(const char* key, const std::string& fallback);
  bool Bool(const char* key, bool fallback);
  int32_t Int(const char* key, int32_t fallback);
  // A required array.
  const engine::Json& Array(const char* key);
  bool Has(const char* key) const;
  // The key is present and null (marks it read).
  bool IsNull(const char* key);
  // Fails for keys that were not read.
  void Finish();

  std::string Field(const std::string& key) const { return where_.empty() ? key : where_ + "." + key; }
  [[noreturn]] void Fail(const std::string& field, const std::string& what) const;

 private:
  const engine::Json* Get(const char* key);

  const engine::Json& object_;
  std::string file_;
  std::string where_;
  std::set<std::string> read_;
};

}  // namespace cragway
