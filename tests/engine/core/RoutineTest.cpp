// Routines: waits by game time, real time, frames, conditions and nesting.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace {

class Host : public Component {
  ENGINE_COMPONENT(Host)
};
ENGINE_REGISTER_COMPONENT(Host)

Routine AfterGameSeconds(float s, bool* done) {
  co_await WaitForSeconds{s};
  *done = true;
}

Routine AfterRealSeconds(float s, bool* done) {
  co_await WaitForSecondsRealtime{s};
  *done = true;
}

Routine Child(std::vector<int>* log) {
  log->push_back(2);
  co_await NextFrame{};
  log->push_back(3);
}

Routine Parent(std::vector<int>* log) {
  log->push_back(1);
  co_await Child(log);
  log->push_back(4);
  co_await WaitUntil{[log] { return log->size() >= 5; }};
  log->push_back(6);
}

Routine Counter(int* n) {
  for (;;) {
    ++*n;
    co_await NextFrame{};
  }
}

Routine Throws() {
  co_await NextFrame{};
  throw std::runtime_error("boom");
}

// Logs its Update in a shared list; may mark itself idle, or play another.
class Ticker : public Component {
  ENGINE_COMPONENT(Ticker)
  std::vector<int>* log = nullptr;
  int id = 0;
  bool idleAfterThisFrame = false;
  Ticker* wakes = nullptr;  // marked busy during this one's Update
  void Update() override {
    log->push_back(id);
    if (wakes) Runtime::Get().setUpdateIdle(wakes, false);
    if (idleAfterThisFrame) Runtime::Get().setUpdateIdle(this, true);
  }
};
ENGINE_REGISTER_COMPONENT(Ticker)

class Routines : public cragway::test::WorldTest {
 protected:
  Host* host() {
    if (!host_) host_ = GameObject::Create("Host")->AddComponent<Host>();
    return host_;
  }
  Host* host_ = nullptr;
};

TEST_F(Routines, TimeScaleZeroStopsGameTimeWaitsButNotRealTimeWaits) {
  bool game = false, real = false;
  host()->StartCoroutine(AfterGameSeconds(0.5f, &game));
  host()->StartCoroutine(AfterRealSeconds(0.5f, &real));
  Time::setTimeScale(0);
  Frames(60);  // one simulated second
  EXPECT_TRUE(real);
  EXPECT_FALSE(game);
  EXPECT_EQ(Time::time(), 0.0);
  Time::setTimeScale(1);
  Frames(31);
  EXPECT_TRUE(game);
}

TEST_F(Routines, NestedRoutineRunsInsideItsCaller) {
  std::vector<int> log;
  Coroutine c = host()->StartCoroutine(Parent(&log));
  EXPECT_EQ(log, (std::vector<int>{1, 2})) << "runs at once up to its first wait";
  Frames(1);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(c.done());
  log.push_back(5);
  Frames(1);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(c.done());
}

TEST_F(Routines, StopWhenOwnerIsDisabledOrDestroyed) {
  int a = 0, b = 0;
  host()->StartCoroutine(Counter(&a));
  Host* other = GameObject::Create("Other")->AddComponent<Host>();
  other->StartCoroutine(Counter(&b));
  Frames(2);
  EXPECT_EQ(a, 3);
  host()->setEnabled(false);
  Object::Destroy(&other->gameObject());
  Frames(3);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4) << "the destroying frame still resumed it";
  EXPECT_EQ(Runtime::Get().routineCount(), 0u);
}

TEST_F(Routines, AnExceptionStopsOnlyThatRoutine) {
  int n = 0;
  host()->StartCoroutine(Throws());
  host()->StartCoroutine(Counter(&n));
  engine::LogCapture log;
  Frames(3);
  EXPECT_TRUE(log.contains(LogLevel::Error, "boom"));
  EXPECT_EQ(n, 4);
}

TEST_F(Routines, AwaitsAnotherStartedRoutineAndASceneLoad) {
  SceneManager::RegisterScene("Extra", Json::parse(R"({"objects":[{"name":"X"}]})"));
  bool first = false, after = false, loaded = false;
  Coroutine c = host()->StartCoroutine(AfterGameSeconds(0.1f, &first));
  struct Steps {
    static Routine Run(Coroutine c, bool* after, bool* loaded) {
      co_await c;
      *after = true;
      auto op = co_await SceneManager::LoadSceneAsync("Extra", LoadSceneMode::Additive);
      *loaded = op->isDone() && GameObject::Find("X") != nullptr;
    }
  };
  host()->StartCoroutine(Steps::Run(c, &after, &loaded));
  Frames(5);
  EXPECT_FALSE(after);
  Frames(3);
  EXPECT_TRUE(first);
  EXPECT_TRUE(after);
  Frames(3);
  EXPECT_TRUE(loaded);
}

}  // namespace

namespace {

using UpdateIdle = cragway::test::WorldTest;

TEST_F(UpdateIdle, IdleComponentsArePassedOverInTheirPlaceUntilWokenOrEnabledAgain) {
  std::vector<int> log;
  std::vector<Ticker*> t;
  for (int i = 0; i < 4; ++i) {
    t.push_back(GameObject::Create("T")->AddComponent<Ticker>());
    t[i]->log = &log;
    t[i]->id = i;
  }
  Frames(1);
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3}));

  // 1 and 3 go idle; 0 wakes 3 in the same pass (later in the order: it
  // runs in this pass), and 2 wakes 1 (earlier: it runs from the next pass).
  t[1]->idleAfterThisFrame = t[3]->idleAfterThisFrame = true;
  Frames(1);
  t[1]->idleAfterThisFrame = t[3]->idleAfterThisFrame = false;
  log.clear();
  Frames(1);
  EXPECT_EQ(log, (std::vector<int>{0, 2}));
  t[0]->wakes = t[3];
  t[2]->wakes = t[1];
  log.clear();
  Frames(1);
  EXPECT_EQ(log, (std::vector<int>{0, 2, 3}));
  t[0]->wakes = t[2]->wakes = nullptr;
  log.clear();
  Frames(1);
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3}));

  // The mark survives a compaction of the list (a destroyed component) in
  // the right place, and enabling again clears it.
  Runtime::Get().setUpdateIdle(t[2], true);
  Object::Destroy(&t[0]->gameObject());
  Frames(2);  // destroyed at the end of the first; the list closes up after the second's pass
  log.clear();
  Frames(1);
  EXPECT_EQ(log, (std::vector<int>{1, 3}));
  t[2]->setEnabled(false);
  t[2]->setEnabled(true);
  log.clear();
  Frames(1);
  EXPECT_EQ(log, (std::vector<int>{1, 3, 2}));  // enabled again: at the end of the order
}

}  // namespace
