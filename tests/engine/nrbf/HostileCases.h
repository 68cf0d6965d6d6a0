/*
 * Assembles named byte streams in memory, with faults in headers, lengths, UTF-8, ids, references,
 * null runs and nesting. Two lambdas supply the header and string records, the rest is spelled
 * byte by byte through the chained calls of Bytes, and operator+ joins the pieces in stream order.
 * Nothing is parsed here: the caller feeds the bytes to the reader and checks the outcome. The
 * list is built anew on each call, so callers share no state.
 */
#pragma once

// Streams that must be refused with SerializationError. Shared by the unit
// tests and the fuzzer's seed corpus.

#include <string>
#include <vector>

#include "tests/engine/nrbf/StreamBytes.h"

namespace engine::nrbf::test {

// The name is what the reader test prints when a stream is not refused, so keep it distinct for
// each case.
struct HostileCase {
  std::string name;
  std::vector<uint8_t> bytes;
};

inline std::vector<HostileCase> HostileCases() {
  // Bytes::header returns a reference to a temporary, but the lambda's deduced return type is
  // plain Bytes, so the caller gets its own copy.
  auto H = [](int32_t root = 1) { return Bytes().header(root); };
  auto S = [](int32_t id, std::string_view text) { return Bytes().u8(6).i32(id).str(text); };
  // A case that closes with end() cannot be refused merely for lacking the end record. String
  // lengths are stored seven bits per byte, low group first, with the high bit meaning "more
  // follows". FF FF FF FF 07 is thus 2^28-1 + 7*2^28 = 2^31-1, the largest int32, while a last
  // byte of 0F gives 2^32-1.
  std::vector<HostileCase> cases = {
      {"empty", {}},
      {"truncated header", Bytes().u8(0).i32(1).data},
      {"not a header", Bytes().u8(6).i32(1).i32(-1).i32(1).i32(0).data},
      {"wrong major version", Bytes().u8(0).i32(1).i32(-1).i32(2).i32(0).end().data},
      {"no message end", (H() + S(1, "x")).data},
      {"root missing", (H(5) + S(1, "x")).end().data},
      {"truncated string", (H() + Bytes().u8(6).i32(1).u8(10).raw("abc")).data},
      {"string length past the stream", (H() + Bytes().u8(6).i32(1).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x07)).end().data},
      {"string length of six groups", (H() + Bytes().u8(6).i32(1).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0)).end().data},
      {"string length above 2^31", (H() + Bytes().u8(6).i32(1).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x0F)).end().data},
      {"invalid UTF-8", (H() + Bytes().u8(6).i32(1).str("\xC3\x28")).end().data},
      {"overlong UTF-8", (H() + Bytes().u8(6).i32(1).str("\xC0\x80")).end().data},
      {"UTF-8 surrogate", (H() + Bytes().u8(6).i32(1).str("\xED\xA0\x80")).end().data},
      {"truncated UTF-8", (H() + Bytes().u8(6).i32(1).str("\xE2\x82")).end().data},
      {"negative array length", (H() + Bytes().u8(15).i32(1).i32(-1).u8(8)).end().data},
      {"huge primitive array", (H() + Bytes().u8(15).i32(1).i32(0x7FFFFFFF).u8(8).i32(0)).end().data},
      {"huge string array", (H() + Bytes().u8(17).i32(1).i32(0x7FFFFFFF) + S(2, "x")).end().data},
      {"negative member count", (H() + Bytes().u8(4).i32(1).str("C").i32(-1)).end().data},
      {"huge member count", (H() + Bytes().u8(4).i32(1).str("C").i32(0x7FFFFFFF).str("a")).end().data},
      {"reference to a missing id", (H() + Bytes().objectClass(1, "C", 1).u8(9).i32(42)).end().data},
      {"duplicate object id", (H() + Bytes().objectClass(1, "C", 1).u8(9).i32(2) + S(2, "a") + S(2, "b")).end().data},
      {"duplicate library id", (H() + Bytes().u8(12).i32(2).str("L").u8(12).i32(2).str("M") + S(1, "x")).end().data},
      {"object id 0", (H(0) + S(0, "x")).end().data},
      {"self-reference", (H() + Bytes().objectClass(1, "C", 1).u8(9).i32(1)).end().data},
      {"cycle of two", (H() + Bytes().objectClass(1, "C", 1).u8(9).i32(2) + Bytes().objectClass(2, "D", 1).u8(9).i32(1)).end().data},
      {"cycle through an array", (H() + Bytes().objectClass(1, "C", 1).u8(9).i32(2) + Bytes().u8(16).i32(2).i32(1).u8(9).i32(1)).end().data},
      {"method call", (H() + Bytes().u8(21).i32(0x12)).end().data},
      {"method return", (H() + Bytes().u8(22).i32(0x12)).end().data},
      {"unknown record type", (H() + Bytes().u8(0x20)).end().data},
      {"untyped class record", (H() + Bytes().u8(2).i32(1).str("C").i32(0)).end().data},
      {"null run past the array", (H() + Bytes().u8(17).i32(1).i32(2).u8(13).u8(3)).end().data},
      {"long null run past the array", (H() + Bytes().u8(17).i32(1).i32(2).u8(14).i32(0x7FFFFFFF)).end().data},
      {"negative null run", (H() + Bytes().u8(17).i32(1).i32(2).u8(14).i32(-1)).end().data},
      {"empty null run", (H() + Bytes().u8(17).i32(1).i32(2).u8(13).u8(0)).end().data},
      {"null run as a class member", (H() + Bytes().objectClass(1, "C", 1).u8(13).u8(1)).end().data},
      {"unknown library", (H() + Bytes().u8(5).i32(1).str("C").i32(0).i32(7)).end().data},
      {"unknown class metadata", (H() + Bytes().u8(1).i32(1).i32(9)).end().data},
      {"invalid primitive type 4", (H() + Bytes().u8(15).i32(1).i32(1).u8(4).u8(0)).end().data},
      {"primitive type String in an array", (H() + Bytes().u8(15).i32(1).i32(1).u8(18).u8(0)).end().data},
      {"invalid binary type", (H() + Bytes().u8(4).i32(1).str("C").i32(1).str("a").u8(8)).end().data},
      {"rectangular array", (H() + Bytes().u8(7).i32(1).u8(2).i32(2).i32(1).i32(1).u8(0).u8(8).i32(0)).end().data},
      {"array of rank 2", (H() + Bytes().u8(7).i32(1).u8(0).i32(2).i32(1).u8(0).u8(8).i32(0)).end().data},
      {"truncated primitive member",
       (H() + Bytes().u8(4).i32(1).str("C").i32(1).str("a").u8(0).u8(9).i32(5)).data},
  };
  // Inline records nested far deeper than any real struct.
  Bytes deep = H();
  // Each record declares one Object member and writes no value for it, so the next record is read
  // as that value, one level further down. Ids run from 1 to 200 without repeating, which keeps
  // this apart from the duplicate id case.
  for (int i = 0; i < 200; ++i) deep.objectClass(i + 1, "C", 1);
  cases.push_back({"deeply nested inline records", deep.data});
  return cases;
}

}  // namespace engine::nrbf::test
