// Field reflection: each component lists its authored fields once, in
//   void Reflect(Fields& f) override { Base::Reflect(f); f.field("speed", speed); ... }
// and that one list drives loading from scene/template JSON, cloning and
// debug dumps. Fields must be data members (cloning keeps pointers to them).
//
// Field types are described by FieldTraits<T>; specialise it for new value
// types (other engine modules do so for their asset handles).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Component;
class Transform;

using Json = nlohmann::json;

// A data file could not be turned into objects; the message names the file,
// the object and the field.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Context of reading one file.
class ReadContext {
 public:
  std::string file;        // for messages
  std::string objectPath;  // object being read
  std::string field;       // field being read
  [[noreturn]] void fail(const std::string& what) const;
  // Reference fields are resolved once every object of the file exists.
  // `assign` returns false when the object it is offered has the wrong type.
  void deferRef(std::string path, std::function<bool(Object*)> assign);

  struct PendingRef {
    std::string path;
    std::function<bool(Object*)> assign;
    std::string where;  // file / object / field for messages
  };
  std::vector<PendingRef> pending;
};

namespace detail {
// The number `j` as an integer of type T, failing when T cannot hold it.
template <class T>
T ReadInteger(const Json& j, ReadContext& c) {
  using L = std::numeric_limits<T>;
  const auto tooLarge = [&c] { c.fail("the number does not fit the field"); };
  if (j.is_number_unsigned()) {
    const uint64_t u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(L::max())) tooLarge();
    return static_cast<T>(u);
  }
  if (j.is_number_integer()) {
    const int64_t s = j.get<int64_t>();
    if (s < 0 ? (!L::is_signed || s < static_cast<int64_t>(L::min())) : static_cast<uint64_t>(s) > static_cast<uint64_t>(L::max()))
      tooLarge();
    return static_cast<T>(s);
  }
  // A float is truncated, as a cast would, once it is known to fit (NaN never does).
  const double d = j.get<double>();
  if (!(d > static_cast<double>(L::min()) - 1.0 && d < static_cast<double>(L::max()) + 1.0)) tooLarge();
  return static_cast<T>(d);
}
}  // namespace detail

// Context of writing (dumping) objects: references become paths relative to `root`.
class WriteContext {
 public:
  const GameObject* root = nullptr;
  std::string pathOf(const Object* target) const;
};

// Context of cloning: maps originals inside the copied tree to their copies.
class CloneContext {
 public:
  std::unordered_map<const Object*, Object*> map;
  Object* remap(Object* original) const {
    auto it = map.find(original);
    return it == map.end() ? original : it->second;
  }
};

template <class T, class Enable = void>
struct FieldTraits;  // read(T&, const Json&, ReadContext&), write(const T&, WriteContext&) -> Json, copy(T&, const T&, CloneContext&)

struct FieldCodec {
  void (*read)(void* value, const Json& json, ReadContext& ctx);
  Json (*write)(const void* value, WriteContext& ctx);
  void (*copy)(void* dst, const void* src, CloneContext& ctx);
};

template <class T>
const FieldCodec& CodecOf() {
  static const FieldCodec codec{
      [](void* v, const Json& j, ReadContext& c) { FieldTraits<T>::read(*static_cast<T*>(v), j, c); },
      [](const void* v, WriteContext& c) -> Json { return FieldTraits<T>::write(*static_cast<const T*>(v), c); },
      [](void* d, const void* s, CloneContext& c) {
        FieldTraits<T>::copy(*static_cast<T*>(d), *static_cast<const T*>(s), c);
      }};
  return codec;
}

class Fields {
 public:
  virtual ~Fields() = default;
  template <class T>
  Fields& field(const char* name, T& value) {
    visit(name, &value, CodecOf<T>());
    return *this;
  }
  virtual void visit(const char* name, void* value, const FieldCodec& codec) = 0;
};

// ---- traits for common types ----

template <class T>
struct PlainCopy {
  static void copy(T& d, const T& s, CloneContext&) { d = s; }
};

// Limits on what a scene or template may hold. A number of a field must be
// finite and at most kWorldBound in size (positions, sizes and every other
// number that can reach the physics world); a list field has at most
// kMaxListLength entries.
inline constexpr double kWorldBound = 1e6;
inline constexpr size_t kMaxListLength = 100000;

namespace detail {
// The number `j` (which is a number) as a float within the world bound.
float ReadBoundedFloat(const Json& j, ReadContext& c);
}  // namespace detail

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> : PlainCopy<T> {
  static void read(T& v, const Json& j, ReadContext& c) {
    if (!j.is_number()) c.fail("expected a number");
    if constexpr (std::is_floating_point_v<T>) v = static_cast<T>(detail::ReadBoundedFloat(j, c));
    else v = detail::ReadInteger<T>(j, c);
  }
  static Json write(const T& v, WriteContext&) { return v; }
};

template <>
struct FieldTraits<bool> : PlainCopy<bool> {
  static void read(bool& v, const Json& j, ReadContext& c) {
    if (j.is_boolean()) v = j.get<bool>();
    else if (j.is_number_integer()) v = j.get<int64_t>() != 0;
    else c.fail("expected true or false");
  }
  static Json write(const bool& v, WriteContext&) { return v; }
};

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_enum_v<T>>> : PlainCopy<T> {
  static void read(T& v, const Json& j, ReadContext& c) {
    if (!j.is_number_integer()) c.fail("expected an integer");
    v = static_cast<T>(detail::ReadInteger<std::underlying_type_t<T>>(j, c));
  }
  static Json write(const T& v, WriteContext&) { return static_cast<std::underlying_type_t<T>>(v); }
};

