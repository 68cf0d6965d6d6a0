/*
 * Turns a byte stream into a Document in one forward pass, then checks the object graph as a
 * whole. Run reads the header and loops over top-level records; ReadObjectRecord dispatches on the
 * kind, and members or elements come back through RecordValue, which can recurse into it for
 * inline records. Libraries and class layouts are collected on the way and must appear before the
 * records that use them, while object references may point forward and are resolved in Validate.
 * Counts are compared with the bytes left before memory is reserved for them.
 */
#include "engine/nrbf/Reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/nrbf/Format.h"
#include "engine/nrbf/SerializationError.h"

namespace engine::nrbf {
namespace {

using detail::RecordType;

// Inline records (structs inside structs) nest on the call stack; no real
// stream comes near this, and it keeps hostile input from exhausting it.
constexpr int kMaxDepth = 64;

// Single use: Run moves the document out, and a failure leaves the position and depth wherever the
// exception struck.
class Parser {
 public:
  explicit Parser(std::span<const uint8_t> data) : data_(data) {}

  Document Run() {
    doc_.Reserve(data_.size() / 16);
    if (Byte() != static_cast<uint8_t>(RecordType::SerializedStreamHeader)) Fail("missing stream header");
    doc_.root = Int32();
    Int32();  // header id, unused by method-less streams
    // The two reads happen in order because || evaluates left to right: major version 1, then
    // minor version 0.
    if (Int32() != 1 || Int32() != 0) Fail("unsupported format version");
    for (;;) {
      auto type = static_cast<RecordType>(Byte());
      if (type == RecordType::MessageEnd) break;
      if (type == RecordType::BinaryLibrary) {
        ReadLibrary();
        continue;
      }
      // Records at this level are not inline, so class objects read here get valueType = false.
      ReadObjectRecord(type, false);
    }
    // Has to wait for the message end, since a reference may name an object whose record comes
    // later.
    Validate();
    return std::move(doc_);
  }

 private:
  // The reported offset is where reading had got to, which is usually just past the offending
  // field rather than at its start.
  [[noreturn]] void Fail(const std::string& what) const {
    throw SerializationError(what + " (at byte " + std::to_string(pos_) + ")");
  }

  size_t Remaining() const { return data_.size() - pos_; }

  // Comparing with the bytes left, instead of computing pos_ + n, cannot overflow. pos_ moves
  // forward only after this check, so Remaining never wraps below zero.
  void Need(size_t n) const {
    if (Remaining() < n) Fail("stream truncated");
  }

  uint8_t Byte() {
    Need(1);
    return data_[pos_++];
  }

  // Copies through memcpy because fields sit at arbitrary, unaligned offsets. The stream is
  // little-endian, so big-endian hosts reverse the bytes.
  template <typename T>
  T Fixed() {
    Need(sizeof(T));
    T value;
    std::memcpy(&value, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
      uint8_t bytes[sizeof(T)];
      std::memcpy(bytes, &value, sizeof(T));
      for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
      std::memcpy(&value, bytes, sizeof(T));
    }
    return value;
  }

  int32_t Int32() { return Fixed<int32_t>(); }

  int32_t Count(const char* what) {
    int32_t n = Int32();
    if (n < 0) Fail(std::string("negative ") + what);
    return n;
  }

  // Length prefix in 7-bit groups, lowest first, at most five bytes.
  size_t Length() {
    // Example: 0xAC 0x02 gives 0x2C + (2 << 7) = 44 + 256 = 300.
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      uint8_t b = Byte();
      // The fifth byte supplies bits 28 to 30, so just its low three bits may be set. That caps
      // the length at 0x7FFFFFFF and also refuses a sixth byte.
      if (shift == 28 && (b & 0xF8) != 0) Fail("string length out of range");
      value |= static_cast<uint32_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return value;
    }
    Fail("string length out of range");
  }

