// The directional light that "Lit/*" shaders use, and the quality levels that
// decide whether it casts real (hard) shadows.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

enum class LightShadows { None = 0, Hard = 1, Soft = 2 };
enum class ShadowQuality { Disable = 0, HardOnly = 1, All = 2 };

// A directional light shining along its transform's forward axis. The first
// enabled one lights the scene.
class Light final : public Component {
  ENGINE_COMPONENT(Light)

  ~Light() override;

  Color color = Color::White();
  float intensity = 1.0f;
  LightShadows shadows = LightShadows::Hard;
  float shadowStrength = 0.6f;
  Color ambient{0.45f, 0.45f, 0.5f, 1};

  Vec3 direction() const;
  static Light* main();

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
};

// Quality levels, lowest first. Each level has a name and a shadow setting;
// `shadows` may be overridden until the level changes again.
class QualitySettings {
 public:
  struct Level {
    std::string name;
    ShadowQuality shadows;
    int shadowResolution;  // shadow map size in pixels
  };
  static const std::vector<Level>& levels();
  static std::vector<std::string> names();
  static int GetQualityLevel() { return level_; }
  static void SetQualityLevel(int index);
  static void IncreaseLevel();
  static void DecreaseLevel();
  static ShadowQuality shadows() { return shadows_; }
  static void setShadows(ShadowQuality q) { shadows_ = q; }
  static int shadowResolution();
  // Back to the default level.
  static void Reset();

 private:
  static inline int level_ = 3;
  static inline ShadowQuality shadows_ = ShadowQuality::HardOnly;
};

}  // namespace engine
