// Parsed scene and template files are kept while their file is unchanged:
// every kind of edit is seen, broken files are reported at every load, and
// objects built from kept documents equal freshly read ones.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdlib.h>

#include "engine/core/AssetFiles.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "tests/support/TempAssets.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Writes scenes and templates into a temporary asset folder, loads them, then edits, breaks or
// removes the files and loads again. The probe component carries the values that tell an old
// document from a new one. Two kinds of memory are involved: built templates, which Runtime::Reset
// drops, and parsed documents, which outlive it until their file changes or AssetFiles::ClearJson
// is called. Scene edits are therefore checked without a reset in between, template edits after
// one.
class CacheProbe : public Component {
  ENGINE_COMPONENT(CacheProbe)
  int value = 0;
  std::string text;
  Vec3 offset;
  Ref<GameObject> target;
  // These names are the keys used in the JSON texts below; a key not listed here makes the load
  // fail.
  void Reflect(Fields& f) override {
    f.field("value", value).field("text", text).field("offset", offset).field("target", target);
  }
};
ENGINE_REGISTER_COMPONENT(CacheProbe)

class AssetCache : public cragway::test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ComponentType::Register(CacheProbe::StaticType());
  }
  // Returns the full path, which the tests use to change file times and to look for the file in
  // error messages.
  fs::path Write(const std::string& relative, const std::string& text) { return assets_.Write(relative, text); }
  // A scene of one object holding a probe with `value`.
  static std::string SceneText(const std::string& name, int value) {
    // The name is spliced in without escaping, so it must be plain text. Names and values of equal
    // length give texts of equal size, as A with 1 and B with 2 do, and the same-size edits depend
    // on that.
    return R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "CacheProbe", "value": )" +
           std::to_string(value) + "}]}]}";
  }
  cragway::test::TempAssets assets_;
};

// Edits that keep the size still change the file's identity: a newer time,
// or another file put in its place.
TEST_F(AssetCache, SceneFilesAreReadAgainAfterEveryKindOfEdit) {
  struct Edit {
    const char* what;
    void (*apply)(const fs::path& file, const std::string& text);
  };
  const Edit edits[] = {
      {"rewritten longer",
       [](const fs::path& f, const std::string& t) { std::ofstream(f, std::ios::trunc) << t << "   "; }},
      {"same size, newer time",
       [](const fs::path& f, const std::string& t) {
         // Read before writing, because the write itself changes the time.
         auto before = fs::last_write_time(f);
         // The temporary stream closes at the end of this statement, so the text is on file before
         // the time is set.
         std::ofstream(f, std::ios::trunc) << t;
         // Five seconds ahead, so the times differ even where the file system stores them
         // coarsely.
         fs::last_write_time(f, before + std::chrono::seconds(5));
       }},
      {"same size and time, another file moved in",
       [](const fs::path& f, const std::string& t) {
         auto before = fs::last_write_time(f);
         fs::path other = f.string() + ".new";
         std::ofstream(other, std::ios::trunc) << t;
         // Size and time now both match the old file, so once renamed into place it differs just
         // by being another file.
         fs::last_write_time(other, before);
         fs::rename(other, f);
       }},
  };
  for (const Edit& e : edits) {
    // Each edit starts from a fresh world and from the file holding A with 1, so the cases do not
    // affect each other.
    Runtime::Reset();
    fs::path file = Write("scenes/Probe.json", SceneText("A", 1));
    ASSERT_NE(SceneManager::LoadSceneNow("Probe"), nullptr) << e.what;
    ASSERT_NE(GameObject::Find("A"), nullptr) << e.what;
    std::shared_ptr<const Json> kept = AssetFiles::ReadJson(file.string());
    // Compares pointers: the second read must hand out the same document, not an equal one.
    EXPECT_EQ(AssetFiles::ReadJson(file.string()), kept) << "an unchanged file is parsed once";

    e.apply(file, SceneText("B", 2));
    ASSERT_NE(SceneManager::LoadSceneNow("Probe"), nullptr) << e.what;
    // A must be gone as well, which shows the new load replaced the scene.
    EXPECT_EQ(GameObject::Find("A"), nullptr) << e.what;
    GameObject* b = GameObject::Find("B");
    ASSERT_NE(b, nullptr) << e.what;
    EXPECT_EQ(b->GetComponent<CacheProbe>()->value, 2) << e.what;
  }
}

