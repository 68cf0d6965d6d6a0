// Names of the 32 object layers (used by physics masks, cameras and the UI).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace engine {

class LayerMask {
 public:
  // -1 when no layer has that name.
  static int NameToLayer(const std::string& name);
  static std::string LayerToName(int layer);
  static void SetLayerName(int layer, const std::string& name);
  // Mask of the named layers (unknown names are ignored).
  static uint32_t GetMask(std::initializer_list<const char*> names);
  static void ResetNames();
};

}  // namespace engine
