// Scene and template files as a level editor, a mod or an attacker may write
// them: too deep, too large, numbers out of range, truncated, not a file.
// Each is refused with an error naming the file (and the object and field
// where there is one); none crashes, hangs or reaches the physics world.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/core/AssetFiles.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"
#include "tests/support/TempAssets.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace {

// The tests write JSON text into a temporary asset directory, load it by the scene name Hostile
// and compare the logged errors with expected fragments. Small string builders make the text, so a
// case can sit exactly at a limit or just past it, and HostileFields supplies fields with
// different value ranges. Two tests walk a table of cases with synchronous loads; the others start
// an asynchronous load and run a few frames until it is done. The cases share one file path, the
// runtime and the caches, so these are reset or overwritten between cases and between tests.
class HostileFields : public Component {
  ENGINE_COMPONENT(HostileFields)
  float mass = 1;
  // Holds at most 2147483647, so 1e20 and 2^40 (1099511627776) are both past its range.
  int32_t count = 0;
  // The range is 0 to 255, so 300 fails above it and -1 below it.
  uint8_t small = 0;
  std::vector<Vec2> points;
  void Reflect(Fields& f) override {
    // These strings are the keys the scene text uses and the names the errors must quote.
    f.field("mass", mass).field("count", count).field("small", small).field("points", points);
  }
};
ENGINE_REGISTER_COMPONENT(HostileFields)

std::string Nested(int depth) {
  std::string s;
  // Opens one object and its children list per level; the innermost list stays empty. Each level
  // costs two JSON nestings, so 200 objects with the two of the scene wrapper make 402, under the
  // parser's 512, while 1000 objects make 2002.
  for (int i = 0; i < depth; ++i) s += R"({"name": "n", "children": [)";
  for (int i = 0; i < depth; ++i) s += "]}";
  return s;
}

// Takes a comma-separated list of objects and inserts it as it is, without escaping.
std::string SceneText(const std::string& objects) { return R"({"objects": [)" + objects + "]}"; }

// Needs at least one key and value, because the comma after the type is always written and would
// otherwise be left dangling.
std::string WithFields(const std::string& fields) {
  return R"({"name": "Piece", "components": [{"type": "HostileFields", )" + fields + "}]}";
}

std::string Points(size_t n, double step) {
  std::string s = "[";
  // Points(3, 0.01) gives [[0.000000,0],[0.010000,0],[0.020000,0]]. With that step 100001 points
  // reach just x = 1000, so the count is refused and not a coordinate.
  for (size_t i = 0; i < n; ++i) s += (i ? ",[" : "[") + std::to_string(static_cast<double>(i) * step) + ",0]";
  return s + "]";
}

std::string Many(size_t n) {
  std::string s;
  // The comma goes before each object but the first, so Many(2) is a valid list of two.
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::string(R"({"name":"o"})");
  return s;
}

class HostileScenes : public cragway::test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Registered before any load, since the scene text names the component by the string
    // "HostileFields" alone.
    ComponentType::Register(HostileFields::StaticType());
  }
  void TearDown() override {
    // Tests reuse the same paths, so parsed templates and JSON are dropped here; otherwise one
    // test could be served what another had written.
    Prefab::ClearCache();
    AssetFiles::ClearJson();
    WorldTest::TearDown();
  }
  cragway::test::TempAssets assets_;
};

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> message;  // fragments of one logged error; empty: loads whole
};

