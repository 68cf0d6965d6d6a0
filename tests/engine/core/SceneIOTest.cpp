// Scene and template files, Instantiate and dumps.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace {

// Objects described in JSON are loaded as templates or scenes, copied and dumped, and Linker
// components on them show whether values and references survive. A reference is written as a path,
// such as Car/wheel for an object and Car/wheel:Linker for a component, and must end at the
// matching object of the tree it was loaded or copied into. Templates have to be registered before
// a scene or an Instantiate call asks for them by name. A second, parameterized fixture feeds in
// scenes with one fault each and checks the single error they cause.
enum class Mode { Idle = 0, Drive = 1 };

class Linker : public Component {
  ENGINE_COMPONENT(Linker)
  float speed = 1.5f;
  int count = 0;
  bool flag = false;
  std::string text = "default";
  Mode mode = Mode::Idle;
  Vec3 offset;
  Color tint;
  std::vector<float> values;
  Ref<GameObject> target;
  Ref<Transform> where;
  Ref<Linker> peer;
  // The strings are the JSON keys. A key in a component that is not listed here is reported as an
  // unknown field, as the "sped" case shows.
  void Reflect(Fields& f) override {
    f.field("speed", speed).field("count", count).field("flag", flag).field("text", text);
    f.field("mode", mode).field("offset", offset).field("tint", tint).field("values", values);
    f.field("target", target).field("where", where).field("peer", peer);
  }
};
ENGINE_REGISTER_COMPONENT(Linker)

const char* kCar = R"({
  "name": "Car", "tag": "Player", "layer": 8, "position": [1, 2, 0],
  "components": [ { "type": "Linker", "speed": 3, "text": "chassis", "mode": 1, "tint": "#ff000080",
                    "values": [1, 2], "target": "Car/wheel", "where": "Car/wheel", "peer": "Car/wheel:Linker" } ],
  "children": [ { "name": "wheel", "position": [0.5, -0.5],
                  "components": [ { "type": "Linker", "peer": "Car:Linker", "target": "Car" } ] } ]
})";

class Files : public cragway::test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Needed before any load, because the JSON finds the type by its name.
    ComponentType::Register(Linker::StaticType());
  }
};

TEST_F(Files, TemplateFieldsAndReferencesLoad) {
  Prefab::Register("Car", Json::parse(kCar));
  const Prefab& p = Prefab::Require("Car");
  EXPECT_FALSE(p.root().activeInHierarchy()) << "templates are never live";

  // The position passed here replaces the template's own (1, 2, 0).
  GameObject* car = Instantiate(p, Vec3{5, 0, 0}, Quat::Identity());
  ASSERT_NE(car, nullptr);
  // The copy's name gets a suffix, yet the references written as "Car/..." in the template still
  // resolve, as the checks below show.
  EXPECT_EQ(car->name(), "Car(Clone)");
  EXPECT_EQ(car->tag(), "Player");
  EXPECT_EQ(car->layer(), 8);
  EXPECT_EQ(car->transform().position(), (Vec3{5, 0, 0}));
  auto* l = car->GetComponent<Linker>();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->speed, 3);
  EXPECT_EQ(l->count, 0) << "unset fields keep their defaults";
  EXPECT_EQ(l->text, "chassis");
  // Enums are written as numbers in the JSON: 1 is Drive.
  EXPECT_EQ(l->mode, Mode::Drive);
  // The last two hex digits of "#ff000080" are the alpha: 0x80 is 128, out of 255.
  EXPECT_NEAR(l->tint.a, 128.0f / 255.0f, 1e-6);
  EXPECT_EQ(l->values, (std::vector<float>{1, 2}));

  // Find may give null, so it is checked before the dereference; the ASSERT then stops the test
  // cleanly.
  GameObject* wheel = car->transform().Find("wheel") ? &car->transform().Find("wheel")->gameObject() : nullptr;
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(l->target.get(), wheel) << "references point into the copy, not the template";
  EXPECT_EQ(l->where.get(), &wheel->transform());
  EXPECT_EQ(l->peer.get(), wheel->GetComponent<Linker>());
  // The wheel refers back to its parent, so references work upwards as well, and two objects may
  // point at each other.
  EXPECT_EQ(wheel->GetComponent<Linker>()->peer.get(), l);
  EXPECT_EQ(wheel->GetComponent<Linker>()->target.get(), car);
}

TEST_F(Files, CloneOfALiveObjectRewiresInternalReferencesOnly) {
  GameObject* outside = GameObject::Create("Outside");
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::CreateChild(*a, "B");
  auto* la = a->AddComponent<Linker>();
  auto* lb = b->AddComponent<Linker>();
  // Two kinds of reference are set up: la and lb point at each other inside the tree, while target
  // points at an object beside it.
  la->peer = lb;
  la->target = outside;
  la->speed = 9;
  lb->peer = la;

  GameObject* copy = Instantiate(*a);
  auto* ca = copy->GetComponent<Linker>();
  // B's copy is reached by its index under the new root, since a search by name over the world
  // could meet the original B.
  auto* cb = copy->transform().GetChild(0)->gameObject().GetComponent<Linker>();
  EXPECT_NE(ca, la);
  EXPECT_EQ(ca->speed, 9);
  EXPECT_EQ(ca->peer.get(), cb);
  EXPECT_EQ(cb->peer.get(), ca);
  EXPECT_EQ(ca->target.get(), outside) << "references outside the copied tree are kept";
}

struct BadCase {
  const char* name;
  const char* json;
  const char* mustMention;
};

