#pragma once

// The standard .NET shapes that stored records are built from — System.Guid,
// List<T>, Dictionary<TKey,TValue> with its KeyValuePair array — exactly as
// the .NET BinaryFormatter writes them, for building documents (Builder) and
// for taking them apart with strict shape checks (View).

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/nrbf/Document.h"
#include "engine/nrbf/Guid.h"

namespace engine::nrbf {

// The core library; system classes carry no library record, but generic
// type arguments name it in full.
inline constexpr std::string_view kCoreLibrary =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

// A type as a generic argument: its full name, its library, and how a member
// of that type is declared.
struct TypeRef {
  std::string name;
  std::string library;  // full library name (kCoreLibrary for system types)
  MemberType member;

  static TypeRef String();
  static TypeRef Primitive(PrimitiveType type);       // System.Int32 ...
  static TypeRef PrimitiveArray(PrimitiveType type);  // System.Int32[] ...
  static TypeRef UserClass(std::string name, std::string library);
  static TypeRef Guid();
  static TypeRef ListOf(const TypeRef& element);
  static TypeRef DictionaryOf(const TypeRef& key, const TypeRef& value);

  // "Name, Library" as it appears between the brackets of a generic name.
  std::string Qualified() const;
};

// Builds a document; caches class metadata so that repeated classes are
// written once and referred to by id.
class Builder {
 public:
  // `expectedObjects` sizes the document up front (a hint, not a limit).
  explicit Builder(size_t expectedObjects = 0) { doc_.Reserve(expectedObjects); }

  Document& document() { return doc_; }
  Document Take() { return std::move(doc_); }

  Value String(std::string text);
  Value String(const std::optional<std::string>& text);  // null when absent
  Value Guid(const nrbf::Guid& guid);                     // inline value type
  Value Array(PrimitiveType type, std::vector<Value> items);
  Value Int32Array(std::span<const int32_t> items);
  Value Int64Array(std::span<const int64_t> items);
  Value SingleArray(std::span<const float> items);
  Value StringList(std::span<const std::string> items);
  // A Dictionary<key, value> with its entries in enumeration order.
  Value Dictionary(const TypeRef& key, const TypeRef& value, std::vector<std::pair<Value, Value>> entries);

  // Metadata of a class, made once per `key` by `make`.
  template <typename Make>
  std::shared_ptr<const ClassInfo> Info(const std::string& key, Make&& make) {
    auto it = infos_.find(key);
    if (it != infos_.end()) return it->second;
    auto info = std::make_shared<const ClassInfo>(make());
    infos_.emplace(key, info);
    return info;
  }
  Value Class(std::shared_ptr<const ClassInfo> info, std::vector<Value> members, bool valueType = false);
  void SetRoot(const Value& root);

 private:
  Value Comparer(const TypeRef& key);

  Document doc_;
  std::map<std::string, std::shared_ptr<const ClassInfo>, std::less<>> infos_;
  std::map<std::string, Ref, std::less<>> comparers_;
};

// Read access with shape checks: each accessor throws SerializationError
// when the value is not of the expected kind.
class View {
 public:
  explicit View(const Document& doc) : doc_(doc) {}

  const Document& document() const { return doc_; }
  // The root object, which must be a class named `name`.
  const ClassObject& Root(std::string_view name) const;
  // A non-null reference to a class named `name`.
  const ClassObject& Class(const Value& value, std::string_view name) const;

  bool Bool(const Value& value) const;
  int32_t Int32(const Value& value) const;
  int64_t Int64(const Value& value) const;
  float Single(const Value& value) const;
  std::string String(const Value& value) const;  // non-null
  std::optional<std::string> OptString(const Value& value) const;
  nrbf::Guid Guid(const Value& value) const;

  // Null arrays and lists read as nothing.
  std::optional<std::vector<int32_t>> Int32Array(const Value& value) const;
  std::optional<std::vector<int64_t>> Int64Array(const Value& value) const;
  std::optional<std::vector<float>> SingleArray(const Value& value) const;
  // List<string>; null elements are refused.
  std::optional<std::vector<std::string>> StringList(const Value& value) const;
  // Dictionary<,>: its key/value pairs in stored order.
  std::optional<std::vector<std::pair<Value, Value>>> Dictionary(const Value& value) const;

 private:
  const PrimitiveArray* Primitives(const Value& value, PrimitiveType type) const;

  const Document& doc_;
};

}  // namespace engine::nrbf
