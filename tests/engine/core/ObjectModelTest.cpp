// Object model: hook order, activation, refs, destroy, lookups, transforms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace {

// Components append the hooks they receive to this global list, and the tests compare it with an
// exact sequence, so a missing, extra or misplaced call fails. Time moves when a test runs a
// frame, which makes deferred work such as Start, destruction and scene loads visible step by
// step. The list outlives a single test, so the fixture empties it and tests clear it again before
// the part they check. Other tests read references, lookups and poses directly instead of going
// through the list.
std::vector<std::string> g_events;

// Records every hook it gets.
class Recorder : public Component {
  ENGINE_COMPONENT(Recorder)
  std::string label = "r";
  void Reflect(Fields& f) override { f.field("label", label); }
  // The label is read when the hook runs. On an active object Awake comes during AddComponent,
  // before a caller can change the label, so those first events say "r".
  void Awake() override { g_events.push_back(label + ".Awake"); }
  void OnEnable() override { g_events.push_back(label + ".OnEnable"); }
  void OnDisable() override { g_events.push_back(label + ".OnDisable"); }
  void Start() override { g_events.push_back(label + ".Start"); }
  void FixedUpdate() override { g_events.push_back(label + ".FixedUpdate"); }
  void Update() override {
    g_events.push_back(label + ".Update");
    // The first Update alone starts the routine, so the end-of-frame event appears once per
    // recorder and later frames stay free of it.
    if (!endOfFrameStarted) {
      endOfFrameStarted = true;
      StartCoroutine(EndOfFrame());
    }
  }
  void LateUpdate() override { g_events.push_back(label + ".LateUpdate"); }
  void OnDestroy() override { g_events.push_back(label + ".OnDestroy"); }
  Routine EndOfFrame() {
    // Suspends before recording anything, so the event marks the moment the wait ends, after
    // LateUpdate.
    co_await WaitForEndOfFrame{};
    g_events.push_back(label + ".EndOfFrame");
  }
  bool endOfFrameStarted = false;
};
ENGINE_REGISTER_COMPONENT(Recorder)

// Overrides nothing per frame: must not be in any call list.
class Quiet : public Component {
  ENGINE_COMPONENT(Quiet)
};
ENGINE_REGISTER_COMPONENT(Quiet)

// Counts, in Awake, the Quiet components it can see below it.
class ChildCounter : public Component {
  ENGINE_COMPONENT(ChildCounter)
  size_t seen = 0;
  bool childActive = false;
  void Awake() override {
    // Called without the flag for inactive objects, the search passes those over. The count would
    // fall short if Awake ran before the whole tree was active.
    seen = gameObject().GetComponentsInChildren<Quiet>().size();
    // The count is checked first because child(0) needs a child to exist.
    childActive = gameObject().childCount() > 0 && gameObject().child(0).activeInHierarchy();
  }
};
ENGINE_REGISTER_COMPONENT(ChildCounter)

class ObjectModel : public cragway::test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    for (const ComponentType* type : {&Recorder::StaticType(), &Quiet::StaticType(), &ChildCounter::StaticType()})
      ComponentType::Register(*type);
    // Events of an earlier test would otherwise stand at the front of the list.
    g_events.clear();
  }
};

TEST_F(ObjectModel, HooksRunInFrameOrder) {
  GameObject* go = GameObject::Create("A");
  go->AddComponent<Recorder>();
  // Awake and OnEnable run inside AddComponent on an active object; Start waits for the first
  // frame.
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  g_events.clear();

  // 0.05 s of game time holds two fixed steps of 0.02 s.
  Runtime::Get().Frame(0.05);
  // Start comes before the first fixed step, not just before Update. Two steps use 0.04 s of the
  // 0.05 s.
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.Start", "r.FixedUpdate", "r.FixedUpdate", "r.Update",
                                                "r.LateUpdate", "r.EndOfFrame"}));
  g_events.clear();

  Object::Destroy(go);
  EXPECT_TRUE(g_events.empty()) << "destroy is deferred to the end of the frame";
  // Even with the 0.01 s left over from the first frame this makes 0.015 s, still under the 0.02 s
  // step.
  Runtime::Get().Frame(0.005);  // too short for a fixed step
  // The object gets its normal Update and LateUpdate in the frame that destroys it, then OnDisable
  // before OnDestroy.
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(ObjectModel, OnlyOverridersAreCalledPerFrame) {
  EXPECT_TRUE(Recorder::StaticType().has(HookUpdate));
  EXPECT_FALSE(Quiet::StaticType().has(HookUpdate));
  GameObject* go = GameObject::Create("A");
  go->AddComponent<Quiet>();
  // The list is checked right after adding, with no frame in between, so membership is settled by
  // AddComponent.
  EXPECT_EQ(Runtime::Get().updateListSize(), 0u);
  go->AddComponent<Recorder>();
  EXPECT_EQ(Runtime::Get().updateListSize(), 1u);
}

