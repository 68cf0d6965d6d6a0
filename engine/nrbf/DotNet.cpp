/*
 * Converts between plain C++ values and the .NET object shapes in a Document. Builder works from
 * the inside out: strings, arrays and pairs are added first, and the references returned become
 * members of the object that encloses them. Class metadata is cached by a text key, so objects of
 * one shape share it. View goes the other way, resolving each reference and checking the kind,
 * class name or element type before handing out data. Both sides must agree on member names and
 * order, and on how generic type names begin.
 */
#include "engine/nrbf/DotNet.h"

#include "engine/nrbf/SerializationError.h"

namespace engine::nrbf {
namespace {

constexpr std::string_view kListPrefix = "System.Collections.Generic.List`1[";
constexpr std::string_view kDictionaryPrefix = "System.Collections.Generic.Dictionary`2[";
constexpr std::string_view kPairPrefix = "System.Collections.Generic.KeyValuePair`2[";
// The order matters: Builder pairs these names with types and values by position, and View takes
// the eight byte members from index 3 on.
constexpr const char* kGuidMembers[] = {"_a", "_b", "_c", "_d", "_e", "_f", "_g", "_h", "_i", "_j", "_k"};

std::string_view PrimitiveName(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Boolean: return "System.Boolean";
    case PrimitiveType::Byte: return "System.Byte";
    case PrimitiveType::Char: return "System.Char";
    case PrimitiveType::Decimal: return "System.Decimal";
    case PrimitiveType::Double: return "System.Double";
    case PrimitiveType::Int16: return "System.Int16";
    case PrimitiveType::Int32: return "System.Int32";
    case PrimitiveType::Int64: return "System.Int64";
    case PrimitiveType::SByte: return "System.SByte";
    case PrimitiveType::Single: return "System.Single";
    case PrimitiveType::TimeSpan: return "System.TimeSpan";
    case PrimitiveType::DateTime: return "System.DateTime";
    case PrimitiveType::UInt16: return "System.UInt16";
    case PrimitiveType::UInt32: return "System.UInt32";
    case PrimitiveType::UInt64: return "System.UInt64";
  }
  // Reached only when the value matches no enumerator, which a cast from a raw number can produce.
  return "System.Object";
}

// The bucket count a dictionary reports: a prime no smaller than its size.
int32_t HashSize(size_t count) {
  if (count == 0) return 0;
  auto n = static_cast<int32_t>(count < 3 ? 3 : count);
  for (;; ++n) {
    bool prime = n % 2 != 0;
    for (int32_t d = 3; prime && d * d <= n; d += 2) prime = n % d != 0;
    if (prime) return n;
  }
}

// substr stops at the end of the text, so a name shorter than the prefix just compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

TypeRef TypeRef::String() { return {"System.String", std::string(kCoreLibrary), MemberType::String()}; }

TypeRef TypeRef::Primitive(PrimitiveType type) {
  return {std::string(PrimitiveName(type)), std::string(kCoreLibrary), MemberType::Of(type)};
}

TypeRef TypeRef::PrimitiveArray(PrimitiveType type) {
  return {std::string(PrimitiveName(type)) + "[]", std::string(kCoreLibrary), MemberType::PrimitiveArrayOf(type)};
}

TypeRef TypeRef::UserClass(std::string name, std::string library) {
  // Takes copies of both strings, so it has to come before the moves in the return.
  MemberType member = MemberType::UserClass(name, library);
  return {std::move(name), std::move(library), std::move(member)};
}

TypeRef TypeRef::Guid() { return {"System.Guid", std::string(kCoreLibrary), MemberType::System("System.Guid")}; }

TypeRef TypeRef::ListOf(const TypeRef& element) {
  // A qualified name contains commas itself, so each argument gets its own pair of brackets inside
  // the outer pair: List`1[[System.String, mscorlib, ...]]. The prefix already supplies the outer
  // opening bracket.
  std::string name = std::string(kListPrefix) + "[" + element.Qualified() + "]]";
  MemberType member = MemberType::System(name);
  return {std::move(name), std::string(kCoreLibrary), std::move(member)};
}

TypeRef TypeRef::DictionaryOf(const TypeRef& key, const TypeRef& value) {
  std::string name = std::string(kDictionaryPrefix) + "[" + key.Qualified() + "],[" + value.Qualified() + "]]";
  MemberType member = MemberType::System(name);
  return {std::move(name), std::string(kCoreLibrary), std::move(member)};
}

std::string TypeRef::Qualified() const { return name + ", " + library; }

Value Builder::String(std::string text) { return doc_.Add(StringObject{std::move(text)}); }

// An absent string adds no object at all, while an empty one becomes a StringObject of its own.
Value Builder::String(const std::optional<std::string>& text) {
  if (!text) return Null{};
  return String(*text);
}

// Adds a new object on every call, even for equal values, because a value type is written inline
// and may be referred to only once.
Value Builder::Guid(const nrbf::Guid& guid) {
  auto info = Info("System.Guid", [] {
    ClassInfo i;
    i.name = "System.Guid";
    for (const char* m : kGuidMembers) i.memberNames.emplace_back(m);
    i.memberTypes.push_back(MemberType::Of(PrimitiveType::Int32));
    i.memberTypes.push_back(MemberType::Of(PrimitiveType::Int16));
    i.memberTypes.push_back(MemberType::Of(PrimitiveType::Int16));
    for (int k = 0; k < 8; ++k) i.memberTypes.push_back(MemberType::Of(PrimitiveType::Byte));
    return i;
  });
  const auto& b = guid.bytes;
  std::vector<Value> members;
  members.reserve(11);
  // The first byte is the most significant: 01 02 03 04 becomes 0x01020304. Widening to unsigned
  // before the shift keeps a first byte of 0x80 or more out of the sign bit of an int.
  members.emplace_back(static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                                            static_cast<uint32_t>(b[2]) << 8 | b[3]));
  members.emplace_back(static_cast<int16_t>(b[4] << 8 | b[5]));
  members.emplace_back(static_cast<int16_t>(b[6] << 8 | b[7]));
  for (int k = 8; k < 16; ++k) members.emplace_back(b[k]);
  return Class(std::move(info), std::move(members), true);
}

