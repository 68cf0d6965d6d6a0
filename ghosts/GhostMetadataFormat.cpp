/*
 * Turns ghost metadata into a binary stream with a single class record as root, and back.
 * MetadataInfo declares the members, Write supplies their values by position and Read fetches them
 * by name. The colour travels as a separate array of three floats, which the metadata's own hooks
 * fill before writing and unpack after reading.
 */
#include "ghosts/GhostMetadataFormat.h"

#include "core/PlayerDataFormat.h"
#include "engine/nrbf/DotNet.h"
#include "engine/nrbf/Reader.h"
#include "engine/nrbf/SerializationError.h"
#include "engine/nrbf/Writer.h"

namespace cragway {

using namespace engine::nrbf;

// Reaches the private stored colour on behalf of the format.
struct GhostMetadataAccess {
  // Returns a reference, so Read can move the loaded array straight into the private member.
  static std::optional<std::vector<float>>& Store(GhostMetadata& m) { return m.avatarBackgroundColorStore; }
};

namespace {

// Names, types and the values listed in Write are matched by position, 11 of each. A member added
// or moved in one list must be added or moved in the other two, and a renamed one would not be
// found in files already stored.
ClassInfo MetadataInfo() {
  const MemberType text = MemberType::String();
  ClassInfo info;
  info.name = std::string(GhostMetadataFormat::kClassName);
  info.library = std::string(kStoredLibraryName);
  info.memberNames = {"level", "ride",     "url",      "personalBest", "nick", "id",
                      "distance", "time", "progress", "avatarUrl",    "avatarBackgroundColorStore"};
  info.memberTypes = {text,
                      TypeRef::Guid().member,
                      text,
                      MemberType::Of(PrimitiveType::Boolean),
                      text,
                      text,
                      MemberType::Of(PrimitiveType::Int32),
                      MemberType::Of(PrimitiveType::Single),
                      MemberType::Of(PrimitiveType::Single),
                      text,
                      MemberType::PrimitiveArrayOf(PrimitiveType::Single)};
  return info;
}

}  // namespace

std::vector<uint8_t> GhostMetadataFormat::Write(const GhostMetadata& metadata) {
  // The hook fills a member, and the argument is const, so it runs on a copy.
  GhostMetadata m = metadata;
  m.OnSerializing();
  // The hook has just set the array, so dereferencing it below is valid.
  const auto& store = GhostMetadataAccess::Store(m);
  Builder b;
  b.SetRoot(b.Class(b.Info("GhostMetadata", MetadataInfo),
                    {b.String(m.level), b.Guid(m.ride), b.String(m.url), m.personalBest, b.String(m.nick),
                     b.String(m.id), m.distance, m.time, m.progress, b.String(m.avatarUrl),
                     b.SingleArray(*store)}));
  return engine::nrbf::Write(b.document());
}

GhostMetadata GhostMetadataFormat::Read(std::span<const uint8_t> stream) {
  const Document doc = engine::nrbf::Read(stream);
  const View v(doc);
  const ClassObject& r = v.Root(kClassName);
  GhostMetadata m;
  m.level = v.OptString(r.Member("level"));
  m.ride = v.Guid(r.Member("ride"));
  m.url = v.OptString(r.Member("url"));
  m.personalBest = v.Bool(r.Member("personalBest"));
  m.nick = v.OptString(r.Member("nick"));
  m.id = v.OptString(r.Member("id"));
  m.distance = v.Int32(r.Member("distance"));
  m.time = v.Single(r.Member("time"));
  m.progress = v.Single(r.Member("progress"));
  m.avatarUrl = v.OptString(r.Member("avatarUrl"));
  auto store = v.SingleArray(r.Member("avatarBackgroundColorStore"));
  // The storing hook always writes three elements; anything else is a
  // damaged file (the loading hook would index past the array).
  if (!store || store->size() != 3) throw SerializationError("avatar colour must have three elements");
  // The hook reads the array, so it has to be in place first. A colour stored as (0.5, 0.25, 1)
  // comes back with those values and alpha 1, whatever its alpha was before storing.
  GhostMetadataAccess::Store(m) = std::move(store);
  m.OnDeserialized();
  return m;
}

}  // namespace cragway
