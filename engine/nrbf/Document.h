#pragma once

// The object graph of one binary serialization stream ([MS-NRBF]): what the
// reader produces and the writer consumes. It is deliberately generic — class
// and member names are plain data — so that the record mappings of the game
// stay outside this library.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace engine::nrbf {

enum class PrimitiveType : uint8_t {
  Boolean = 1,
  Byte = 2,
  Char = 3,
  Decimal = 5,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
};

// How a member (or array element) is typed in the stream.
enum class BinaryType : uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

struct MemberType {
  BinaryType kind = BinaryType::Object;
  PrimitiveType primitive = PrimitiveType::Int32;  // Primitive, PrimitiveArray
  std::string className;                           // SystemClass, Class
  std::string library;                             // Class: its library's name

  static MemberType Of(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
  static MemberType PrimitiveArrayOf(PrimitiveType p) { return {BinaryType::PrimitiveArray, p, {}, {}}; }
  static MemberType String() { return {BinaryType::String, PrimitiveType::Int32, {}, {}}; }
  static MemberType StringArray() { return {BinaryType::StringArray, PrimitiveType::Int32, {}, {}}; }
  static MemberType System(std::string name) { return {BinaryType::SystemClass, PrimitiveType::Int32, std::move(name), {}}; }
  static MemberType UserClass(std::string name, std::string library) {
    return {BinaryType::Class, PrimitiveType::Int32, std::move(name), std::move(library)};
  }
};

// Class metadata, shared by every object of the class in one stream.
struct ClassInfo {
  std::string name;
  std::string library;  // empty for system classes (the core library)
  std::vector<std::string> memberNames;
  std::vector<MemberType> memberTypes;

  // Index of a member, or -1.
  int Find(std::string_view member) const;
};

struct Null {
  friend bool operator==(Null, Null) = default;
};
// A reference to an object of the document by id.
struct Ref {
  int32_t id = 0;
  friend bool operator==(Ref, Ref) = default;
};
struct Decimal {
  std::string text;
  friend bool operator==(const Decimal&, const Decimal&) = default;
};
struct TimeSpan {
  int64_t ticks = 0;
  friend bool operator==(TimeSpan, TimeSpan) = default;
};
struct DateTime {
  uint64_t raw = 0;  // ticks and kind bits, as stored
  friend bool operator==(DateTime, DateTime) = default;
};

// A member or element value: null, a primitive, or a reference to an object.
using Value = std::variant<Null, bool, uint8_t, int8_t, char32_t, int16_t, uint16_t, int32_t, uint32_t,
                           int64_t, uint64_t, float, double, Decimal, TimeSpan, DateTime, Ref>;

struct ClassObject {
  std::shared_ptr<const ClassInfo> info;
  std::vector<Value> members;  // one per info->memberNames
  // Value-type objects (structs such as System.Guid) are written inline at
  // the place that refers to them, so each may be referred to only once.
  bool valueType = false;

  // The member's value; throws SerializationError when the class has none.
  const Value& Member(std::string_view name) const;
};

struct StringObject {
  std::string text;  // UTF-8
};

struct PrimitiveArray {
  PrimitiveType type = PrimitiveType::Int32;
  std::vector<Value> items;
};

// A one-dimensional array of strings, objects or class instances. Null
// elements are not stored (a run of nulls costs a few bytes in a stream, so
// materialising them would let a tiny input claim a huge allocation).
struct ReferenceArray {
  MemberType elementType;  // String, Object, SystemClass or Class
  int32_t length = 0;
  std::vector<std::pair<int32_t, Value>> elements;  // non-null, by ascending index

  // Dense copy with Null in the gaps (for arrays the caller has bounded).
  std::vector<Value> Dense() const;
};

using Object = std::variant<ClassObject, StringObject, PrimitiveArray, ReferenceArray>;

class Document {
 public:
  int32_t root = 0;

  // Adds an object under the next free positive id and returns a reference to it.
  Ref Add(Object object);
  // Adds an object under a given id; false (and nothing added) when taken.
  bool Insert(int32_t id, Object object);

  bool Contains(int32_t id) const { return IndexOf(id) >= 0; }
  // The object with an id, or nullptr.
  const Object* Find(int32_t id) const;
  // The object a reference names; throws SerializationError when missing.
  const Object& Get(int32_t id) const;
  // Null → nullptr; a reference → its object; any primitive → SerializationError.
  const Object* Resolve(const Value& value) const;

  // Every object with its id, in the order added; a position here is the
  // object's index.
  const std::vector<std::pair<int32_t, Object>>& entries() const { return entries_; }
  // Position of an object in entries(), or -1.
  int64_t IndexOf(int32_t id) const;
  void Reserve(size_t count) { entries_.reserve(count); }

 private:
  std::vector<std::pair<int32_t, Object>> entries_;
  // Ids are nearly always small positive numbers handed out in order, so
  // they index a table directly (position + 1, 0 = absent); others go to a
  // hash map. The table stays within a constant factor of the object count.
  std::vector<uint32_t> dense_;
  std::unordered_map<int32_t, uint32_t> sparse_;
  int32_t nextId_ = 1;
};

}  // namespace engine::nrbf