// Items are stored as given, so each must already hold the C++ type that belongs to `type`; the
// typed readers in View rely on that.
Value Builder::Array(PrimitiveType type, std::vector<Value> items) {
  return doc_.Add(nrbf::PrimitiveArray{type, std::move(items)});
}

Value Builder::Int32Array(std::span<const int32_t> items) {
  return Array(PrimitiveType::Int32, std::vector<Value>(items.begin(), items.end()));
}

Value Builder::Int64Array(std::span<const int64_t> items) {
  return Array(PrimitiveType::Int64, std::vector<Value>(items.begin(), items.end()));
}

Value Builder::SingleArray(std::span<const float> items) {
  return Array(PrimitiveType::Single, std::vector<Value>(items.begin(), items.end()));
}

// The item array is made exactly as long as the list, with no spare capacity, and the count also
// serves as _version: three strings give _size 3 and _version 3.
Value Builder::StringList(std::span<const std::string> items) {
  const std::string name = TypeRef::ListOf(TypeRef::String()).name;
  auto info = Info(name, [&] {
    ClassInfo i;
    i.name = name;
    i.memberNames = {"_items", "_size", "_version"};
    i.memberTypes = {MemberType::StringArray(), MemberType::Of(PrimitiveType::Int32), MemberType::Of(PrimitiveType::Int32)};
    return i;
  });
  ReferenceArray array;
  array.elementType = MemberType::String();
  array.length = static_cast<int32_t>(items.size());
  array.elements.reserve(items.size());
  // Every string becomes its own object, repeated text included. Indices rise by one, which keeps
  // the ascending order ReferenceArray requires.
  for (size_t k = 0; k < items.size(); ++k) array.elements.emplace_back(static_cast<int32_t>(k), String(items[k]));
  Value itemsRef = doc_.Add(std::move(array));
  auto size = static_cast<int32_t>(items.size());
  return Class(std::move(info), {itemsRef, size, size});
}

