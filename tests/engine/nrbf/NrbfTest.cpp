/*
 * Checks the reader and writer on hand-made streams, a stored fixture and documents built in
 * memory. Reader tests pass bytes to Read and inspect the document through a View, which looks up
 * the values that references stand for. Writer tests fill a Builder, set the root and call Write,
 * then search the output for expected bytes or read it back. Refusal on either side means a
 * SerializationError. The tests share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/nrbf/DotNet.h"
#include "engine/nrbf/Reader.h"
#include "engine/nrbf/SerializationError.h"
#include "engine/nrbf/Writer.h"
#include "tests/engine/nrbf/HostileCases.h"

namespace engine::nrbf::test {
namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers must check for that
// before parsing. Binary mode and the stream buffer iterators keep every byte as stored, including
// those that look like whitespace or line ends.
std::vector<uint8_t> Load(const char* name) {
  std::ifstream in(std::string(CRAGWAY_NRBF_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// EXPECT_THROW lets the loop go on after a failure and also fails on an exception of another type.
// A case added to HostileCases is picked up here without further changes.
TEST(NrbfReader, HostileInputIsASerializationError) {
  for (const HostileCase& c : HostileCases()) {
    EXPECT_THROW(Read(c.bytes), SerializationError) << c.name;
  }
}

// Written by Mono's BinaryFormatter from fixtures/Tiny.cs: a Guid inline
// with a negative id, a string shared by reference, a List<string> with
// spare capacity (a null run), a Dictionary<string,int>, a boxed double in
// an object member and a Char.
TEST(NrbfReader, ReadsWhatDotNetWrites) {
  std::vector<uint8_t> bytes = Load("mono-tiny.bin");
  ASSERT_FALSE(bytes.empty());
  Document doc = Read(bytes);
  View v(doc);
  const ClassObject& root = v.Root("Tiny");
  EXPECT_EQ(root.info->library, "Tiny, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
  EXPECT_EQ(v.Guid(root.Member("g")).ToString(), "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(v.String(root.Member("a")), "\u00e9");
  EXPECT_EQ(root.Member("a"), root.Member("b"));  // one string object, referred to twice
  // The list's unused capacity must not show up as extra entries: one string was added, so one
  // comes back.
  EXPECT_EQ(*v.StringList(root.Member("l")), std::vector<std::string>{"x"});
  auto pairs = v.Dictionary(root.Member("d"));
  ASSERT_EQ(pairs->size(), 1u);
  EXPECT_EQ(v.String((*pairs)[0].first), "k");
  EXPECT_EQ(v.Int32((*pairs)[0].second), 7);
  EXPECT_EQ(root.Member("o"), Value{2.5});
  EXPECT_EQ(root.Member("c"), Value{U'\u20ac'});
}

TEST(NrbfReader, ForwardReferencesClassIdsAndNullRunsResolve) {
  // Root class with members: a forward reference to 3, a primitive typed
  // Int32 via MemberPrimitiveTyped, and a reference to array 4 whose
  // elements are [str, null x300, ClassWithId of the root's metadata, null].
  Bytes b;
  // Tag 9 is a reference and tag 8 a typed primitive, whose second 8 is the type code for Int32.
  // Objects 3 and 4 are not yet defined when the root names them.
  b.header(1).objectClass(1, "Root", 3).u8(9).i32(3).u8(8).u8(8).i32(-5).u8(9).i32(4);
  b.u8(6).i32(3).str("later");
  // The slots add up to the declared length: index 0 is the string, 1 to 300 the null run, 301 the
  // class instance and 302 the last null, 303 in all.
  b.u8(16).i32(4).i32(303).u8(9).i32(3).u8(14).i32(300);
  // The record has its own id, -7, and takes its layout from object 1. That layout has three
  // members, so the first three nulls are their values and the fourth is the array's last element.
  b.u8(1).i32(-7).i32(1).u8(10).u8(10).u8(10).u8(10).end();
  Document doc = Read(b.data);
  View v(doc);
  const ClassObject& root = v.Root("Root");
  EXPECT_EQ(v.String(root.Member("a")), "later");
  EXPECT_EQ(root.Member("b"), Value{int32_t{-5}});
  const auto& array = std::get<ReferenceArray>(*doc.Resolve(root.Member("c")));
  ASSERT_EQ(array.length, 303);
  // Only non-null elements are stored, each paired with its index; the 301 nulls show only in the
  // length.
  ASSERT_EQ(array.elements.size(), 2u);
  EXPECT_EQ(array.elements[0].first, 0);
  EXPECT_EQ(array.elements[1].first, 301);
  const auto& repeated = std::get<ClassObject>(*doc.Resolve(array.elements[1].second));
  EXPECT_EQ(repeated.info, root.info);
}

TEST(NrbfReader, AHugeNullRunCostsNoMemory) {
  Bytes b;
  // One run covers the whole array, so 14 stream bytes after the header stand for 2^31-1 elements.
  // Storing them one by one would exhaust memory.
  b.header(1).u8(16).i32(1).i32(0x7FFFFFFF).u8(14).i32(0x7FFFFFFF).end();
  Document doc = Read(b.data);
  const auto& array = std::get<ReferenceArray>(doc.Get(1));
  EXPECT_EQ(array.length, 0x7FFFFFFF);
  EXPECT_TRUE(array.elements.empty());
}

TEST(NrbfReader, BytesAfterTheMessageEndAreIgnored) {
  Bytes b;
  // 0xFF is no record type, so a reader that went on past the end record would fail here.
  b.header(1).u8(6).i32(1).str("x").end().u8(0xFF).u8(0x00);
  EXPECT_EQ(View(Read(b.data)).String(Ref{1}), "x");
}

// Writes a document with every construct and checks the exact bytes the
// .NET layout prescribes for the parts where it matters.
TEST(NrbfWriter, LayoutMatchesDotNet) {
  Builder b;
  auto info = b.Info("C", [] {
    ClassInfo i;
    i.name = "C";
    i.library = "Lib";
    i.memberNames = {"g", "s", "t", "n"};
    i.memberTypes = {TypeRef::Guid().member, MemberType::String(), MemberType::String(), MemberType::StringArray()};
    return i;
  });
  Value shared = b.String(std::string("hi"));
  // The gaps between the indices choose the null records: index 0 alone, 2 to 199 (198 nulls), 201
  // to 457 (257 nulls) and 459 alone. A single null takes tag 0x0a, a run that fits a byte 0x0d,
  // and a longer one 0x0e with a four-byte count.
  ReferenceArray nulls{MemberType::String(), 460, {}};
  nulls.elements = {{1, b.String(std::string("a"))}, {200, b.String(std::string("b"))}, {458, shared}};
  Value array = b.document().Add(std::move(nulls));
  // Values go in the order of memberNames: g, s, t, n. Passing the same string value for s and t
  // is what makes the writer emit a reference.
  b.SetRoot(b.Class(info, {b.Guid(*Guid::Parse("00112233-4455-6677-8899-aabbccddeeff")), shared, shared, array}));
  std::vector<uint8_t> bytes = Write(b.document());

  // Finds the needle as one unbroken run anywhere in the output; it checks neither its position
  // nor how often it occurs.
  auto contains = [&](std::vector<uint8_t> needle) {
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
  };
  // Guid fields _a.._k: little-endian integers, then the bytes in order.
  EXPECT_TRUE(contains({0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}));
  // The library is declared before the root, with the next id after it.
  EXPECT_TRUE(contains({0x0c, 0x02, 0, 0, 0, 3, 'L', 'i', 'b', 0x05, 0x01, 0, 0, 0}));
  // "hi" inline once, then a reference to it.
  Bytes str;
  // Members s and t are neighbours, so the string record and the reference to it must stand side
  // by side.
  str.u8(6).i32(4).str("hi").u8(9).i32(4);
  EXPECT_TRUE(contains(str.data));
  // Null runs: one null, 198 nulls, 257 nulls, one trailing null.
  EXPECT_TRUE(contains({0x11, 0x05, 0, 0, 0, 0xcc, 0x01, 0, 0, 0x0a, 0x06}));
  EXPECT_TRUE(contains({0x0d, 198}));
  EXPECT_TRUE(contains({0x0e, 0x01, 0x01, 0, 0, 0x09, 0x04, 0, 0, 0, 0x0a, 0x0b}));

  // Reading the output and writing it again must give the same bytes, so ids, record order and
  // null runs all have to survive the round trip.
  Document back = Read(bytes);
  EXPECT_EQ(Write(back), bytes);
}

TEST(NrbfWriter, RepeatedClassesAreWrittenOnceAndReferredToById) {
  Builder b;
  auto info = b.Info("P", [] {
    ClassInfo i;
    i.name = "P";
    i.library = "Lib";
    i.memberNames = {"x"};
    i.memberTypes = {MemberType::Of(PrimitiveType::Single)};
    return i;
  });
  std::vector<std::pair<Value, Value>> entries;
  for (int i = 0; i < 3; ++i) entries.emplace_back(b.String(std::to_string(i)), b.Class(info, {float(i)}));
  b.SetRoot(b.Dictionary(TypeRef::String(), TypeRef::UserClass("P", "Lib"), std::move(entries)));
  std::vector<uint8_t> bytes = Write(b.document());
  size_t full = 0, byId = 0;
  // A full class record is tag 5, a four-byte id, then the name with its length: 1 at k + 5 and
  // 'P' at k + 6. The loop bound keeps k + 6 inside the vector.
  for (size_t k = 0; k + 6 < bytes.size(); ++k) {
    if (bytes[k] == 5 && bytes[k + 5] == 1 && bytes[k + 6] == 'P') ++full;
  }
  Document doc = Read(bytes);
  // Counts all P instances after reading, including the one written in full. With full at 1 and
  // three instances found, the other two did not repeat the class description.
  for (const auto& [id, object] : doc.entries()) {
    if (const auto* c = std::get_if<ClassObject>(&object); c && c->info->name == "P") ++byId;
  }
  EXPECT_EQ(full, 1u);
  EXPECT_EQ(byId, 3u);
  auto pairs = View(doc).Dictionary(Ref{doc.root});
  ASSERT_EQ(pairs->size(), 3u);
  EXPECT_EQ(View(doc).String((*pairs)[2].first), "2");
}

TEST(NrbfWriter, RefusesDocumentsItCannotRepresent) {
  struct Case {
    const char* name;
    std::function<Document()> make;
  };
  // Makes a document whose root is a class C with one member of the given type and value, so that
  // a mismatch between the two is the only thing under test.
  auto single = [](MemberType type, Value value) {
    Builder b;
    ClassInfo i;
    i.name = "C";
    i.memberNames = {"m"};
    i.memberTypes = {std::move(type)};
    b.SetRoot(b.Class(std::make_shared<ClassInfo>(i), {std::move(value)}));
    return b.Take();
  };
  const Case cases[] = {
      {"missing root", [] { return Document{}; }},
      {"primitive of the wrong type", [&] { return single(MemberType::Of(PrimitiveType::Int32), int64_t{1}); }},
      {"reference in a primitive member", [&] { return single(MemberType::Of(PrimitiveType::Int32), Ref{1}); }},
      {"invalid UTF-8", [&] {
         Builder b;
         b.SetRoot(b.String(std::string("\xFF")));
         return b.Take();
       }},
      {"value type referred to twice", [&] {
         Builder b;
         // Unlike a string, a value type is written inside the member that holds it, so one Guid
         // object cannot serve two members.
         Value g = b.Guid(Guid{});
         ClassInfo i;
         i.name = "C";
         i.memberNames = {"a", "b"};
         i.memberTypes = {TypeRef::Guid().member, TypeRef::Guid().member};
         b.SetRoot(b.Class(std::make_shared<ClassInfo>(i), {g, g}));
         return b.Take();
       }},
  };
  for (const Case& c : cases) EXPECT_THROW(Write(c.make()), SerializationError) << c.name;
}

TEST(NrbfGuid, TextForm) {
  auto g = Guid::Parse("3F2504E0-4f89-11d3-9a0c-0305e82c3301");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->ToString(), "3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  EXPECT_TRUE(Guid{}.IsEmpty());
  // In order: empty, one digit short, a wrong character where the first hyphen belongs, and a last
  // digit that is not hexadecimal.
  for (const char* bad : {"", "3f2504e0-4f89-11d3-9a0c-0305e82c330", "3f2504e0x4f89-11d3-9a0c-0305e82c3301",
                          "3f2504e0-4f89-11d3-9a0c-0305e82c330g"}) {
    EXPECT_FALSE(Guid::Parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace engine::nrbf::test