  std::string String() {
    size_t n = Length();
    // Checked before the string is built, so a huge length in a short stream fails without
    // allocating.
    Need(n);
    std::string text(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    if (!detail::IsValidUtf8(text)) Fail("invalid UTF-8 in string");
    return text;
  }

  // Decodes one UTF-8 sequence whose length follows from its first byte. 0xC3 0xA9 has one extra
  // byte: the mask 0x3F >> 1 leaves 3, and (3 << 6) | 0x29 = 0xE9.
  char32_t Char() {
    uint8_t first = Byte();
    // A stray continuation byte (0x80 to 0xBF) is treated as a two-byte lead here and then refused
    // by the UTF-8 check.
    size_t extra = first < 0x80 ? 0 : first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    Need(extra);
    std::string_view seq(reinterpret_cast<const char*>(data_.data() + pos_ - 1), extra + 1);
    if (!detail::IsValidUtf8(seq)) Fail("invalid UTF-8 in char");
    pos_ += extra;
    uint32_t cp = extra == 0 ? first : first & (0x3F >> extra);
    for (size_t i = 1; i <= extra; ++i) cp = (cp << 6) | (static_cast<uint8_t>(seq[i]) & 0x3F);
    return static_cast<char32_t>(cp);
  }

  PrimitiveType ReadPrimitiveType() {
    uint8_t t = Byte();
    switch (t) {
      // 0, 4 and anything above 16 are refused before the cast, so later switches see just the
      // listed types.
      case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9:
      case 10: case 11: case 12: case 13: case 14: case 15: case 16:
        return static_cast<PrimitiveType>(t);
      default:
        Fail("invalid primitive type " + std::to_string(t));
    }
  }

  // Smallest encoded size of one element, used to bound array lengths. Char and Decimal vary in
  // length, so they count as one byte: an ASCII char, or a bare length prefix.
  static size_t MinSize(PrimitiveType t) {
    switch (t) {
      case PrimitiveType::Boolean: case PrimitiveType::Byte: case PrimitiveType::SByte:
      case PrimitiveType::Char: case PrimitiveType::Decimal:
        return 1;
      case PrimitiveType::Int16: case PrimitiveType::UInt16:
        return 2;
      case PrimitiveType::Int32: case PrimitiveType::UInt32: case PrimitiveType::Single:
        return 4;
      default:
        return 8;
    }
  }

  Value Primitive(PrimitiveType t) {
    switch (t) {
      // Any non-zero byte reads as true; the writer puts out 1 for it.
      case PrimitiveType::Boolean: return Byte() != 0;
      case PrimitiveType::Byte: return Fixed<uint8_t>();
      case PrimitiveType::SByte: return Fixed<int8_t>();
      case PrimitiveType::Char: return Char();
      case PrimitiveType::Decimal: return Decimal{String()};
      case PrimitiveType::Double: return Fixed<double>();
      case PrimitiveType::Single: return Fixed<float>();
      case PrimitiveType::Int16: return Fixed<int16_t>();
      case PrimitiveType::UInt16: return Fixed<uint16_t>();
      case PrimitiveType::Int32: return Fixed<int32_t>();
      case PrimitiveType::UInt32: return Fixed<uint32_t>();
      case PrimitiveType::Int64: return Fixed<int64_t>();
      case PrimitiveType::UInt64: return Fixed<uint64_t>();
      case PrimitiveType::TimeSpan: return TimeSpan{Fixed<int64_t>()};
      case PrimitiveType::DateTime: return DateTime{Fixed<uint64_t>()};
    }
    Fail("invalid primitive type");
  }

  // Library ids serve only to look up names while parsing. Types keep the name itself, which lets
  // the writer hand out new ids.
  void ReadLibrary() {
    int32_t id = Int32();
    std::string name = String();
    if (!libraries_.emplace(id, std::move(name)).second) Fail("duplicate library id " + std::to_string(id));
  }

  const std::string& Library(int32_t id) const {
    auto it = libraries_.find(id);
    if (it == libraries_.end()) Fail("unknown library id " + std::to_string(id));
    return it->second;
  }

  // Type information of `kinds.size()` members or of one array element type.
  void ReadAdditionalInfo(MemberType& type) {
    switch (type.kind) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray:
        type.primitive = ReadPrimitiveType();
        break;
      case BinaryType::SystemClass:
        type.className = String();
        break;
      case BinaryType::Class:
        type.className = String();
        type.library = Library(Int32());
        break;
      default:
        break;
    }
  }

