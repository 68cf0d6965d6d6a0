/*
 * Holds the object graph of a stream as a list of objects in the order added, with an index from
 * id to list position. Lookups by id end in IndexOf, which tries the dense table and then the hash
 * map, and Insert files each id in exactly one of the two. Class members are found by name through
 * their metadata. A separate helper checks text for strict UTF-8.
 */
#include "engine/nrbf/Document.h"

#include <algorithm>

#include "engine/nrbf/Format.h"
#include "engine/nrbf/SerializationError.h"

namespace engine::nrbf {

int ClassInfo::Find(std::string_view member) const {
  for (size_t i = 0; i < memberNames.size(); ++i) {
    if (memberNames[i] == member) return static_cast<int>(i);
  }
  return -1;
}

const Value& ClassObject::Member(std::string_view name) const {
  // Missing metadata counts as a missing member, and the bounds check below also catches an object
  // with fewer values than names.
  int index = info ? info->Find(name) : -1;
  if (index < 0 || static_cast<size_t>(index) >= members.size()) {
    throw SerializationError("class " + (info ? info->name : std::string("?")) + " has no member " +
                             std::string(name));
  }
  return members[static_cast<size_t>(index)];
}

// Starts with Null in every slot and overwrites the stored ones: length 5 with elements at 1 and 3
// leaves 0, 2 and 4 Null.
std::vector<Value> ReferenceArray::Dense() const {
  std::vector<Value> out(static_cast<size_t>(length), Null{});
  for (const auto& [index, value] : elements) out[static_cast<size_t>(index)] = value;
  return out;
}

// Insert may already have taken ids ahead of the counter, so those are skipped first.
Ref Document::Add(Object object) {
  while (Contains(nextId_)) ++nextId_;
  int32_t id = nextId_++;
  Insert(id, std::move(object));
  return Ref{id};
}

bool Document::Insert(int32_t id, Object object) {
  if (Contains(id)) return false;
  auto position = static_cast<uint32_t>(entries_.size());
  // The limit grows with the object count, so one huge id cannot blow up the table. In an empty
  // document ids 1 to 63 go to the table and 64 to the map.
  if (id > 0 && static_cast<size_t>(id) < 2 * entries_.size() + 64) {
    if (static_cast<size_t>(id) >= dense_.size()) dense_.resize(std::max<size_t>(static_cast<size_t>(id) + 1, dense_.size() * 2), 0);
    dense_[static_cast<size_t>(id)] = position + 1;
  } else {
    sparse_.emplace(id, position);
  }
  entries_.emplace_back(id, std::move(object));
  return true;
}

int64_t Document::IndexOf(int32_t id) const {
  if (id > 0 && static_cast<size_t>(id) < dense_.size() && dense_[static_cast<size_t>(id)] != 0) {
    return dense_[static_cast<size_t>(id)] - 1;
  }
  auto it = sparse_.find(id);
  return it == sparse_.end() ? int64_t{-1} : static_cast<int64_t>(it->second);
}

// The pointer leads into entries_, so a later Add or Insert may invalidate it.
const Object* Document::Find(int32_t id) const {
  int64_t index = IndexOf(id);
  return index < 0 ? nullptr : &entries_[static_cast<size_t>(index)].second;
}

const Object& Document::Get(int32_t id) const {
  const Object* object = Find(id);
  if (!object) throw SerializationError("no object with id " + std::to_string(id));
  return *object;
}

const Object* Document::Resolve(const Value& value) const {
  if (std::holds_alternative<Null>(value)) return nullptr;
  if (const Ref* ref = std::get_if<Ref>(&value)) return &Get(ref->id);
  throw SerializationError("expected an object reference, found a primitive value");
}

namespace detail {

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    uint32_t cp;
    // C0 and C1 are left out because they could only start overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range: E0 80 80 decodes to 0,
    // below 0x800, and F4 90 80 80 to 0x110000.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    p += extra + 1;
  }
  return true;
}

}  // namespace detail
}  // namespace engine::nrbf