TEST_F(AssetCache, BrokenAndMissingFilesAreReportedAtEveryLoad) {
  // The text breaks off inside the array, so parsing itself fails.
  fs::path scene = Write("scenes/Broken.json", R"({"objects": [ {"name": "X" )");
  for (int i = 0; i < 2; ++i) {
    // A new capture in each round makes the count apply to one load; a failure remembered silently
    // would give zero in the second.
    LogCapture log;
    EXPECT_EQ(SceneManager::LoadSceneNow("Broken"), nullptr);
    ASSERT_EQ(log.count(LogLevel::Error), 1u) << "load " << i;
    EXPECT_NE(log.entries()[0].text.find(scene.string()), std::string::npos) << log.entries()[0].text;
  }
  // The same path with valid text must load, so the earlier failures may not stick to the name.
  Write("scenes/Broken.json", SceneText("Fixed", 3));
  ASSERT_NE(SceneManager::LoadSceneNow("Broken"), nullptr);
  EXPECT_NE(GameObject::Find("Fixed"), nullptr);
  fs::remove(scene);
  {
    LogCapture log;
    EXPECT_EQ(SceneManager::LoadSceneNow("Broken"), nullptr) << "a removed file is not served from memory";
    EXPECT_TRUE(log.contains("not found"));
  }

  // Valid JSON with a misspelled key: it parses, and the failure comes when the component's fields
  // are read. The message must name both the key and the file.
  fs::path tmpl = Write("templates/Bad.json", R"({"name": "Bad", "components": [{"type": "CacheProbe", "valu": 1}]})");
  for (int i = 0; i < 2; ++i) {
    Runtime::Reset();
    LogCapture log;
    EXPECT_EQ(Prefab::Load("Bad"), nullptr);
    ASSERT_EQ(log.count(LogLevel::Error), 1u) << "load " << i;
    EXPECT_NE(log.entries()[0].text.find("has no field 'valu'"), std::string::npos) << log.entries()[0].text;
    EXPECT_NE(log.entries()[0].text.find(tmpl.string()), std::string::npos) << log.entries()[0].text;
  }
  Runtime::Reset();
  Write("templates/Bad.json", "{ not json");
  LogCapture log;
  EXPECT_EQ(Prefab::Load("Bad"), nullptr);
  EXPECT_EQ(log.count(LogLevel::Error), 1u);
}

TEST_F(AssetCache, TemplatesFollowTheirFileAcrossResetsAndBuildLikeFreshOnes) {
  const std::string car = R"({"name": "Car", "position": [1, 2, 0], "children": [{"name": "wheel"}],
      "components": [{"type": "CacheProbe", "value": 7, "text": "chassis", "offset": [0.5, 1],
                      "target": "Car/wheel"}]})";
  Write("templates/Car.json", car);
  // The scene overrides the template's 7 with 9, so the value also shows that overrides are
  // applied to the built object.
  Write("scenes/Garage.json", R"({"objects": [{"template": "Car", "set": {"CacheProbe": {"value": 9}}}]})");

  auto dumpScene = [] {
    Scene* s = SceneManager::LoadSceneNow("Garage");
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda returns one.
    // The null check below then avoids using a missing scene.
    EXPECT_NE(s, nullptr);
    return s && s->rootCount() == 1 ? SceneIO::Dump(s->root(0)) : Json();
  };
  Json first = dumpScene();
  GameObject* made = GameObject::Find("Car");
  ASSERT_NE(made, nullptr);
  auto* probe = made->GetComponent<CacheProbe>();
  EXPECT_EQ(probe->value, 9);
  // The template names its target by path; the built object must point at its own wheel, not at
  // the template's.
  EXPECT_EQ(probe->target.get(), &made->transform().Find("wheel")->gameObject()) << "references point into the copy";

  Runtime::Reset();
  Json kept = dumpScene();  // scene and template from kept documents
  Runtime::Reset();
  // The reset removed the built template; clearing the documents too forces both files to be
  // parsed anew for the comparison.
  AssetFiles::ClearJson();
  Json fresh = dumpScene();
  EXPECT_EQ(kept, first);
  EXPECT_EQ(kept, fresh);

  // An edited template is used after the reset that drops the built one.
  Write("templates/Car.json", R"({"name": "Car", "components": [{"type": "CacheProbe", "value": 70, "text": "new"}]})");
  Runtime::Reset();
  const Prefab& p = Prefab::Require("Car");
  // Reads the template's own root, where the scene's override to 9 plays no part.
  EXPECT_EQ(p.root().GetComponent<CacheProbe>()->value, 70);
  EXPECT_EQ(p.root().GetComponent<CacheProbe>()->text, "new");
}

