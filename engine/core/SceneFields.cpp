// Reading and writing component fields: the read/write contexts, the field
// visitors (JSON reader and writer, field copy), ApplyFields and Dump.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/SceneIO.h"
#include "engine/core/SceneIOInternal.h"
#include "engine/core/Transform.h"

namespace engine {

// ---- contexts ----

void ReadContext::fail(const std::string& what) const {
  // Does not return: it throws a LoadError reading file: object 'path', field 'name': what, with
  // the field part left out while field is empty. Callers below rely on this and go on without a
  // return.
  std::string msg = file + ": object '" + objectPath + "'";
  if (!field.empty()) msg += ", field '" + field + "'";
  throw LoadError(msg + ": " + what);
}

void ReadContext::deferRef(std::string path, std::function<bool(Object*)> assign) {
  // Path and field are captured now, since both will have moved on when the reference is resolved.
  // The text lacks its outer quotes, which the message built from it has to supply.
  pending.push_back({std::move(path), std::move(assign), objectPath + "', field '" + field});
}

// A Transform is tested before Component so that it is written as its object's path, without a
// type suffix. Null or an object of another kind gives an empty string.
std::string WriteContext::pathOf(const Object* target) const {
  if (auto* g = dynamic_cast<const GameObject*>(target)) return g->path();
  if (auto* t = dynamic_cast<const Transform*>(target)) return t->gameObject().path();
  if (auto* c = dynamic_cast<const Component*>(target)) return c->gameObject().path() + ":" + c->type().name();
  return {};
}

namespace detail {
float ReadBoundedFloat(const Json& j, ReadContext& c) {
  // Integers are taken as they are written: a 64-bit one need not convert to a double exactly.
  const double d = j.is_number_unsigned() ? static_cast<double>(j.get<uint64_t>())
                   : j.is_number_integer() ? static_cast<double>(j.get<int64_t>())
                                           : j.get<double>();
  // The check precedes the narrowing to float; fail throws, so NaN, infinities and a value such as
  // 2000000 do not reach the cast.
  if (!std::isfinite(d) || std::fabs(d) > kWorldBound)
    c.fail("the number " + j.dump() + " is out of range (finite, at most 1e6 in size)");
  return static_cast<float>(d);
}

// With n = 3, allowShort accepts 2 or 3 numbers, otherwise exactly 3. A short list leaves the
// remaining elements of out as the caller set them.
void ReadFloats(float* out, size_t n, const Json& j, ReadContext& c, bool allowShort) {
  if (!j.is_array() || j.size() > n || (!allowShort && j.size() != n) || j.size() < 2)
    c.fail("expected a list of " + std::to_string(n) + " numbers");
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) c.fail("expected numbers");
    out[i] = ReadBoundedFloat(j[i], c);
  }
}
}  // namespace detail

void FieldTraits<Color>::read(Color& v, const Json& j, ReadContext& c) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') c.fail("expected #rrggbb or #rrggbbaa");
    // Reads two hex digits at the given position: 7f gives 7 * 16 + 15 = 127, then 127 / 255,
    // about 0.498.
    auto byte = [&](size_t at) {
      unsigned v2 = 0;
      for (size_t i = at; i < at + 2; ++i) {
        char ch = s[i];
        v2 *= 16;
        if (ch >= '0' && ch <= '9') v2 += static_cast<unsigned>(ch - '0');
        else if (ch >= 'a' && ch <= 'f') v2 += static_cast<unsigned>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F') v2 += static_cast<unsigned>(ch - 'A' + 10);
        else c.fail("bad hex colour");
      }
      return static_cast<float>(v2) / 255.0f;
    };
    v = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
    return;
  }
  if (!j.is_array() || j.size() < 3 || j.size() > 4) c.fail("expected [r, g, b] or [r, g, b, a]");
  // The preset 1 makes a three-number colour opaque. Unlike the hex form, the numbers may lie
  // outside 0 to 1.
  float f[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) c.fail("expected numbers");
    f[i] = detail::ReadBoundedFloat(j[i], c);
  }
  v = {f[0], f[1], f[2], f[3]};
}

// ---- visitors ----

namespace {

bool IsEntryKey(const std::string& key) { return key == "type" || key == "enabled"; }

// The names a component type lists, in the order its Reflect lists them,
// recorded at the type's first read. Reading then marks the listed fields
// the JSON map names (one look-up per key) instead of looking each listed
// name up in the map. The record is only a guide: each visit checks its
// name against it, and a Reflect that lists other names than recorded
// (one that depends on the object's state) is read by name from there on,
// exactly as without the record.
struct FieldTable {
  // The pointers are kept, not the characters, and the keys of byName view the same characters, so
  // names passed to visit must live as long as the process, as string literals do.
  std::vector<const char*> names;
  std::unordered_map<std::string_view, std::vector<uint32_t>> byName;  // name -> positions
};

class NameRecorder final : public Fields {
 public:
  explicit NameRecorder(FieldTable& t) : t_(t) {}
  void visit(const char* name, void*, const FieldCodec&) override {
    t_.byName[name].push_back(static_cast<uint32_t>(t_.names.size()));
    t_.names.push_back(name);
  }