Value Builder::Comparer(const TypeRef& key) {
  std::string name = "System.Collections.Generic.GenericEqualityComparer`1[[" + key.Qualified() + "]]";
  // One comparer object per key type, shared by every dictionary, as .NET
  // shares EqualityComparer<T>.Default.
  auto it = comparers_.find(name);
  if (it != comparers_.end()) return it->second;
  auto info = Info(name, [&] {
    ClassInfo i;
    i.name = name;
    return i;
  });
  // The comparer has no members, and it is not a value type, so many dictionaries may refer to the
  // same object.
  Value ref = Class(std::move(info), {});
  comparers_.emplace(name, std::get<Ref>(ref));
  return ref;
}

// The metadata, the pair class and the comparer are all named from the same two type arguments, so
// the names agree with each other. Entries are consumed: their keys and values are moved into the
// pair objects.
Value Builder::Dictionary(const TypeRef& key, const TypeRef& value, std::vector<std::pair<Value, Value>> entries) {
  std::string args = "[[" + key.Qualified() + "],[" + value.Qualified() + "]]";
  std::string name = TypeRef::DictionaryOf(key, value).name;
  // The prefix already ends in a bracket, so the first one of `args` is dropped: KeyValuePair`2[
  // plus [K],[V]] gives KeyValuePair`2[[K],[V]].
  std::string pairName = std::string(kPairPrefix) + args.substr(1);
  std::string comparerName = "System.Collections.Generic.GenericEqualityComparer`1[[" + key.Qualified() + "]]";
  bool empty = entries.empty();
  // An empty dictionary stores no KeyValuePairs member, so it has its own metadata.
  auto info = Info(name + (empty ? "#empty" : ""), [&] {
    ClassInfo i;
    i.name = name;
    i.memberNames = {"Version", "Comparer", "HashSize"};
    i.memberTypes = {MemberType::Of(PrimitiveType::Int32), MemberType::System(comparerName),
                     MemberType::Of(PrimitiveType::Int32)};
    if (!empty) {
      i.memberNames.emplace_back("KeyValuePairs");
      i.memberTypes.push_back(MemberType::System(pairName + "[]"));
    }
    return i;
  });
  auto count = static_cast<int32_t>(entries.size());
  // The values must follow the order of memberNames: Version, which is set to the entry count,
  // then Comparer and HashSize. KeyValuePairs is appended last, and only when the metadata has it.
  std::vector<Value> members{count, Comparer(key), HashSize(entries.size())};
  if (!empty) {
    auto pairInfo = Info(pairName, [&] {
      ClassInfo i;
      i.name = pairName;
      i.memberNames = {"key", "value"};
      // The declared types come from the TypeRefs, so the keys and values passed in have to match
      // them; nothing here compares the two.
      i.memberTypes = {key.member, value.member};
      return i;
    });
    ReferenceArray pairs;
    pairs.elementType = MemberType::System(pairName);
    pairs.length = count;
    pairs.elements.reserve(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
      // Pairs are structs in .NET, hence the value-type flag and a separate object for each entry,
      // while the metadata is shared.
      pairs.elements.emplace_back(static_cast<int32_t>(k),
                                  Class(pairInfo, {std::move(entries[k].first), std::move(entries[k].second)}, true));
    }
    members.push_back(doc_.Add(std::move(pairs)));
  }
  return Class(std::move(info), std::move(members));
}

