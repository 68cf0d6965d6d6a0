// Feeds arbitrary bytes to the scene and template loader: as a template
// ("Fuzz", which the scene may instance) and as a scene. Every input must
// end in a built tree, a logged error or a LoadError; never a crash, a
// sanitizer report, a runaway allocation or unbounded recursion.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "engine/core/AssetFiles.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Register.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"

namespace {

using namespace engine;

enum class Kind { A = 0, B = 1 };

// Field kinds the game's components use: numbers, lists of points, texts,
// references and template names.
class FuzzFields : public Component {
  ENGINE_COMPONENT(FuzzFields)
  float f = 0;
  double d = 0;
  int32_t i = 0;
  uint8_t u = 0;
  int64_t l = 0;
  bool b = false;
  Kind kind = Kind::A;
  std::string text;
  Vec2 v2;
  Vec3 v3;
  Color color;
  std::vector<Vec2> points;
  std::vector<std::vector<float>> rows;
  std::optional<float> maybe;
  Ref<GameObject> target;
  Ref<FuzzFields> peer;
  PrefabRef prefab;
  void Reflect(Fields& fl) override {
    fl.field("f", f).field("d", d).field("i", i).field("u", u).field("l", l).field("b", b).field("kind", kind);
    fl.field("text", text).field("v2", v2).field("v3", v3).field("color", color).field("points", points);
    fl.field("rows", rows).field("maybe", maybe).field("target", target).field("peer", peer).field("prefab", prefab);
  }
};
ENGINE_REGISTER_COMPONENT(FuzzFields)

bool Init() {
  Log::SetSink([](LogLevel, std::string_view) {});  // refusals are expected; only crashes count
  RegisterCore();
  ComponentType::Register(FuzzFields::StaticType());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Init();
  (void)ready;
  // Parsed as the game parses asset files.
  Json j;
  try {
    j = AssetFiles::ParseJson(data, data + size, "fuzz");
  } catch (const std::exception&) {
    return 0;
  }
  Runtime::Reset();
  Prefab::ClearCache();
  Prefab::Register("Fuzz", j);
  if (const Prefab* p = Prefab::Load("Fuzz")) {
    // A built template copies and dumps like any other.
    GameObject* copy = Instantiate(*p);
    if (!copy) __builtin_trap();
    (void)SceneIO::Dump(*copy);
  }
  SceneManager::RegisterScene("Fuzz", j);
  if (Scene* s = SceneManager::LoadSceneNow("Fuzz")) {
    for (int frame = 0; frame < 2; ++frame) Runtime::Get().Frame(1.0 / 60);
    (void)s;
  }
  SceneManager::UnregisterScene("Fuzz");
  Runtime::Reset();
  Prefab::ClearCache();
  return 0;
}