 private:
  FieldTable& t_;
};

// The lock is held while Reflect records the names, so a Reflect must not lead back here. A
// finished table is not changed again, which lets callers read it after the lock is released.
const FieldTable& TableOf(Component& c) {
  static std::mutex mutex;
  static std::unordered_map<const ComponentType*, std::unique_ptr<FieldTable>> tables;
  std::lock_guard lock(mutex);
  auto& slot = tables[&c.type()];
  if (!slot) {
    auto t = std::make_unique<FieldTable>();
    NameRecorder rec(*t);
    c.Reflect(rec);
    slot = std::move(t);
  }
  return *slot;
}

// Reads the fields a component lists from a JSON map, and counts the
// distinct keys of the map that named one of them ("type" and "enabled"
// aside), so that a key naming no field is found without listing all names.
class JsonReader final : public Fields {
 public:
  struct Want {
    const Json* value;
    bool entryKey;
  };
  // wants needs one cleared entry per recorded name; only those the map names are filled in. The
  // entries point into obj, which must stay unchanged while the reader is in use.
  JsonReader(const Json& obj, ReadContext& ctx, const FieldTable& table, Want* wants)
      : obj_(obj), ctx_(ctx), table_(table), wants_(wants) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      auto at = table.byName.find(std::string_view(it.key()));
      if (at == table.byName.end()) continue;
      bool entry = IsEntryKey(it.key());
      for (uint32_t i : at->second) wants_[i] = {&*it, entry};
    }
  }
  void visit(const char* name, void* value, const FieldCodec& codec) override {
    const size_t i = index_++;
    const Json* hit;
    bool entry;
    // The pointer comparison spares strcmp when both are the same literal. If a, b, c were
    // recorded and Reflect now lists a, c, the second visit finds b in its place, so c and all
    // later names are looked up in the map.
    if (!byName_ && i < table_.names.size() &&
        (table_.names[i] == name || std::strcmp(table_.names[i], name) == 0)) {
      hit = wants_[i].value;
      // A key missing from the map leaves the field at its present value.
      if (!hit) return;
      entry = wants_[i].entryKey;
    } else {
      byName_ = true;
      auto it = obj_.find(name);
      if (it == obj_.end()) return;
      hit = &*it;
      entry = IsEntryKey(it.key());
    }
    if (!entry) countHit(hit);
    std::string saved;
    // A codec may read nested fields through the same context; the outer name is put back
    // afterwards so that later errors name the right field.
    if (!ctx_.field.empty()) saved = std::move(ctx_.field);
    ctx_.field.assign(name);  // keeps its buffer from field to field
    codec.read(value, *hit, ctx_);
    if (saved.empty()) ctx_.field.clear();
    else ctx_.field = std::move(saved);
  }
  size_t distinctHits() const { return hitCount_; }

 private:
  // Tells keys apart by the address of their value, so two visits to one key count once. The first
  // 16 go into the array and later ones into the vector; with 20 hits the search covers 16 and 4.
  void countHit(const Json* hit) {
    const size_t inlineCount = std::min(hitCount_, std::size(inlineHits_));
    if (std::find(inlineHits_, inlineHits_ + inlineCount, hit) != inlineHits_ + inlineCount) return;
    if (std::find(moreHits_.begin(), moreHits_.end(), hit) != moreHits_.end()) return;
    if (hitCount_ < std::size(inlineHits_)) inlineHits_[hitCount_] = hit;
    else moreHits_.push_back(hit);
    ++hitCount_;
  }

  const Json& obj_;
  ReadContext& ctx_;
  const FieldTable& table_;
  Want* wants_;
  size_t index_ = 0;
  bool byName_ = false;
  const Json* inlineHits_[16];
  size_t hitCount_ = 0;
  std::vector<const Json*> moreHits_;
};

// Collects the names a component lists (only to name an unknown key in the error).
class NameLister final : public Fields {
 public:
  void visit(const char* name, void*, const FieldCodec&) override { names.insert(name); }
  std::set<std::string> names;
};

class JsonWriter final : public Fields {
 public:
  JsonWriter(Json& out, WriteContext& ctx) : out_(out), ctx_(ctx) {}
  void visit(const char* name, void* value, const FieldCodec& codec) override {
    out_[name] = codec.write(value, ctx_);
  }