  BinaryType ReadBinaryType() {
    uint8_t t = Byte();
    if (t > 7) Fail("invalid binary type " + std::to_string(t));
    return static_cast<BinaryType>(t);
  }

  // Adds a finished object to the document. Id 0 and repeated ids fail; negative ids are accepted.
  // Inline members register before the object that contains them, because the container is
  // registered after its last member.
  void Register(int32_t id, Object object) {
    if (id == 0) Fail("object id 0");
    if (!doc_.Insert(id, std::move(object))) Fail("duplicate object id " + std::to_string(id));
  }

  // Reads a class layout: name, member names, member kinds, extra type information and, for
  // non-system classes, the library id. The layout is filed under the id of the object that
  // carries it, which later ClassWithId records quote to reuse it.
  std::shared_ptr<ClassInfo> ReadClassInfo(int32_t id, bool system) {
    auto info = std::make_shared<ClassInfo>();
    info->name = String();
    int32_t count = Count("member count");
    // A member takes at least one byte, so a larger count cannot be genuine and must not reach
    // reserve or resize.
    if (static_cast<size_t>(count) > Remaining()) Fail("member count exceeds the stream");
    info->memberNames.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) info->memberNames.push_back(String());
    info->memberTypes.resize(static_cast<size_t>(count));
    // Two passes, because the stream holds all kinds first and then the extra information of those
    // kinds that have any.
    for (auto& type : info->memberTypes) type.kind = ReadBinaryType();
    for (auto& type : info->memberTypes) ReadAdditionalInfo(type);
    if (!system) info->library = Library(Int32());
    if (!classes_.emplace(id, info).second) Fail("duplicate object id " + std::to_string(id));
    return info;
  }

  void ReadClassMembers(int32_t id, std::shared_ptr<const ClassInfo> info, bool inlined) {
    ClassObject object;
    object.valueType = inlined;
    // Needed even though ReadClassInfo checked the count: a 9-byte ClassWithId record can reuse a
    // layout with thousands of members, and without this each one would reserve space for them
    // all.
    if (info->memberTypes.size() > Remaining()) Fail("stream truncated");
    object.members.reserve(info->memberTypes.size());
    for (const MemberType& type : info->memberTypes) {
      // Primitive members are stored bare, with their type known from the layout; other kinds are
      // full records. Null runs are not allowed here, hence the nullptr.
      if (type.kind == BinaryType::Primitive) {
        object.members.push_back(Primitive(type.primitive));
      } else {
        object.members.push_back(RecordValue(nullptr));
      }
    }
    object.info = std::move(info);
    Register(id, std::move(object));
  }

