/*
 * Reads typed fields out of one JSON object and throws at the first problem. The getters record
 * each key they are asked for in read_, and Finish, called after the last field, rejects keys that
 * were never recorded. The object is held by reference, so it must outlive the reader.
 */
#include "core/CatalogReader.h"

#include <limits>

namespace cragway {

CatalogReader::CatalogReader(const engine::Json& object, std::string file, std::string where)
    : object_(object), file_(std::move(file)), where_(std::move(where)) {
  if (!object_.is_object()) Fail(where_.empty() ? "(top)" : where_, "expected an object");
}

void CatalogReader::Fail(const std::string& field, const std::string& what) const {
  throw engine::LoadError(file_ + ": " + field + ": " + what);
}

// Does not mark the key as read: one that is only tested here still fails in Finish.
bool CatalogReader::Has(const char* key) const { return object_.contains(key); }

bool CatalogReader::IsNull(const char* key) {
  const engine::Json* v = Get(key);
  return v && v->is_null();
}

const engine::Json* CatalogReader::Get(const char* key) {
  read_.insert(key);
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string CatalogReader::Text(const char* key) {
  const engine::Json* v = Get(key);
  if (!v) Fail(Field(key), "missing");
  if (!v->is_string()) Fail(Field(key), "expected a text");
  return v->get<std::string>();
}

// Only an absent key gives the fallback; one that is present but null or not a text fails.
std::string CatalogReader::Text(const char* key, const std::string& fallback) {
  if (Has(key)) return Text(key);
  read_.insert(key);
  return fallback;
}

bool CatalogReader::Bool(const char* key, bool fallback) {
  const engine::Json* v = Get(key);
  if (!v) return fallback;
  if (!v->is_boolean()) Fail(Field(key), "expected true or false");
  return v->get<bool>();
}

int32_t CatalogReader::Int(const char* key, int32_t fallback) {
  const engine::Json* v = Get(key);
  if (!v) return fallback;
  if (!v->is_number_integer()) Fail(Field(key), "expected a whole number");
  // Read as 64 bits first so that 3000000000 is refused instead of wrapping to a negative number.
  int64_t i = v->get<int64_t>();
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
    Fail(Field(key), "out of range");
  return static_cast<int32_t>(i);
}

const engine::Json& CatalogReader::Array(const char* key) {
  const engine::Json* v = Get(key);
  if (!v) Fail(Field(key), "missing");
  if (!v->is_array()) Fail(Field(key), "expected a list");
  return *v;
}

void CatalogReader::Finish() {
  for (auto it = object_.begin(); it != object_.end(); ++it)
    if (!read_.count(it.key())) Fail(Field(it.key()), "unknown key");
}

}  // namespace cragway