 private:
  Json& out_;
  WriteContext& ctx_;
};

struct FieldSlot {
  void* value;
  const FieldCodec* codec;
};

class Collector final : public Fields {
 public:
  explicit Collector(std::vector<FieldSlot>& out) : out_(out) {}
  void visit(const char*, void* value, const FieldCodec& codec) override { out_.push_back({value, &codec}); }

 private:
  std::vector<FieldSlot>& out_;
};

class Copier final : public Fields {
 public:
  Copier(const std::vector<FieldSlot>& src, CloneContext& ctx) : src_(src), ctx_(ctx) {}
  void visit(const char*, void* value, const FieldCodec& codec) override {
    // Fields pair up by position. Comparing codecs keeps a value from being copied as another type
    // when the two Reflect calls list differently; the index moves on even when a field is
    // skipped.
    if (index_ < src_.size() && src_[index_].codec == &codec) codec.copy(value, src_[index_].value, ctx_);
    ++index_;
  }

 private:
  const std::vector<FieldSlot>& src_;
  CloneContext& ctx_;
  size_t index_ = 0;
};

}  // namespace

void SceneIO::ApplyFields(Component& c, const Json& fields, ReadContext& ctx) {
  if (!fields.is_object()) ctx.fail("component '" + c.type().name() + "' must be a map of fields");
  const FieldTable& table = TableOf(c);
  JsonReader::Want local[48];
  std::vector<JsonReader::Want> heap;
  JsonReader::Want* wants = local;
  if (table.names.size() > std::size(local)) {
    heap.resize(table.names.size());
    wants = heap.data();
  }
  // local starts uninitialised and the reader fills in only names found in the map, so every used
  // entry has to be cleared first.
  std::fill_n(wants, table.names.size(), JsonReader::Want{nullptr, false});
  JsonReader reader(fields, ctx, table, wants);
  c.Reflect(reader);
  size_t keys = 0;
  for (auto it = fields.begin(); it != fields.end(); ++it) keys += IsEntryKey(it.key()) ? 0 : 1;
  // Given type, speed and sped where only speed is a field, keys is 2 and the hits are 1, so the
  // slower pass runs and finds sped. The known fields have already been written by then.
  if (reader.distinctHits() != keys) {
    NameLister lister;
    c.Reflect(lister);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (IsEntryKey(it.key()) || lister.names.count(it.key())) continue;
      ctx.field = it.key();
      ctx.fail("component '" + c.type().name() + "' has no field '" + it.key() + "'");
    }
  }
  ctx.field.clear();
}

namespace detail {
void CopyFields(std::vector<std::pair<Component*, Component*>>& pairs, CloneContext& ctx) {
  // Kept per thread to reuse its memory between calls, so neither Reflect nor a codec's copy may
  // call CopyFields again.
  static thread_local std::vector<FieldSlot> slots;
  for (auto& [src, dst] : pairs) {
    slots.clear();
    Collector collect(slots);
    src->Reflect(collect);
    Copier copy(slots, ctx);
    dst->Reflect(copy);
  }
}
}  // namespace detail

// ---- dumping ----

namespace {
Json DumpObject(const GameObject& g, WriteContext& ctx) {
  Json o = Json::object();
  o["name"] = g.name();
  if (g.tag() != "Untagged") o["tag"] = g.tag();
  if (g.layer() != 0) o["layer"] = g.layer();
  if (!g.activeSelf()) o["active"] = false;
  Transform& t = g.transform();
  Vec3 p = t.localPosition(), r = t.localEulerAngles(), s = t.localScale();
  o["position"] = Json::array({p.x, p.y, p.z});
  o["rotation"] = Json::array({r.x, r.y, r.z});
  o["scale"] = Json::array({s.x, s.y, s.z});
  Json comps = Json::array();
  // Slot 0 is the Transform, already written as position, rotation and scale.
  for (size_t i = 1; i < g.componentCount(); ++i) {
    Component& c = g.componentAt(i);
    if (SceneIOAccess::IsDestroyed(c)) continue;
    Json cj = Json::object();
    cj["type"] = c.type().name();
    if (!c.enabled()) cj["enabled"] = false;
    JsonWriter w(cj, ctx);
    c.Reflect(w);
    comps.push_back(std::move(cj));
  }
  if (!comps.empty()) o["components"] = std::move(comps);
  if (g.childCount()) {
    Json ch = Json::array();
    for (size_t i = 0; i < g.childCount(); ++i) ch.push_back(DumpObject(g.child(i), ctx));
    o["children"] = std::move(ch);
  }
  return o;
}
}  // namespace

Json SceneIO::Dump(const GameObject& root) {
  WriteContext ctx;
  ctx.root = &root;
  return DumpObject(root, ctx);
}

}  // namespace engine
