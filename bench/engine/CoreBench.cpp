// Frame-loop costs: Update dispatch, Instantiate of a template, an empty frame.
#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"

using namespace engine;

namespace {

// Gives the dispatch benchmark the cheapest possible Update, and the template fields to fill: its
// "speed" and "other" keys match the names given in Reflect, so rename both together. The template
// has no "ticks" key.
class Ticker : public Component {
  ENGINE_COMPONENT(Ticker)
  int ticks = 0;
  float speed = 1;
  Ref<GameObject> other;
  void Reflect(Fields& f) override { f.field("ticks", ticks).field("speed", speed).field("other", other); }
  void Update() override { ++ticks; }
};
ENGINE_REGISTER_COMPONENT(Ticker)

class Inert : public Component {
  ENGINE_COMPONENT(Inert)
};
ENGINE_REGISTER_COMPONENT(Inert)

void Fresh() {
  Application::setHeadless(true);
  Runtime::Reset();
}

// 10,000 components with Update plus 10,000 without: one frame calls the
// first 10,000; the figure reported is the time per call.
void BM_UpdateDispatch(benchmark::State& state) {
  Fresh();
  const int n = 10000;
  for (int i = 0; i < n; ++i) {
    GameObject* g = GameObject::Create("t");
    g->AddComponent<Ticker>();
    g->AddComponent<Inert>();
  }
  // Runs before the timed loop so that the one-off Start calls stay out of the figure.
  Runtime::Get().Frame(0.001);  // runs Start
  for (auto _ : state) Runtime::Get().Frame(0.001);
  state.SetItemsProcessed(state.iterations() * n);
  // The rate is calls per second, and inverting it gives seconds per call: a 50 us frame over
  // 10,000 calls yields 5e-9, shown as 5n. The rest of the frame's work is spread over the calls
  // too.
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Fresh();
}
BENCHMARK(BM_UpdateDispatch)->Unit(benchmark::kMicrosecond);

Json FiftyObjectTemplate() {
  // A root with 7 branches of 7 children: 50 objects, each with two components
  // and a reference into the tree.
  Json root = {{"name", "Root"}, {"components", Json::array({{{"type", "Ticker"}, {"speed", 2}}})}};
  Json branches = Json::array();
  for (int b = 0; b < 7; ++b) {
    Json kids = Json::array();
    // Six leaves per branch: 1 root + 7 branches + 7 * 6 leaves = 50 objects. Leaf 3 of branch 2
    // sits at (3, 2, 0) and refers to its own parent, "Root/b2".
    for (int k = 0; k < 6; ++k)
      kids.push_back({{"name", "leaf" + std::to_string(k)},
                      {"position", {k, b, 0}},
                      {"components", Json::array({{{"type", "Ticker"}, {"other", "Root/b" + std::to_string(b)}},
                                                  {{"type", "Inert"}}})}});
    branches.push_back({{"name", "b" + std::to_string(b)},
                        {"components", Json::array({{{"type", "Ticker"}, {"other", "Root"}}})},
                        {"children", kids}});
  }
  root["children"] = branches;
  return root;
}

void BM_Instantiate50(benchmark::State& state) {
  Fresh();
  Prefab::Register("Fifty", FiftyObjectTemplate());
  const Prefab& p = Prefab::Require("Fifty");
  std::vector<GameObject*> made;
  for (auto _ : state) {
    made.push_back(Instantiate(p));
    // Caps the live copies at 1000, or 50,000 objects, and destroys them with the clock stopped. A
    // last, smaller batch is left to the closing Fresh().
    if (made.size() == 1000) {
      state.PauseTiming();
      for (GameObject* g : made) Object::DestroyImmediate(g);
      made.clear();
      state.ResumeTiming();
    }
  }
  Fresh();
}
BENCHMARK(BM_Instantiate50)->Unit(benchmark::kMicrosecond);

// Creates no objects of its own, so this is the fixed cost that any frame carries.
void BM_EmptyFrame(benchmark::State& state) {
  Fresh();
  for (auto _ : state) Runtime::Get().Frame(1.0 / 60.0);
  Fresh();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kNanosecond);

}  // namespace
