// Reading component fields from files: each type's list of field names is
// recorded at its first read and guides later reads; these cases make sure
// the result is always the same as looking each listed name up in the file.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace {

// Lists "extra" only in mode 2, and "mode" is decided by the same read: the
// list of names depends on the object's state.
class Shifting : public Component {
  ENGINE_COMPONENT(Shifting)
  int mode = 0;
  int extra = -1;
  float tail = 0;
  std::string aFieldWithALongName;
  void Reflect(Fields& f) override {
    f.field("mode", mode);
    if (mode == 2) f.field("extra", extra);
    f.field("tail", tail);
    f.field("aFieldWithALongName", aFieldWithALongName);
  }
};
ENGINE_REGISTER_COMPONENT(Shifting)

// A base and a derived type that both list "gain", and a field called
// "enabled" (also the key that switches a component on or off).
class GainBase : public Component {
  ENGINE_COMPONENT(GainBase)
  float gain = 0;
  void Reflect(Fields& f) override { f.field("gain", gain); }
};
ENGINE_REGISTER_COMPONENT(GainBase)

class GainTwice : public GainBase {
  ENGINE_COMPONENT(GainTwice)
  float gainCopy = 0;
  bool enabledField = true;
  void Reflect(Fields& f) override {
    GainBase::Reflect(f);
    f.field("gain", gainCopy);
    f.field("enabled", enabledField);
  }
};
ENGINE_REGISTER_COMPONENT(GainTwice)

class FieldRead : public cragway::test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    for (const ComponentType* type : {&Shifting::StaticType(), &GainBase::StaticType(), &GainTwice::StaticType()})
      ComponentType::Register(*type);
  }
  // Loads a one-object scene; returns its error lines.
  std::vector<std::string> Load(const std::string& components) {
    SceneManager::RegisterScene(
        "Fields", Json::parse(R"({"objects":[{"name":"Thing","components":)" + components + "}]}"));
    LogCapture log;
    SceneManager::LoadSceneNow("Fields");
    std::vector<std::string> errors;
    for (const auto& e : log.entries())
      if (e.level == LogLevel::Error) errors.push_back(e.text);
    return errors;
  }
  template <class T>
  T* Get() {
    GameObject* g = GameObject::Find("Thing");
    return g ? g->GetComponent<T>() : nullptr;
  }
};

TEST_F(FieldRead, StateDependentListsReadTheFieldsOfEachState) {
  // The first read records the list without "extra"; later reads list other names.
  struct Case {
    const char* json;
    int mode, extra;
    float tail;
    const char* longField;
  };
  const Case cases[] = {
      {R"([{"type":"Shifting","mode":1,"tail":3,"aFieldWithALongName":"a"}])", 1, -1, 3, "a"},
      {R"([{"type":"Shifting","mode":2,"extra":7,"tail":4,"aFieldWithALongName":"b"}])", 2, 7, 4, "b"},
      {R"([{"type":"Shifting","mode":2,"tail":5}])", 2, -1, 5, ""},
      {R"([{"type":"Shifting","tail":6,"aFieldWithALongName":"c"}])", 0, -1, 6, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto errors = Load(c.json);
    EXPECT_TRUE(errors.empty()) << errors.front();
    Shifting* s = Get<Shifting>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mode, c.mode);
    EXPECT_EQ(s->extra, c.extra);
    EXPECT_EQ(s->tail, c.tail);
    EXPECT_EQ(s->aFieldWithALongName, c.longField);
  }
}

TEST_F(FieldRead, ErrorsNameTheFieldAsBefore) {
  Load(R"([{"type":"Shifting","mode":2,"extra":1}])");  // records the list with "extra"
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"([{"type":"Shifting","mode":1,"extra":1}])",
       "scene Fields: object 'Thing', field 'extra': component 'Shifting' has no field 'extra'"},
      {R"([{"type":"Shifting","mode":2,"extra":"x","tail":1}])",
       "scene Fields: object 'Thing', field 'extra': expected a number"},
      {R"([{"type":"Shifting","aFieldWithALongName":"ok","tail":"x"}])",
       "scene Fields: object 'Thing', field 'tail': expected a number"},
      {R"([{"type":"Shifting","tail":1,"aFieldWithALongName":2}])",
       "scene Fields: object 'Thing', field 'aFieldWithALongName': expected a text"},
      {R"([{"type":"Shifting","tail":1,"zzz":1,"aFieldWithALongName":2}])",
       "scene Fields: object 'Thing', field 'aFieldWithALongName': expected a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto errors = Load(c.json);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.message);
  }
}

TEST_F(FieldRead, NamesListedTwiceAndTheEnabledKeyAreReadAtEveryListing) {
  for (int round = 0; round < 2; ++round) {  // the first read records the list, the second follows it
    SCOPED_TRACE(round);
    auto errors = Load(R"([{"type":"GainTwice","gain":2.5,"enabled":false}])");
    EXPECT_TRUE(errors.empty()) << errors.front();
    GainTwice* g = Get<GainTwice>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->gain, 2.5f);
    EXPECT_EQ(g->gainCopy, 2.5f);
    EXPECT_FALSE(g->enabledField);
    EXPECT_FALSE(g->enabled());
  }
  auto errors = Load(R"([{"type":"GainTwice","gain":1,"gian":2}])");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "scene Fields: object 'Thing', field 'gian': component 'GainTwice' has no field 'gian'");
}

}  // namespace