// Members are matched to the metadata by position alone, so callers must pass one value per member
// name, in the same order.
Value Builder::Class(std::shared_ptr<const ClassInfo> info, std::vector<Value> members, bool valueType) {
  return doc_.Add(ClassObject{std::move(info), std::move(members), valueType});
}

// Only a reference can be the root; std::get throws std::bad_variant_access for Null or a
// primitive.
void Builder::SetRoot(const Value& root) { doc_.root = std::get<Ref>(root).id; }

const ClassObject& View::Root(std::string_view name) const {
  return Class(Ref{doc_.root}, name);
}

// A null reference, an object of another kind and a class with a different name all end in the
// same error. The name must match in full, unlike the prefix tests for lists and dictionaries.
const ClassObject& View::Class(const Value& value, std::string_view name) const {
  const Object* object = doc_.Resolve(value);
  const auto* c = object ? std::get_if<ClassObject>(object) : nullptr;
  if (!c || c->info->name != name) throw SerializationError("expected an object of class " + std::string(name));
  return *c;
}

namespace {
template <typename T>
T Expect(const Value& value, const char* what) {
  // The stored type must match exactly, with no numeric conversion: an int32_t read through Int64
  // throws, even though it would fit.
  if (const T* v = std::get_if<T>(&value)) return *v;
  throw SerializationError(std::string("expected a value of type ") + what);
}
}  // namespace

bool View::Bool(const Value& value) const { return Expect<bool>(value, "Boolean"); }
int32_t View::Int32(const Value& value) const { return Expect<int32_t>(value, "Int32"); }
int64_t View::Int64(const Value& value) const { return Expect<int64_t>(value, "Int64"); }
float View::Single(const Value& value) const { return Expect<float>(value, "Single"); }

std::string View::String(const Value& value) const {
  auto text = OptString(value);
  if (!text) throw SerializationError("expected a string, found null");
  return std::move(*text);
}

// Null comes back as nullopt, but a reference to something other than a string throws, so absence
// and a wrong shape stay distinct.
std::optional<std::string> View::OptString(const Value& value) const {
  const Object* object = doc_.Resolve(value);
  if (!object) return std::nullopt;
  const auto* s = std::get_if<StringObject>(object);
  if (!s) throw SerializationError("expected a string");
  return s->text;
}

// Reverses Builder::Guid, splitting the three integers into bytes with the most significant first.
nrbf::Guid View::Guid(const Value& value) const {
  const ClassObject& c = Class(value, "System.Guid");
  auto a = static_cast<uint32_t>(Int32(c.Member("_a")));
  // Going through unsigned keeps the bit pattern without sign extension: -2 becomes 0xFFFE and
  // yields the bytes FF and FE.
  auto b = static_cast<uint16_t>(Expect<int16_t>(c.Member("_b"), "Int16"));
  auto cc = static_cast<uint16_t>(Expect<int16_t>(c.Member("_c"), "Int16"));
  nrbf::Guid g;
  g.bytes = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
             static_cast<uint8_t>(a),       static_cast<uint8_t>(b >> 8),  static_cast<uint8_t>(b),
             static_cast<uint8_t>(cc >> 8), static_cast<uint8_t>(cc)};
  // Names 3 to 10, _d to _k, fill bytes 8 to 15.
  for (int k = 0; k < 8; ++k) g.bytes[8 + k] = Expect<uint8_t>(c.Member(kGuidMembers[3 + k]), "Byte");
  return g;
}

const PrimitiveArray* View::Primitives(const Value& value, PrimitiveType type) const {
  const Object* object = doc_.Resolve(value);
  if (!object) return nullptr;
  const auto* a = std::get_if<PrimitiveArray>(object);
  // Comparing the declared type here lets Unpack fetch the items with std::get without a check of
  // its own.
  if (!a || a->type != type) throw SerializationError("expected an array of primitive type " + std::to_string(static_cast<int>(type)));
  return a;
}