  void ReadPrimitiveElements(int32_t id, PrimitiveType type, int32_t length) {
    // Dividing avoids overflow in length * size. With 100 bytes left, an Int32 array may claim at
    // most 25 elements.
    if (static_cast<size_t>(length) > Remaining() / MinSize(type)) Fail("array length exceeds the stream");
    PrimitiveArray array;
    array.type = type;
    array.items.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) array.items.push_back(Primitive(type));
    Register(id, std::move(array));
  }

  // Builds a sparse array: nulls are counted but not stored, and other elements keep their index,
  // in ascending order. For length 5, a null run of 3, a string and a null yield one element at
  // index 3.
  void ReadReferenceElements(int32_t id, MemberType elementType, int32_t length) {
    ReferenceArray array;
    array.elementType = std::move(elementType);
    array.length = length;
    // The length alone may be far larger than the input, since a few bytes of null run can cover
    // it. A stored element costs at least one byte, so the bytes left are a sufficient bound.
    array.elements.reserve(std::min(static_cast<size_t>(length), Remaining()));
    int64_t index = 0;
    while (index < length) {
      int64_t nulls = 0;
      Value value = RecordValue(&nulls);
      if (nulls > 0) {
        // A run must end inside the array; index is 64-bit, so adding the run cannot overflow.
        if (nulls > length - index) Fail("null run past the end of the array");
        index += nulls;
        continue;
      }
      if (!std::holds_alternative<Null>(value)) array.elements.emplace_back(static_cast<int32_t>(index), std::move(value));
      ++index;
    }
    Register(id, std::move(array));
  }

  // A member or element stored as a record. With `nullRun` set (array
  // elements), null-multiple records are allowed and report their count.
  Value RecordValue(int64_t* nullRun) {
    // Library records may stand in front of the actual value; they are taken in and the loop goes
    // on to the next record.
    for (;;) {
      auto type = static_cast<RecordType>(Byte());
      switch (type) {
        case RecordType::BinaryLibrary:
          ReadLibrary();
          continue;
        case RecordType::ObjectNull:
          return Null{};
        case RecordType::MemberReference:
          return Ref{Int32()};
        case RecordType::MemberPrimitiveTyped:
          return Primitive(ReadPrimitiveType());
        case RecordType::ObjectNullMultiple256:
        case RecordType::ObjectNullMultiple: {
          if (!nullRun) Fail("null run outside an array");
          int64_t count = type == RecordType::ObjectNullMultiple256 ? Byte() : Count("null count");
          // Zero must be refused: ReadReferenceElements takes nulls == 0 to mean that a single
          // value came back, and would count one element too many.
          if (count == 0) Fail("empty null run");
          *nullRun = count;
          return Null{};
        }
        default:
          // An object written in place is registered like any other, and the slot holds a
          // reference to its id.
          return Ref{ReadObjectRecord(type, true)};
      }
    }
  }

  // Reads one object record after its type byte and returns the object's id. Unsupported kinds are
  // turned away by the first switch, before the id is consumed, so the error names the record
  // kind.
  int32_t ReadObjectRecord(RecordType type, bool inlined) {
    switch (type) {
      case RecordType::ClassWithId: case RecordType::SystemClassWithMembersAndTypes:
      case RecordType::ClassWithMembersAndTypes: case RecordType::BinaryObjectString:
      case RecordType::ArraySinglePrimitive: case RecordType::ArraySingleObject:
      case RecordType::ArraySingleString: case RecordType::BinaryArray:
        break;
      case RecordType::SystemClassWithMembers:
      case RecordType::ClassWithMembers:
        Fail("class records without member types are not supported");
      case RecordType::MethodCall:
      case RecordType::MethodReturn:
        Fail("method call records are not supported");
      default:
        Fail("unexpected record type " + std::to_string(static_cast<int>(type)));
    }
    // Counts the top-level record as level 1. The recursion runs through RecordValue, from both
    // class members and array elements. No decrement is needed on failure, as the exception ends
    // the parse.
    if (++depth_ > kMaxDepth) Fail("records nested too deeply");
    int32_t id = Int32();
    switch (type) {
      case RecordType::ClassWithId: {
        int32_t metadata = Int32();
        // Finds layouts that were given in full earlier in the stream. The id of an object that
        // was itself a ClassWithId record is not a valid metadata id.
        auto it = classes_.find(metadata);
        if (it == classes_.end()) Fail("unknown class metadata id " + std::to_string(metadata));
        ReadClassMembers(id, it->second, inlined);
        break;
      }
      case RecordType::SystemClassWithMembersAndTypes:
      case RecordType::ClassWithMembersAndTypes: {
        auto info = ReadClassInfo(id, type == RecordType::SystemClassWithMembersAndTypes);
        ReadClassMembers(id, std::move(info), inlined);
        break;
      }
      case RecordType::BinaryObjectString:
        Register(id, StringObject{String()});
        break;
      case RecordType::ArraySinglePrimitive: {
        // Read in its own statement because the length precedes the type in the stream and the
        // evaluation order of call arguments is unspecified.
        int32_t length = Count("array length");
        ReadPrimitiveElements(id, ReadPrimitiveType(), length);
        break;
      }
      case RecordType::ArraySingleObject:
        ReadReferenceElements(id, MemberType{BinaryType::Object}, Count("array length"));
        break;
      case RecordType::ArraySingleString:
        ReadReferenceElements(id, MemberType::String(), Count("array length"));
        break;
      case RecordType::BinaryArray: {
        if (Byte() != 0) Fail("only single-dimensional arrays are supported");
        if (Int32() != 1) Fail("array rank must be 1");
        int32_t length = Count("array length");
        MemberType element;
        element.kind = ReadBinaryType();
        ReadAdditionalInfo(element);
        // Primitive elements end up as the same PrimitiveArray that ArraySinglePrimitive yields,
        // so the difference between the two records is not kept.
        if (element.kind == BinaryType::Primitive) {
          ReadPrimitiveElements(id, element.primitive, length);
        } else {
          ReadReferenceElements(id, std::move(element), length);
        }
        break;
      }
      default:
        Fail("unexpected record type " + std::to_string(static_cast<int>(type)));
    }
    --depth_;
    return id;
  }

  // The i-th reference-or-value slot of an object (members or elements).
  static size_t SlotCount(const Object& object) {
    if (const auto* c = std::get_if<ClassObject>(&object)) return c->members.size();
    if (const auto* a = std::get_if<ReferenceArray>(&object)) return a->elements.size();
    return 0;
  }
  static const Value& Slot(const Object& object, size_t i) {
    if (const auto* c = std::get_if<ClassObject>(&object)) return c->members[i];
    return std::get<ReferenceArray>(object).elements[i].second;
  }

  // Every reference must name an object, and the graph reachable from the
  // root must be acyclic (the records we store are trees with shared
  // strings; a cycle would make any walker over them loop).
  void Validate() {
    const auto& entries = doc_.entries();
    int64_t rootIndex = doc_.IndexOf(doc_.root);
    if (rootIndex < 0) Fail("root object " + std::to_string(doc_.root) + " missing");
    // Resolve every reference to an entry index once.
    std::vector<uint32_t> edges;
    std::vector<uint32_t> first(entries.size() + 1, 0);  // edges of entry i: [first[i], first[i + 1])
    // Flattens all edges into one array. Objects with 2, 0 and 1 references give first = {0, 2, 2,
    // 3}. Missing targets fail here even for objects the root cannot reach.
    for (size_t i = 0; i < entries.size(); ++i) {
      first[i] = static_cast<uint32_t>(edges.size());
      const Object& object = entries[i].second;
      size_t n = SlotCount(object);
      for (size_t k = 0; k < n; ++k) {
        if (const Ref* r = std::get_if<Ref>(&Slot(object, k))) {
          int64_t target = doc_.IndexOf(r->id);
          if (target < 0) Fail("reference to missing object " + std::to_string(r->id));
          edges.push_back(static_cast<uint32_t>(target));
        }
      }
    }
    first[entries.size()] = static_cast<uint32_t>(edges.size());
    // Depth-first search with its own stack, so long chains do not use up the call stack. kOpen
    // marks entries on the current path: meeting one again is a cycle, while meeting a kDone entry
    // is just sharing.
    constexpr uint8_t kNew = 0, kOpen = 1, kDone = 2;
    std::vector<uint8_t> state(entries.size(), kNew);
    std::vector<std::pair<uint32_t, uint32_t>> stack;  // entry, next edge
    stack.emplace_back(static_cast<uint32_t>(rootIndex), first[static_cast<size_t>(rootIndex)]);
    state[static_cast<size_t>(rootIndex)] = kOpen;
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next == first[node + 1]) {
        state[node] = kDone;
        stack.pop_back();
        continue;
      }
      // The edge counter advances before the push below, which may reallocate the stack and
      // invalidate `node` and `next`.
      uint32_t target = edges[next++];
      if (state[target] == kOpen) Fail("object graph has a cycle through object " + std::to_string(entries[target].first));
      if (state[target] == kNew) {
        state[target] = kOpen;
        stack.emplace_back(target, first[target]);
      }
    }
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  int depth_ = 0;
  Document doc_;
  std::unordered_map<int32_t, std::string> libraries_;
  // Keyed by the object id that introduced the layout; instances share the one ClassInfo, which
  // the writer later recognises by its address.
  std::unordered_map<int32_t, std::shared_ptr<const ClassInfo>> classes_;
};

}  // namespace

Document Read(std::span<const uint8_t> stream) { return Parser(stream).Run(); }

}  // namespace engine::nrbf
