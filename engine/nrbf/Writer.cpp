/*
 * Writes a Document as one binary stream that starts from the root object. Run emits the header,
 * then takes objects from a queue; writing an object may queue others it refers to, so objects the
 * root cannot reach are left out. Strings are placed inline at first use and value-type objects at
 * their sole use, while other objects become references and get their own top-level record. Ids
 * are assigned afresh from one counter shared by objects and libraries, and do not repeat the
 * document's ids.
 */
#include "engine/nrbf/Writer.h"

#include <bit>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/nrbf/Format.h"
#include "engine/nrbf/SerializationError.h"

namespace engine::nrbf {
namespace {

using detail::RecordType;

// The primitive type a value holds, or nothing for Null and Ref.
bool PrimitiveTypeOf(const Value& value, PrimitiveType& type) {
  // Indexed by value.index(), so the order must follow the alternatives of Value; a new or moved
  // alternative needs the same change here. Null and Ref are turned away before the lookup.
  static constexpr PrimitiveType kByIndex[] = {
      PrimitiveType::Boolean, PrimitiveType::Boolean, PrimitiveType::Byte,   PrimitiveType::SByte,
      PrimitiveType::Char,    PrimitiveType::Int16,   PrimitiveType::UInt16, PrimitiveType::Int32,
      PrimitiveType::UInt32,  PrimitiveType::Int64,   PrimitiveType::UInt64, PrimitiveType::Single,
      PrimitiveType::Double,  PrimitiveType::Decimal, PrimitiveType::TimeSpan, PrimitiveType::DateTime};
  if (std::holds_alternative<Null>(value) || std::holds_alternative<Ref>(value)) return false;
  type = kByIndex[value.index()];
  return true;
}

// Holds a reference to the document, which must outlive it and stay unchanged while it runs. Good
// for one Run, which moves the output away.
class Serializer {
 public:
  explicit Serializer(const Document& doc) : doc_(doc), state_(doc.entries().size()) { out_.reserve(4096); }

  std::vector<uint8_t> Run() {
    Byte(RecordType::SerializedStreamHeader);
    // The first id handed out, so the root is 1. It goes into the header before the root's record
    // exists.
    Int32(StreamId(doc_.root));
    Int32(-1);
    // Version 1.0, the one pair the reader accepts.
    Int32(1);
    Int32(0);
    queue_.push_back(doc_.root);
    while (!queue_.empty()) {
      int32_t id = queue_.front();
      queue_.pop_front();
      // May append to the queue, so the loop ends once no referenced object is left unwritten.
      if (!State(id).written) WriteObject(id);
    }
    Byte(RecordType::MessageEnd);
    return std::move(out_);
  }

 private:
  void Byte(uint8_t b) { out_.push_back(b); }
  void Byte(RecordType t) { out_.push_back(static_cast<uint8_t>(t)); }

  template <typename T>
  void Fixed(T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
      for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    out_.insert(out_.end(), bytes, bytes + sizeof(T));
  }
  void Int32(int32_t v) { Fixed(v); }

  void String(std::string_view text) {
    if (!detail::IsValidUtf8(text)) throw SerializationError("string is not valid UTF-8");
    if (text.size() > 0x7FFFFFFF) throw SerializationError("string too long");
    auto n = static_cast<uint32_t>(text.size());
    // Emits 7 bits at a time, lowest first, with the top bit meaning that more follow: 300 becomes
    // 0xAC 0x02. The do-while makes an empty string still write its single 0 byte.
    do {
      uint8_t b = n & 0x7F;
      n >>= 7;
      if (n) b |= 0x80;
      Byte(b);
    } while (n);
    out_.insert(out_.end(), text.begin(), text.end());
  }

  // Encodes one code point as UTF-8: 0x20AC becomes 0xE2 0x82 0xAC. A surrogate is first encoded
  // like other values, 0xD800 as 0xED 0xA0 0x80, and then refused by the validity check.
  void Char(char32_t c) {
    char buf[4];
    size_t n;
    auto cp = static_cast<uint32_t>(c);
    if (cp < 0x80) {
      buf[0] = static_cast<char>(cp);
      n = 1;
    } else if (cp < 0x800) {
      buf[0] = static_cast<char>(0xC0 | (cp >> 6));
      buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      buf[0] = static_cast<char>(0xE0 | (cp >> 12));
      buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      buf[0] = static_cast<char>(0xF0 | (cp >> 18));
      buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 4;
    }
    std::string_view seq(buf, n);
    if (!detail::IsValidUtf8(seq)) throw SerializationError("char is not a Unicode scalar value");
    out_.insert(out_.end(), buf, buf + n);
  }