namespace {
template <typename T>
std::optional<std::vector<T>> Unpack(const PrimitiveArray* a) {
  // Keeps a null array apart from an empty one, which gives an empty vector.
  if (!a) return std::nullopt;
  std::vector<T> out;
  out.reserve(a->items.size());
  for (const Value& v : a->items) out.push_back(std::get<T>(v));
  return out;
}
}  // namespace

std::optional<std::vector<int32_t>> View::Int32Array(const Value& value) const {
  return Unpack<int32_t>(Primitives(value, PrimitiveType::Int32));
}
std::optional<std::vector<int64_t>> View::Int64Array(const Value& value) const {
  return Unpack<int64_t>(Primitives(value, PrimitiveType::Int64));
}
std::optional<std::vector<float>> View::SingleArray(const Value& value) const {
  return Unpack<float>(Primitives(value, PrimitiveType::Single));
}

std::optional<std::vector<std::string>> View::StringList(const Value& value) const {
  const Object* object = doc_.Resolve(value);
  if (!object) return std::nullopt;
  const auto* list = std::get_if<ClassObject>(object);
  // Only the start of the name is tested, so the element type is not settled here; String rejects
  // any element that is not a string.
  if (!list || !StartsWith(list->info->name, kListPrefix)) throw SerializationError("expected a List");
  int32_t size = Int32(list->Member("_size"));
  const Object* itemsObject = doc_.Resolve(list->Member("_items"));
  const auto* items = itemsObject ? std::get_if<ReferenceArray>(itemsObject) : nullptr;
  // The array may be longer than the list, since a .NET list keeps spare capacity: _size 3 with an
  // array of 4 is accepted.
  if (!items || size < 0 || size > items->length) throw SerializationError("List has an invalid item array or size");
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(size));
  for (const auto& [index, element] : items->elements) {
    if (index >= size) break;
    // Nulls are not stored, so a null shows up as a jump in the index. With size 3 and elements at
    // 0 and 2, the loop stops at 2 with one string read, and the size check after it throws.
    if (index != static_cast<int32_t>(out.size())) break;
    out.push_back(String(element));
  }
  if (out.size() != static_cast<size_t>(size)) throw SerializationError("List holds a null element");
  return out;
}

std::optional<std::vector<std::pair<Value, Value>>> View::Dictionary(const Value& value) const {
  const Object* object = doc_.Resolve(value);
  if (!object) return std::nullopt;
  const auto* dict = std::get_if<ClassObject>(object);
  if (!dict || !StartsWith(dict->info->name, kDictionaryPrefix)) throw SerializationError("expected a Dictionary");
  std::vector<std::pair<Value, Value>> out;
  // An empty dictionary has no such member, so its absence means no entries, whereas a null
  // reference has already returned nullopt.
  if (dict->info->Find("KeyValuePairs") < 0) return out;
  const Object* pairsObject = doc_.Resolve(dict->Member("KeyValuePairs"));
  const auto* pairs = pairsObject ? std::get_if<ReferenceArray>(pairsObject) : nullptr;
  // Only non-null elements are stored, so a count below the length means a null pair, which a
  // struct array cannot hold.
  if (!pairs || pairs->elements.size() != static_cast<size_t>(pairs->length)) {
    throw SerializationError("Dictionary has an invalid KeyValuePairs array");
  }
  out.reserve(pairs->elements.size());
  for (const auto& element : pairs->elements) {
    const Object* pairObject = doc_.Resolve(element.second);
    const auto* pair = pairObject ? std::get_if<ClassObject>(pairObject) : nullptr;
    if (!pair || !StartsWith(pair->info->name, kPairPrefix)) throw SerializationError("expected a KeyValuePair");
    // Keys and values are passed on unresolved, so the caller reads them with the accessor for the
    // expected type. Repeated keys are kept as they are.
    out.emplace_back(pair->Member("key"), pair->Member("value"));
  }
  return out;
}

}  // namespace engine::nrbf