// Resolve answers as Application::AssetPath and Stamp would together, for
// every layout of the generated and plain folders; kept documents and
// templates follow a file that appears in or leaves the generated folder.
TEST_F(AssetCache, ResolvedFilesMatchAssetPathAndFollowTheGeneratedFolder) {
  cragway::test::TempAssets generatedDir;  // only its folder is used
  // Makes assets_ the plain folder, so that Write fills one layer and generatedDir the other.
  Application::setAssetsPath(assets_.dir().string());
  const char* before = std::getenv("CRAGWAY_GENERATED_ASSETS");
  // Copied now, because setenv may invalidate the text that getenv returned.
  const std::string saved = before ? before : "";
  setenv("CRAGWAY_GENERATED_ASSETS", generatedDir.dir().c_str(), 1);
  struct Case {
    const char* relative;
    bool inAssets, inGenerated, generatedIsFolder;
  };
  const Case cases[] = {
      {"a/plain.json", true, false, false},  {"a/both.json", true, true, false},
      {"a/gen.json", false, true, false},    {"a/none.json", false, false, false},
      {"a/folder.json", true, false, true},
  };
  for (const Case& c : cases) {
    if (c.inAssets) Write(c.relative, "1");
    // Two characters against one in the plain file, so the stamps of the two copies differ in
    // size.
    if (c.inGenerated) generatedDir.Write(c.relative, "22");
    if (c.generatedIsFolder) fs::create_directories(generatedDir.dir() / c.relative);
    std::optional<FileStamp> stamp;
    const std::string file = AssetFiles::Resolve(c.relative, stamp);
    EXPECT_EQ(file, Application::AssetPath(c.relative)) << c.relative;
    EXPECT_EQ(stamp, AssetFiles::Stamp(file)) << c.relative;
    // A stamp exists when a regular file is found. For a/folder.json this gives true != true, or
    // false, hence none: a folder in the generated place hides the plain file instead of falling
    // back to it.
    EXPECT_EQ(stamp.has_value(), c.inAssets != c.generatedIsFolder || c.inGenerated) << c.relative;
  }

  Write("templates/Car.json", R"({"name": "Car", "components": [{"type": "CacheProbe", "value": 1}]})");
  EXPECT_EQ(Prefab::Require("Car").root().GetComponent<CacheProbe>()->value, 1);
  // The plain copy stays in place, so reading 2 shows that the generated one wins; removing it
  // brings back 1.
  generatedDir.Write("templates/Car.json", R"({"name": "Car", "components": [{"type": "CacheProbe", "value": 2}]})");
  Runtime::Reset();
  EXPECT_EQ(Prefab::Require("Car").root().GetComponent<CacheProbe>()->value, 2) << "generated copy takes over";
  fs::remove(generatedDir.dir() / "templates/Car.json");
  Runtime::Reset();
  EXPECT_EQ(Prefab::Require("Car").root().GetComponent<CacheProbe>()->value, 1) << "plain file again";

  // The old pointer serves just to tell set from unset; the value comes from the copy. A variable
  // that was unset is removed again, not left empty.
  if (before) setenv("CRAGWAY_GENERATED_ASSETS", saved.c_str(), 1);
  else unsetenv("CRAGWAY_GENERATED_ASSETS");
}

}  // namespace
