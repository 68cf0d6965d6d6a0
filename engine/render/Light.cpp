/*
 * Registers lights with RenderWorld while they are enabled, and keeps the global quality level
 * with its shadow settings. Changing the level also sets the shadow mode from the level table,
 * while the shadow resolution is looked up there on each call.
 */
#include "engine/render/Light.h"

#include <algorithm>

#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderWorld.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Light)

Light::~Light() { RenderWorld::Get().Remove(this); }

Vec3 Light::direction() const { return transform().forward().normalized(); }

Light* Light::main() {
  for (Light* l : RenderWorld::Get().lights())
    if (l->isActiveAndEnabled()) return l;
  return nullptr;
}

void Light::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("color", color);
  f.field("intensity", intensity);
  f.field("shadows", shadows);
  f.field("shadowStrength", shadowStrength);
  f.field("ambient", ambient);
}

void Light::OnEnable() { RenderWorld::Get().Add(this); }
void Light::OnDisable() { RenderWorld::Get().Remove(this); }

// ---- quality ----

const std::vector<QualitySettings::Level>& QualitySettings::levels() {
  static const std::vector<Level> l = {
      {"Fastest", ShadowQuality::Disable, 512},  {"Fast", ShadowQuality::Disable, 512},
      {"Simple", ShadowQuality::HardOnly, 1024}, {"Good", ShadowQuality::HardOnly, 2048},
      {"Beautiful", ShadowQuality::All, 2048},   {"Fantastic", ShadowQuality::All, 4096},
  };
  return l;
}

std::vector<std::string> QualitySettings::names() {
  std::vector<std::string> out;
  for (const Level& l : levels()) out.push_back(l.name);
  return out;
}

void QualitySettings::SetQualityLevel(int index) {
  // Clamped to the table, so -1 gives level 0 and 9 gives level 5. IncreaseLevel and DecreaseLevel
  // rely on this at the ends.
  level_ = std::clamp(index, 0, static_cast<int>(levels().size()) - 1);
  // Drops a setShadows override, even when the level stays the same.
  shadows_ = levels()[static_cast<size_t>(level_)].shadows;
}

void QualitySettings::IncreaseLevel() { SetQualityLevel(level_ + 1); }
void QualitySettings::DecreaseLevel() { SetQualityLevel(level_ - 1); }
int QualitySettings::shadowResolution() { return levels()[static_cast<size_t>(level_)].shadowResolution; }
// Level 3 is "Good" with hard shadows; the initial level_ and shadows_ in the class repeat this
// and must change with it.
void QualitySettings::Reset() { SetQualityLevel(3); }

}  // namespace engine