  void Primitive(const Value& value, PrimitiveType expected) {
    PrimitiveType actual;
    // In class members and primitive arrays the type is declared once and not repeated with the
    // value. A value of another width would shift everything after it, so a mismatch throws.
    if (!PrimitiveTypeOf(value, actual) || actual != expected) {
      throw SerializationError("value does not match primitive type " + std::to_string(static_cast<int>(expected)));
    }
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, bool>) {
            Byte(v ? 1 : 0);
          } else if constexpr (std::is_same_v<T, char32_t>) {
            Char(v);
          } else if constexpr (std::is_same_v<T, Decimal>) {
            String(v.text);
          } else if constexpr (std::is_same_v<T, TimeSpan>) {
            Fixed(v.ticks);
          } else if constexpr (std::is_same_v<T, DateTime>) {
            Fixed(v.raw);
          } else if constexpr (std::is_arithmetic_v<T>) {
            Fixed(v);
          }
        },
        value);
  }

  // Assigns the id on first request, whether that comes from a reference or from the object's own
  // record, so both carry the same number.
  int32_t StreamId(int32_t docId) {
    ObjectState& state = State(docId);
    if (state.streamId == 0) state.streamId = nextId_++;
    return state.streamId;
  }

  // Emits a library record once per name; an empty name, which marks a system class, emits
  // nothing. Call it before the first byte of a record that needs the library, since it writes a
  // whole record of its own.
  void Library(const std::string& name) {
    if (name.empty() || libraries_.contains(name)) return;
    int32_t id = nextId_++;
    libraries_.emplace(name, id);
    Byte(RecordType::BinaryLibrary);
    Int32(id);
    String(name);
  }

  // Requires an earlier Library call for this name; at() throws std::out_of_range otherwise.
  int32_t LibraryId(const std::string& name) const { return libraries_.at(name); }

  void TypeInfo(const MemberType& type) {
    switch (type.kind) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray:
        Byte(static_cast<uint8_t>(type.primitive));
        break;
      case BinaryType::SystemClass:
        String(type.className);
        break;
      case BinaryType::Class:
        String(type.className);
        Int32(LibraryId(type.library));
        break;
      default:
        break;
    }
  }

  void RequireLibraries(const MemberType& type) {
    if (type.kind == BinaryType::Class) {
      if (type.library.empty()) throw SerializationError("class member type " + type.className + " has no library");
      Library(type.library);
    }
  }

  void WriteObject(int32_t docId) {
    // Set before the contents are written, so a value type that contains itself meets the
    // "referred to twice" check instead of recursing.
    State(docId).written = true;
    const Object& object = doc_.Get(docId);
    int32_t id = StreamId(docId);
    if (const auto* c = std::get_if<ClassObject>(&object)) {
      WriteClass(id, *c);
    } else if (const auto* s = std::get_if<StringObject>(&object)) {
      Byte(RecordType::BinaryObjectString);
      Int32(id);
      String(s->text);
    } else if (const auto* p = std::get_if<PrimitiveArray>(&object)) {
      Byte(RecordType::ArraySinglePrimitive);
      Int32(id);
      Int32(static_cast<int32_t>(p->items.size()));
      Byte(static_cast<uint8_t>(p->type));
      for (const Value& v : p->items) Primitive(v, p->type);
    } else {
      WriteReferenceArray(id, std::get<ReferenceArray>(object));
    }
  }

  void WriteClass(int32_t id, const ClassObject& c) {
    const ClassInfo& info = *c.info;
    // Checked before any output because the loops below index names, types and values in parallel.
    if (info.memberNames.size() != info.memberTypes.size() || c.members.size() != info.memberNames.size()) {
      throw SerializationError("class " + info.name + ": member names, types and values differ in number");
    }
    // Layouts are matched by address, not content: two equal but separate ClassInfo objects are
    // each written in full.
    auto known = classIds_.find(&info);
    if (known != classIds_.end()) {
      Byte(RecordType::ClassWithId);
      Int32(id);
      Int32(known->second);
    } else {
      Library(info.library);
      // Libraries of member types must be out before the class record begins, as TypeInfo can
      // quote nothing but their ids.
      for (const MemberType& t : info.memberTypes) RequireLibraries(t);
      // Registered before the members are written, so a nested object with the same layout can
      // already use the short ClassWithId form.
      classIds_.emplace(&info, id);
      Byte(info.library.empty() ? RecordType::SystemClassWithMembersAndTypes : RecordType::ClassWithMembersAndTypes);
      Int32(id);
      String(info.name);
      Int32(static_cast<int32_t>(info.memberNames.size()));
      for (const auto& name : info.memberNames) String(name);
      for (const auto& t : info.memberTypes) Byte(static_cast<uint8_t>(t.kind));
      for (const auto& t : info.memberTypes) TypeInfo(t);
      if (!info.library.empty()) Int32(LibraryId(info.library));
    }
    for (size_t i = 0; i < c.members.size(); ++i) {
      const MemberType& type = info.memberTypes[i];
      if (type.kind == BinaryType::Primitive) {
        Primitive(c.members[i], type.primitive);
      } else {
        ValueRecord(c.members[i]);
      }
    }
  }

  // Writes the array header, then fills the gaps between the stored elements with null runs. With
  // length 300 and one element at index 2, the output is a run of 2, the element and a run of 297.
  void WriteReferenceArray(int32_t id, const ReferenceArray& a) {
    if (a.length < 0) throw SerializationError("negative array length");
    const MemberType& type = a.elementType;
    if (type.kind == BinaryType::String) {
      Byte(RecordType::ArraySingleString);
      Int32(id);
      Int32(a.length);
    } else if (type.kind == BinaryType::Object) {
      Byte(RecordType::ArraySingleObject);
      Int32(id);
      Int32(a.length);
    } else {
      if (type.kind == BinaryType::Primitive) throw SerializationError("primitive elements belong in a PrimitiveArray");
      RequireLibraries(type);
      Byte(RecordType::BinaryArray);
      Int32(id);
      Byte(0);  // single-dimensional
      Int32(1);
      Int32(a.length);
      Byte(static_cast<uint8_t>(type.kind));
      TypeInfo(type);
    }
    int64_t next = 0;
    for (const auto& [index, value] : a.elements) {
      // Indices must rise strictly; a repeated index is below `next` and throws too.
      if (index < next || index >= a.length) throw SerializationError("array element indices out of order or range");
      NullRun(index - next);
      ValueRecord(value);
      next = index + 1;
    }
    NullRun(a.length - next);
  }

  // Picks the shortest record: ObjectNull for 1, a one-byte count for 2 to 255, and a four-byte
  // count from 256 up. Zero writes nothing, which matters because the reader refuses empty runs.
  void NullRun(int64_t count) {
    if (count == 0) return;
    if (count == 1) {
      Byte(RecordType::ObjectNull);
    } else if (count < 256) {
      Byte(RecordType::ObjectNullMultiple256);
      Byte(static_cast<uint8_t>(count));
    } else {
      Byte(RecordType::ObjectNullMultiple);
      Int32(static_cast<int32_t>(count));
    }
  }

  void ValueRecord(const Value& value) {
    if (std::holds_alternative<Null>(value)) {
      Byte(RecordType::ObjectNull);
      return;
    }
    const Ref* ref = std::get_if<Ref>(&value);
    if (!ref) {
      PrimitiveType type{};
      // The result can be ignored, since Null and Ref have been handled above.
      PrimitiveTypeOf(value, type);
      Byte(RecordType::MemberPrimitiveTyped);
      Byte(static_cast<uint8_t>(type));
      Primitive(value, type);
      return;
    }
    const Object& target = doc_.Get(ref->id);
    ObjectState& state = State(ref->id);
    bool inlineString = std::holds_alternative<StringObject>(target) && !state.written;
    const auto* c = std::get_if<ClassObject>(&target);
    if (c && c->valueType) {
      // An inline object has a single place in the stream, so a second use cannot be expressed as
      // another copy.
      if (state.written) throw SerializationError("value-type object referred to twice");
      if (++depth_ > 64) throw SerializationError("value types nested too deeply");
      WriteObject(ref->id);
      --depth_;
      return;
    }
    if (inlineString) {
      WriteObject(ref->id);
      return;
    }
    // The target may not have been written yet; readers resolve the id after the whole stream is
    // in.
    Byte(RecordType::MemberReference);
    Int32(StreamId(ref->id));
    // The queued flag keeps an object that is referenced many times from entering the queue more
    // than once.
    if (!state.written && !state.queued) {
      state.queued = true;
      queue_.push_back(ref->id);
    }
  }

  const Document& doc_;
  std::vector<uint8_t> out_;
  // Starts at 1 because 0 means "no id" in ObjectState and is refused by the reader.
  int32_t nextId_ = 1;
  int depth_ = 0;
  struct ObjectState {
    int32_t streamId = 0;  // 0: none assigned yet
    bool written = false;
    bool queued = false;
  };
  // Per document object, by its position in entries().
  ObjectState& State(int32_t docId) {
    int64_t index = doc_.IndexOf(docId);
    if (index < 0) throw SerializationError("no object with id " + std::to_string(docId));
    return state_[static_cast<size_t>(index)];
  }
  // Sized once in the constructor and not resized afterwards, so the references State returns stay
  // valid across nested WriteObject calls.
  std::vector<ObjectState> state_;
  std::deque<int32_t> queue_;
  std::unordered_map<std::string, int32_t> libraries_;
  std::unordered_map<const ClassInfo*, int32_t> classIds_;
};

}  // namespace

std::vector<uint8_t> Write(const Document& document) { return Serializer(document).Run(); }

}  // namespace engine::nrbf
