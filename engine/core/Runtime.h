// The frame loop and the world it drives: loaded scenes, per-hook call
// lists, routines, deferred destroys and scene loads, and the engine systems
// (physics, rendering, audio, input backends) that plug into the frame.
//
// One frame:
//   1. input poll and platform events             (System::OnPoll)
//   2. fixed steps while the clock allows: FixedUpdate, then System::OnFixedStep
//      (physics steps and delivers its callbacks there)
//   3. Update, then routines resumed by time, by "next frame" or by a condition
//   4. LateUpdate
//   5. render                                      (System::OnRender)
//   6. end of frame: routines waiting for it, System::OnEndOfFrame, deferred
//      destroys, then finished scene loads
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class Component;
class GameObject;
class Scene;
class SceneLoadOperation;

class System {
 public:
  virtual ~System() = default;
  // Lower runs first within each phase.
  virtual int order() const { return 0; }
  virtual void OnPoll() {}
  virtual void OnFixedStep(float /*dt*/) {}
  virtual void OnRender() {}
  virtual void OnEndOfFrame() {}
  // The world is being emptied (tests, shutdown): drop all per-world state.
  virtual void OnReset() {}
};

class Runtime {
 public:
  static Runtime& Get();

  // Empties the world: destroys every scene and object, stops routines,
  // resets the clock and every system, and puts every service slot back to
  // its stand-in (Services.h). The engine is usable again afterwards.
  static void Reset();

  // Engine modules add their systems from their Register functions (called
  // from main before the first frame); each system is made once per process.
  using SystemFactory = std::function<std::unique_ptr<System>()>;
  static void RegisterSystem(SystemFactory factory);
  template <class T>
  T* FindSystem() const {
    for (const auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }
  void AddSystem(std::unique_ptr<System> system);

  // Runs one frame that took `realSeconds` of real time.
  void Frame(double realSeconds);
  // Runs frames until Application::Quit or `maxFrames` (0: no limit). With a
  // fixed delta (headless) frames follow each other at once; otherwise
  // `frameSource` supplies each frame's real duration (it may wait for vsync).
  void Run(uint64_t maxFrames, double fixedDelta, const std::function<double()>& frameSource = {});

  // ---- used by the object model ----
  void registerHooks(Component* c);
  void unregisterHooks(Component* c);
  // A component whose Update has nothing to do for now says so; the update
  // pass then passes over it without a call, keeping its place in the order,
  // until it says otherwise. Enabling it again clears the mark.
  void setUpdateIdle(Component* c, bool idle);
  void scheduleStart(Component* c);
  void forgetStart(Component* c);
  void scheduleDestroy(Object* o, float delay);
  void destroyNow(Object* o);
  Coroutine startRoutine(Component* owner, Routine routine);
  void stopRoutine(RoutineState* state);
  void queueSceneLoad(std::shared_ptr<SceneLoadOperation> op);
  void queueSceneUnload(const std::string& name);

  std::vector<std::unique_ptr<Scene>>& scenes() { return scenes_; }
  Scene* activeScene() const { return active_; }
  void setActiveScene(Scene* s) { active_ = s; }
  Scene& keptScene();  // the scene holding objects kept across loads
  Scene& createScene(const std::string& name);
  void destroyScene(Scene* s);

  size_t routineCount() const { return routines_.size(); }
  size_t updateListSize() const;

 private:
  Runtime();
  struct HookList {
    std::vector<Component*> items;
    std::vector<uint8_t> idle;  // per item: its Update has nothing to do (update list only)
    size_t holes = 0;
    int depth = 0;
  };
  struct DelayedDestroy {
    Ref<Object> target;
    double time;
  };

  void ensureSystems();
  void runStarts();
  void runList(int which);
  void compact(int which);
  void resumeRoutines(bool endOfFrame);
  void reapRoutines();
  void runDestroys();
  void runSceneOps();
  void resetWorld();

  std::vector<std::unique_ptr<System>> systems_;
  bool systemsMade_ = false;
  HookList lists_[3];  // fixed, update, late
  std::vector<Component*> pendingStarts_;  // entries null out when their component dies
  std::vector<std::shared_ptr<RoutineState>> routines_;
  std::vector<Ref<Object>> destroyQueue_;
  std::vector<DelayedDestroy> delayedDestroys_;
  std::vector<std::shared_ptr<SceneLoadOperation>> sceneLoads_;
  std::vector<std::string> sceneUnloads_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* active_ = nullptr;
  Scene* kept_ = nullptr;
};

}  // namespace engine
