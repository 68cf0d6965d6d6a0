#pragma once

// What is known about a stored ghost, kept beside the track as an .meta file
// (stored form in GhostMetadataFormat).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/nrbf/Guid.h"

namespace cragway {

struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// Whatever shows a driver's avatar: a stored ghost's metadata, a
// leaderboard row.
class IAvatarDetails {
 public:
  virtual ~IAvatarDetails() = default;
  virtual void SetAvatarUrl(std::optional<std::string> url) = 0;
  virtual void SetAvatarBackgroundColor(const Color& color) = 0;
  friend bool operator==(const IAvatarDetails&, const IAvatarDetails&) = default;

 protected:
  IAvatarDetails() = default;
  IAvatarDetails(const IAvatarDetails&) = default;
  IAvatarDetails& operator=(const IAvatarDetails&) = default;
};

class GhostMetadata : public IAvatarDetails {
 public:
  void SetAvatarUrl(std::optional<std::string> url) override { avatarUrl = std::move(url); }
  void SetAvatarBackgroundColor(const Color& color) override { avatarBackgroundColor = color; }

  // Serialization hooks. Before storing: the colour's red, green and blue
  // become the stored array (alpha is not kept). After loading: the colour
  // is rebuilt from the three stored elements with alpha 1.
  void OnSerializing();
  void OnDeserialized();

  friend bool operator==(const GhostMetadata&, const GhostMetadata&) = default;

  std::optional<std::string> level;
  engine::nrbf::Guid ride;
  std::optional<std::string> url;
  bool personalBest = false;
  std::optional<std::string> nick;
  std::optional<std::string> id;
  int32_t distance = 0;
  float time = 0;
  float progress = 0;
  std::optional<std::string> avatarUrl;
  Color avatarBackgroundColor;  // not stored

 private:
  friend struct GhostMetadataAccess;
  std::optional<std::vector<float>> avatarBackgroundColorStore;
};

}  // namespace cragway