TEST_F(ObjectModel, RefReadsNullOnlyAfterTheFrameEnds) {
  GameObject* go = GameObject::Create("A");
  Recorder* r = go->AddComponent<Recorder>();
  Ref<GameObject> refGo = go;
  Ref<Recorder> refC = r;
  Object::Destroy(go);
  // Until the frame ends the references still give the object; code that must know earlier asks
  // destroyPending.
  EXPECT_EQ(refGo.get(), go);
  EXPECT_EQ(refC.get(), r);
  EXPECT_TRUE(go->destroyPending());
  Runtime::Get().Frame(0.01);
  EXPECT_EQ(refGo.get(), nullptr);
  EXPECT_EQ(refC.get(), nullptr);
  EXPECT_FALSE(refGo);
}

TEST_F(ObjectModel, DestroyImmediateAndComponentDestroy) {
  GameObject* go = GameObject::Create("A");
  Recorder* r = go->AddComponent<Recorder>();
  Ref<Recorder> ref = r;
  // Unlike Destroy, this takes effect before returning: the reference is null with no frame run,
  // and the object itself stays alive.
  Object::DestroyImmediate(r);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(g_events.back(), "r.OnDestroy");
  Ref<GameObject> g = go;
  Object::DestroyImmediate(go);
  EXPECT_EQ(g.get(), nullptr);
}

TEST_F(ObjectModel, ActivationPropagatesEnableAndDisable) {
  GameObject* parent = GameObject::Create("P");
  GameObject* child = GameObject::CreateChild(*parent, "C");
  Recorder* rc = child->AddComponent<Recorder>();
  rc->label = "c";
  // Drops the Awake and OnEnable events, recorded as "r" before the label was changed.
  g_events.clear();

  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  // Deactivating the parent changes the child's state in the hierarchy but not its own flag, and
  // sends a single OnDisable.
  EXPECT_EQ(g_events, (std::vector<std::string>{"c.OnDisable"}));
  g_events.clear();

  rc->setEnabled(false);  // disabled while inactive: no hook now
  parent->SetActive(true);
  // OnEnable needs both an active object and an enabled component. Activating the parent meets the
  // first condition only, so nothing runs until setEnabled(true).
  EXPECT_TRUE(g_events.empty());
  rc->setEnabled(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"c.OnEnable"}));

  // A component added to an inactive object wakes when the object activates.
  g_events.clear();
  parent->SetActive(false);
  g_events.clear();
  // Since the object is inactive, Awake is held back, and the label set on the next line is
  // already in place when it runs.
  Recorder* late = parent->AddComponent<Recorder>();
  late->label = "late";
  EXPECT_TRUE(g_events.empty());
  parent->SetActive(true);
  // The parent's component wakes and enables before the child's. The child gets OnEnable alone,
  // because its Awake has already run.
  EXPECT_EQ(g_events, (std::vector<std::string>{"late.Awake", "late.OnEnable", "c.OnEnable"}));
}

TEST_F(ObjectModel, AwakeSeesTheWholeTreeActive) {
  Prefab::Register("Tree", Json::parse(R"({"name": "Root", "components": [{"type": "ChildCounter"}],
      "children": [{"name": "A", "components": [{"type": "Quiet"}]},
                   {"name": "B", "children": [{"name": "C", "components": [{"type": "Quiet"}]}]}]})"));
  GameObject* copy = Instantiate(Prefab::Require("Tree"));
  auto* counter = copy->GetComponent<ChildCounter>();
  EXPECT_TRUE(counter->childActive);
  // One Quiet sits on A and one deeper, on B/C, so 2 shows that the search goes below direct
  // children.
  EXPECT_EQ(counter->seen, 2u);
}

TEST_F(ObjectModel, FindsByNameTagAndType) {
  GameObject* a = GameObject::Create("Alpha");
  a->setTag("Player");
  GameObject* b = GameObject::CreateChild(*a, "Beta");
  b->AddComponent<Quiet>();
  // The rest of the test turns on this: lookups by type skip Beta unless true is passed.
  b->SetActive(false);

  EXPECT_EQ(GameObject::Find("Alpha"), a);
  EXPECT_EQ(GameObject::Find("Beta"), nullptr) << "inactive objects are not found by name";
  EXPECT_EQ(GameObject::FindWithTag("Player"), a);
  EXPECT_EQ(GameObject::FindObjectOfType<Quiet>(), nullptr);
  EXPECT_NE(GameObject::FindObjectOfType<Quiet>(true), nullptr);
  // The search below a transform does find inactive children, in contrast to GameObject::Find.
  EXPECT_EQ(a->transform().Find("Beta"), &b->transform());
  EXPECT_EQ(a->GetComponentInChildren<Quiet>(), nullptr);
  EXPECT_NE(a->GetComponentInChildren<Quiet>(true), nullptr);
}