template <>
struct FieldTraits<std::string> : PlainCopy<std::string> {
  static void read(std::string& v, const Json& j, ReadContext& c) {
    if (j.is_null()) { v.clear(); return; }
    if (!j.is_string()) c.fail("expected a text");
    v = j.get<std::string>();
  }
  static Json write(const std::string& v, WriteContext&) { return v; }
};

namespace detail {
void ReadFloats(float* out, size_t n, const Json& j, ReadContext& c, bool allowShort);
}

template <>
struct FieldTraits<Vec2> : PlainCopy<Vec2> {
  static void read(Vec2& v, const Json& j, ReadContext& c) { detail::ReadFloats(&v.x, 2, j, c, false); }
  static Json write(const Vec2& v, WriteContext&) { return Json::array({v.x, v.y}); }
};
template <>
struct FieldTraits<Vec3> : PlainCopy<Vec3> {
  static void read(Vec3& v, const Json& j, ReadContext& c) {
    v.z = 0;
    detail::ReadFloats(&v.x, 3, j, c, true);
  }
  static Json write(const Vec3& v, WriteContext&) { return Json::array({v.x, v.y, v.z}); }
};
template <>
struct FieldTraits<Vec4> : PlainCopy<Vec4> {
  static void read(Vec4& v, const Json& j, ReadContext& c) { detail::ReadFloats(&v.x, 4, j, c, false); }
  static Json write(const Vec4& v, WriteContext&) { return Json::array({v.x, v.y, v.z, v.w}); }
};
template <>
struct FieldTraits<Color> : PlainCopy<Color> {
  // [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
  static void read(Color& v, const Json& j, ReadContext& c);
  static Json write(const Color& v, WriteContext&) { return Json::array({v.r, v.g, v.b, v.a}); }
};

template <class T>
struct FieldTraits<std::vector<T>> {
  static void read(std::vector<T>& v, const Json& j, ReadContext& c) {
    if (!j.is_array()) c.fail("expected a list");
    if (j.size() > kMaxListLength)
      c.fail("a list of " + std::to_string(j.size()) + " entries; at most " + std::to_string(kMaxListLength) +
             " are allowed");
    v.clear();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) FieldTraits<T>::read(v[i], j[i], c);
  }
  static Json write(const std::vector<T>& v, WriteContext& c) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(FieldTraits<T>::write(e, c));
    return a;
  }
  static void copy(std::vector<T>& d, const std::vector<T>& s, CloneContext& c) {
    d.resize(s.size());
    for (size_t i = 0; i < s.size(); ++i) FieldTraits<T>::copy(d[i], s[i], c);
  }
};

template <class T>
struct FieldTraits<std::optional<T>> {
  static void read(std::optional<T>& v, const Json& j, ReadContext& c) {
    if (j.is_null()) { v.reset(); return; }
    T t{};
    FieldTraits<T>::read(t, j, c);
    v = std::move(t);
  }
  static Json write(const std::optional<T>& v, WriteContext& c) {
    return v ? FieldTraits<T>::write(*v, c) : Json(nullptr);
  }
  static void copy(std::optional<T>& d, const std::optional<T>& s, CloneContext& c) {
    if (!s) { d.reset(); return; }
    if (!d) d.emplace();
    FieldTraits<T>::copy(*d, *s, c);
  }
};

// References to objects of the same file: a path from the file's top level,
// "Car/axel_front" for an object (or its Transform), "Car/axel_front:HingeJoint2D"
// for its first component of that type (or a derived one).
namespace detail {
Object* ResolveRefTarget(Object* found, const std::type_info& wanted);
}

template <class T>
struct FieldTraits<Ref<T>> {
  static void read(Ref<T>& v, const Json& j, ReadContext& c) {
    v.reset();
    if (j.is_null()) return;
    if (!j.is_string()) c.fail("expected a reference path");
    Ref<T>* slot = &v;
    c.deferRef(j.get<std::string>(), [slot](Object* o) {
      T* t = dynamic_cast<T*>(o);
      slot->reset(t);
      return t != nullptr;
    });
  }
  static Json write(const Ref<T>& v, WriteContext& c) {
    T* t = v.get();
    if (!t) return nullptr;
    Object* o;
    if constexpr (std::is_base_of_v<Object, T>) o = t;
    else o = dynamic_cast<Object*>(t);
    return c.pathOf(o);
  }
  static void copy(Ref<T>& d, const Ref<T>& s, CloneContext& c) {
    T* t = s.get();
    if (!t) { d.reset(); return; }
    Object* o;
    if constexpr (std::is_base_of_v<Object, T>) o = t;
    else o = dynamic_cast<Object*>(t);
    d.reset(dynamic_cast<T*>(c.remap(o)));
  }
};

// Raw JSON kept as it is (for data a component interprets itself).
template <>
struct FieldTraits<Json> : PlainCopy<Json> {
  static void read(Json& v, const Json& j, ReadContext&) { v = j; }
  static Json write(const Json& v, WriteContext&) { return v; }
};

}  // namespace engine