TEST_F(HostileScenes, AreRefusedWithTheFileObjectAndField) {
  // Limits are tested in pairs: 64 levels load and 65 do not, 100000 points load and 100001 do
  // not. 1e39 is a valid double but above the float maximum of about 3.4e38. In the two adding-up
  // cases each value is acceptable alone: x scales of 1000 multiply to 1e9 at A/B/C, and 900000 +
  // 200000 puts A/B at 1100000. Layer 2^32 would turn into 0 if it were cut to 32 bits.
  const Case cases[] = {
      // Past the JSON depth limit the file is refused as it is parsed; below it, by the builder.
      {"nesting 20000 deep", SceneText(Nested(20000)), {"scenes/Hostile.json", "nested more than 512 deep"}},
      {"nesting 1000 deep", SceneText(Nested(1000)), {"scenes/Hostile.json", "nested more than 512 deep"}},
      {"nesting 200 deep", SceneText(Nested(200)), {"scenes/Hostile.json", "nest more than 64 deep"}},
      {"nesting 65 deep", SceneText(Nested(65)), {"scenes/Hostile.json", "nest more than 64 deep"}},
      {"nesting 64 deep", SceneText(Nested(64)), {}},
      {"position 1e308", SceneText(R"({"name": "Rock", "position": [1e308, 0, 0]})"),
       {"scenes/Hostile.json", "object 'Rock'", "field 'position'", "out of range"}},
      {"position beyond the world", SceneText(R"({"name": "Rock", "position": [0, -1000001]})"),
       {"object 'Rock'", "field 'position'", "out of range"}},
      {"scale 1e39", SceneText(R"({"name": "Rock", "scale": [1e39, 1, 1]})"), {"field 'scale'", "out of range"}},
      {"float field 1e308", SceneText(WithFields(R"("mass": 1e308)")), {"object 'Piece'", "field 'mass'", "out of range"}},
      {"point 1e308", SceneText(WithFields(R"("points": [[0, 0], [1e308, 1]])")), {"field 'points'", "out of range"}},
      {"integer field 1e20", SceneText(WithFields(R"("count": 1e20)")), {"field 'count'", "does not fit"}},
      {"integer field 2^40", SceneText(WithFields(R"("count": 1099511627776)")), {"field 'count'", "does not fit"}},
      {"small field 300", SceneText(WithFields(R"("small": 300)")), {"field 'small'", "does not fit"}},
      {"small field -1", SceneText(WithFields(R"("small": -1)")), {"field 'small'", "does not fit"}},
      {"scales multiplying past the world",
       SceneText(R"({"name": "A", "scale": [1000, 1000, 1], "children": [{"name": "B", "scale": [1000, 1000, 1],
                    "children": [{"name": "C", "scale": [1000, 1, 1]}]}]})"),
       {"object 'A/B/C'", "field 'scale'", "outside the world"}},
      {"positions adding up past the world",
       SceneText(R"({"name": "A", "position": [900000, 0], "children": [{"name": "B", "position": [200000, 0]}]})"),
       {"object 'A/B'", "field 'position'", "outside the world"}},
      {"layer 2^32", SceneText(R"({"name": "L", "layer": 4294967296})"), {"unknown layer"}},
      {"100001 points", SceneText(WithFields(R"("points": )" + Points(100001, 0.01))), {"field 'points'", "at most 100000"}},
      {"100000 points", SceneText(WithFields(R"("points": )" + Points(100000, 0.01))), {}},
      {"100001 objects", SceneText(Many(100001)), {"scenes/Hostile.json", "more than 100000 objects"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the previous case loaded, so the result belongs to this text alone.
    Runtime::Reset();
    assets_.Write("scenes/Hostile.json", c.text);
    // Created after the file is written and anew for each case, so it holds the messages of this
    // load.
    LogCapture log;
    Scene* s = SceneManager::LoadSceneNow("Hostile");
    if (c.message.empty()) {
      // ASSERT leaves the whole test, since the next line dereferences s.
      ASSERT_NE(s, nullptr);
      EXPECT_TRUE(s->loadedWhole());
      EXPECT_EQ(log.count(LogLevel::Error), 0u);
      continue;
    }
    EXPECT_TRUE(!s || !s->loadedWhole()) << "refused, or loaded but not whole";
    bool found = false;
    for (const auto& e : log.entries()) {
      // Starts false for anything but an error. The fragments must then meet in a single entry: a
      // file name in one message and the field in another do not count.
      bool all = e.level == LogLevel::Error;
      for (const std::string& m : c.message) all = all && e.text.find(m) != std::string::npos;
      found = found || all;
    }
    EXPECT_TRUE(found) << (log.entries().empty() ? std::string("nothing logged") : log.entries().front().text);
    EXPECT_LE(log.count(LogLevel::Error), 3u) << "one failure is reported once, not once per object";
  }
}