TEST_F(ObjectModel, SetParentKeepsWorldPoseOrLocalPose) {
  GameObject* p = GameObject::Create("P");
  p->transform().setPosition({10, 0, 0});
  p->transform().setEulerAngles({0, 0, 90});
  p->transform().setLocalScale({2, 2, 2});
  GameObject* c = GameObject::Create("C");
  c->transform().setPosition({10, 2, 0});

  // Keeping the world pose solves for the local one: (10,2,0) less the parent's (10,0,0) is
  // (0,2,0), turned back by 90 degrees (2,0,0), halved (1,0,0).
  c->transform().SetParent(&p->transform(), true);
  Vec3 w = c->transform().position();
  EXPECT_NEAR(w.x, 10, 1e-4);
  EXPECT_NEAR(w.y, 2, 1e-4);
  Vec3 l = c->transform().localPosition();
  EXPECT_NEAR(l.x, 1, 1e-4);  // 2 up in the world is 1 along the turned, doubled x axis
  EXPECT_NEAR(l.y, 0, 1e-4);

  GameObject* d = GameObject::Create("D");
  d->transform().setPosition({1, 0, 0});
  // Keeping the local pose goes the other way: (1,0,0) doubled is (2,0,0), turned (0,2,0), moved
  // to (10,2,0), the same spot as C.
  d->transform().SetParent(&p->transform(), false);
  EXPECT_EQ(d->transform().localPosition(), (Vec3{1, 0, 0}));
  Vec3 dw = d->transform().position();
  EXPECT_NEAR(dw.x, 10, 1e-4);
  EXPECT_NEAR(dw.y, 2, 1e-4);

  // Moving the parent moves the children.
  p->transform().setPosition({0, 0, 0});
  EXPECT_NEAR(c->transform().position().x, 0, 1e-4);
}

TEST_F(ObjectModel, EulerAnglesRoundTrip) {
  for (Vec3 e : {Vec3{0, 0, 0}, Vec3{0, 0, 30}, Vec3{0, 0, 359}, Vec3{10, 20, 30}, Vec3{45, 0, 270},
                 Vec3{0, 180, 0}}) {
    Quat q = Quat::Euler(e);
    Quat back = Quat::Euler(q.eulerAngles());
    Vec3 v{1, 2, 3};
    // Rotated vectors are compared instead of angles, because different Euler triples can describe
    // the same rotation. The components 1, 2 and 3 differ, so swapped axes show.
    Vec3 a = q * v, b = back * v;
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
    EXPECT_NEAR(a.z, b.z, 1e-3);
  }
  // z is counterclockwise toward the camera: +90 turns x into y.
  Vec3 r = Quat::Euler({0, 0, 90}) * Vec3{1, 0, 0};
  EXPECT_NEAR(r.y, 1, 1e-5);
  EXPECT_NEAR(Quat::Euler({0, 0, 30}).eulerAngles().z, 30, 1e-3);
}

TEST_F(ObjectModel, KeptObjectsSurviveAReplacingLoad) {
  SceneManager::RegisterScene("First", Json::parse(R"({"objects":[{"name":"InFirst"}]})"));
  SceneManager::RegisterScene("Second", Json::parse(R"({"objects":[{"name":"InSecond"}]})"));
  SceneManager::LoadSceneNow("First");
  GameObject* kept = GameObject::Create("Kept");
  GameObject::DontDestroyOnLoad(kept);
  // Held as a Ref so that it can be read after the scene is gone; a raw pointer would dangle.
  Ref<GameObject> inFirst = GameObject::Find("InFirst");
  ASSERT_TRUE(inFirst);

  SceneManager::LoadScene("Second", LoadSceneMode::Additive);
  // LoadScene only queues the load, so a frame must pass before its result is checked.
  Frames(1);
  EXPECT_TRUE(inFirst) << "an additive load keeps the first scene";
  EXPECT_NE(GameObject::Find("InSecond"), nullptr);
  EXPECT_EQ(SceneManager::sceneCount(), 2u);

  // Given no mode, this load replaces what is there, including the copy of Second loaded
  // additively before.
  auto op = SceneManager::LoadSceneAsync("Second");
  EXPECT_FALSE(op->isDone());
  Frames(1);
  // After one frame progress stands at 0.9 and the old scene is still to be replaced; the next
  // frame completes the load.
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  Frames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_FALSE(inFirst) << "a replacing load destroys the old scenes";
  EXPECT_NE(GameObject::Find("Kept"), nullptr);
  EXPECT_NE(GameObject::Find("InSecond"), nullptr);
  // Kept lives on but does not count as a scene of its own.
  EXPECT_EQ(SceneManager::sceneCount(), 1u);
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Second");
}

}  // namespace