// gtest finds this by argument lookup and shows the case's name in place of the struct's raw
// bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadFiles : public cragway::test::WorldTest, public ::testing::WithParamInterface<BadCase> {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ComponentType::Register(Linker::StaticType());
  }
};

TEST_P(BadFiles, AreReportedWithFileObjectAndField) {
  const BadCase& c = GetParam();
  // The text must parse as JSON in each case; the faults lie in the content and surface when the
  // objects are built.
  SceneManager::RegisterScene("Broken", Json::parse(c.json));
  LogCapture log;
  Scene* s = SceneManager::LoadSceneNow("Broken");
  ASSERT_NE(s, nullptr);
  // Exactly one error is required, and ASSERT protects the entries()[0] below from an empty log.
  ASSERT_EQ(log.count(LogLevel::Error), 1u);
  const std::string& msg = log.entries()[0].text;
  EXPECT_NE(msg.find("scene Broken"), std::string::npos) << msg;
  EXPECT_NE(msg.find(c.mustMention), std::string::npos) << msg;
  // Good stands after Bad in some cases and before it in others, so the loader has to carry on
  // past a failure as well as keep what it had built.
  EXPECT_NE(GameObject::Find("Good"), nullptr) << "the other objects still load";
}

// The name generator's results become part of the test names, so they must be unique and made of
// letters, digits or underscores. In the last case the path is "Bad/" with nothing after the
// slash, because the child has no usable name to show.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFiles,
    ::testing::Values(
        BadCase{"UnknownField",
                R"({"objects":[{"name":"Bad","components":[{"type":"Linker","sped":2}]},{"name":"Good"}]})",
                "field 'sped'"},
        BadCase{"UnknownFieldBesideKnownOnes",
                R"({"objects":[{"name":"Bad","components":[{"type":"Linker","enabled":false,"speed":2,"zzz":1,"count":3}]},{"name":"Good"}]})",
                "has no field 'zzz'"},
        BadCase{"UnknownType", R"({"objects":[{"name":"Bad","components":[{"type":"Nope"}]},{"name":"Good"}]})",
                "unknown component type 'Nope'"},
        BadCase{"WrongValueType",
                R"({"objects":[{"name":"Good"},{"name":"Bad","children":[{"name":"Inner","components":[{"type":"Linker","speed":"fast"}]}]}]})",
                "object 'Bad/Inner', field 'speed'"},
        BadCase{"DanglingReference",
                R"({"objects":[{"name":"Good"},{"name":"Bad","components":[{"type":"Linker","target":"Missing/x"}]}]})",
                "reference 'Missing/x'"},
        BadCase{"UnknownObjectKey", R"({"objects":[{"name":"Good"},{"name":"Bad","colour":1}]})", "unknown key 'colour'"},
        BadCase{"NameNotAText", R"({"objects":[{"name":"Good"},{"name":7}]})", "name must be a text"},
        BadCase{"ChildNameNotAText", R"({"objects":[{"name":"Good"},{"name":"Bad","children":[{"name":[1]}]}]})",
                "object 'Bad/': name must be a text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Files, SceneObjectsCanBeTemplateInstancesWithOverrides) {
  // In "set", a plain "Linker" means the component on the instance's root and "wheel:Linker" one
  // on a child, with the path counted from the root. Watcher, by contrast, uses the scene path,
  // which starts with the instance's new name, Player.
  Prefab::Register("Car", Json::parse(kCar));
  SceneManager::RegisterScene("Level", Json::parse(R"({"objects":[
      {"template": "Car", "name": "Player", "position": [7, 1], "set": {"Linker": {"speed": 11}, "wheel:Linker": {"count": 4}}},
      {"name": "Watcher", "components": [{"type": "Linker", "peer": "Player/wheel:Linker"}]}]})"));
  SceneManager::LoadSceneNow("Level");
  GameObject* player = GameObject::Find("Player");
  ASSERT_NE(player, nullptr);
  // The two-number position leaves z at 0 and replaces the template's (1, 2, 0).
  EXPECT_EQ(player->transform().position(), (Vec3{7, 1, 0}));
  // The override wins over the template's speed of 3.
  EXPECT_EQ(player->GetComponent<Linker>()->speed, 11);
  GameObject* wheel = &player->transform().Find("wheel")->gameObject();
  EXPECT_EQ(wheel->GetComponent<Linker>()->count, 4);
  // The template wrote this as "Car/wheel", and it still leads to the instance's own wheel
  // although the root is now called Player.
  EXPECT_EQ(player->GetComponent<Linker>()->target.get(), wheel);
  EXPECT_EQ(GameObject::Find("Watcher")->GetComponent<Linker>()->peer.get(), wheel->GetComponent<Linker>());
}

TEST_F(Files, DumpReadsBackAsTheSameObjects) {
  Prefab::Register("Car", Json::parse(kCar));
  GameObject* car = Instantiate(Prefab::Require("Car"));
  // Dump writes references as paths starting with the root's name, so the "(Clone)" suffix has to
  // go for them to read "Car/wheel".
  car->setName("Car");
  Json dump = SceneIO::Dump(*car);
  EXPECT_EQ(dump["components"][0]["target"], "Car/wheel");
  EXPECT_EQ(dump["components"][0]["peer"], "Car/wheel:Linker");
  Prefab::Register("Again", dump);
  GameObject* again = Instantiate(Prefab::Require("Again"));
  // The second copy gets the same name for the same reason; otherwise the dumps would differ in
  // the name and in the paths.
  again->setName("Car");
  // Comparing the complete JSON covers fields, children and references at once, so anything lost
  // or altered on the way through text shows up here.
  EXPECT_EQ(SceneIO::Dump(*again), dump);
}

}  // namespace