TEST_F(HostileScenes, TemplatesCountTowardsTheNestingLimit) {
  // A template 40 deep placed 30 deep: 69 levels in all.
  assets_.Write("templates/Tall.json", Nested(40));
  // Nested(29) ends with 29 times "]}", 58 characters, so inserting 58 from the end lands in the
  // innermost empty children list. The template's root becomes level 30 and its 40 levels end at
  // 69.
  std::string at30 = Nested(29);
  at30.insert(at30.size() - 29 * 2, R"({"template": "Tall"})");
  // A chain of templates each holding the next only as its root.
  for (int i = 0; i < 100; ++i)
    assets_.Write("templates/Chain" + std::to_string(i) + ".json",
                  R"({"template": "Chain)" + std::to_string(i + 1) + R"("})");
  // Ends the chain with a real file, so its length is what gets refused and not a missing
  // template.
  assets_.Write("templates/Chain100.json", R"({"name": "end"})");
  // The parts are within the limit by themselves: 29 levels in the scene, 40 in Tall. The chain
  // adds no child objects at all, which shows that templates standing in for each other's root are
  // counted too.
  const Case cases[] = {
      {"template below 29 objects", SceneText(at30), {"scenes/Hostile.json", "nest more than 64 deep with template 'Tall'"}},
      {"template chain of 100", SceneText(R"({"template": "Chain0"})"), {"templates nest more than 64 deep"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    // Makes this case read its templates again instead of finding those of the case before.
    Prefab::ClearCache();
    assets_.Write("scenes/Hostile.json", c.text);
    LogCapture log;
    Scene* s = SceneManager::LoadSceneNow("Hostile");
    // The scene must exist here: its file parses, and the failure lies in one object.
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->loadedWhole());
    bool found = false;
    for (const auto& e : log.entries()) {
      bool all = true;
      for (const std::string& m : c.message) all = all && e.text.find(m) != std::string::npos;
      found = found || all;
    }
    EXPECT_TRUE(found) << (log.entries().empty() ? std::string("nothing logged") : log.entries().front().text);
  }
}

TEST_F(HostileScenes, FilesThatAreNotWholeSceneFilesAreNotLoaded) {
  struct FileCase {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; the conversion also
    // fixes their auto parameter to TempAssets.
    void (*make)(const cragway::test::TempAssets&);
    const char* message;
  };
  const FileCase cases[] = {
      {"truncated", [](const auto& a) { a.Write("scenes/Hostile.json", std::string(R"({"objects": [{"name": "X")")); },
       "scenes/Hostile.json"},
      {"not JSON", [](const auto& a) { a.Write("scenes/Hostile.json", std::string("\x89PNG\r\n")); }, "scenes/Hostile.json"},
      {"a FIFO", [](const auto& a) {
         // mkfifo does not create parent directories, and this case writes no file that would.
         // Opening a FIFO for reading blocks until a writer appears, and none does, so a plain
         // open would hang the test.
         std::filesystem::create_directories(a.dir() / "scenes");
         ASSERT_EQ(::mkfifo((a.dir() / "scenes/Hostile.json").c_str(), 0600), 0);
       },
       "is not a regular file"},
      {"larger than 16 MiB", [](const auto& a) {
         // 17 << 20 is 17825792 characters, one MiB over the limit of 16777216 bytes. The text is
         // otherwise well-formed, so size is the sole ground for refusal.
         a.Write("scenes/Hostile.json", SceneText(R"({"name": "pad", "tag": ")" + std::string(17u << 20, 'x') + "\"}"));
       },
       "bytes, more than the"},
      {"a list nested 100000 deep", [](const auto& a) {
         // The brackets balance, so depth is the fault, this time inside a field value instead of
         // the object tree.
         a.Write("scenes/Hostile.json", SceneText(WithFields(R"("points": )" + std::string(100000, '[') +
                                                        std::string(100000, ']'))));
       },
       "nested more than 512 deep"},
      {"missing", [](const auto&) {}, "not found"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's file, above all the FIFO, which a later write would open and
    // block on. It is also what makes the "missing" case missing. With nothing there, remove just
    // returns false.
    std::filesystem::remove(assets_.dir() / "scenes/Hostile.json");
    c.make(assets_);
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    auto op = SceneManager::LoadSceneAsync("Hostile");
    // Caps the wait at five frames, so a load that never finishes fails the check below instead of
    // looping forever.
    for (int i = 0; i < 5 && !op->isDone(); ++i) Frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
    // A file refused as a whole leaves no scene behind, unlike a scene with one broken object.
    EXPECT_EQ(SceneManager::GetSceneByName("Hostile"), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, c.message)) << (log.entries().empty() ? "" : log.entries().front().text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

TEST_F(HostileScenes, ASceneWithABrokenObjectLoadsButNotWhole) {
  // 1e300 is a finite double but far beyond a float and the world, so the second object fails
  // while the first is fine.
  assets_.Write("scenes/Hostile.json", SceneText(R"({"name": "good"}, {"name": "bad", "position": [1e300, 0]})"));
  LogCapture log;
  auto op = SceneManager::LoadSceneAsync("Hostile");
  for (int i = 0; i < 3 && !op->isDone(); ++i) Frames(1);
  ASSERT_TRUE(op->isDone());
  EXPECT_TRUE(op->failed()) << "a load that left an object out is a failed load";
  Scene* s = SceneManager::GetSceneByName("Hostile");
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->loadedWhole());
  // The good object alone remains; the bad one is left out entirely, not placed at some default
  // position.
  EXPECT_EQ(s->rootCount(), 1u);
}

}  // namespace
