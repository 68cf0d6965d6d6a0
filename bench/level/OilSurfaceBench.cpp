// The cost of an oil pool's wave surface per physics step: a visible pool
// 24 units wide (35 sprung wave points, its mesh following them) with a
// crate thrown down into it once a second, so that the surface never
// settles, against the same scene with a still water pool. A settled oil
// surface costs nothing beyond its points' bodies; this is the moving one.
#include <benchmark/benchmark.h>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "world/OilScript.h"
#include "world/WaterScript.h"

using namespace engine;

namespace {

template <class Pool>
Rigidbody2D* PoolScene() {
  Runtime::Reset();
  GameObject* cam = GameObject::Create("Camera");
  cam->transform().setPosition({0, 0, -10});
  cam->AddComponent<Camera>()->orthographicSize = 10;
  GameObject* g = GameObject::Create("pool");
  g->SetActive(false);
  g->setLayer(4);
  g->AddComponent<Pool>()->rect = {-12, -3, 24, 3};
  g->SetActive(true);
  GameObject* crate = GameObject::Create("crate");
  crate->transform().setPosition({0, 1, 0});
  auto* rb = crate->AddComponent<Rigidbody2D>();
  crate->AddComponent<BoxCollider2D>()->setSize({1, 1});
  rb->setUseAutoMass(false);
  rb->setMass(0.02f);
  rb->setVelocity({1.5f, -4});
  return rb;
}

// One fixed step (0.02 s) and its frame per iteration.
template <class Pool>
void BM_PoolStep(benchmark::State& state) {
  Rigidbody2D* crate = PoolScene<Pool>();
  for (int i = 0; i < 10; ++i) Runtime::Get().Frame(0.02);
  int step = 0;
  for (auto _ : state) {
    if (++step % 50 == 0) crate->setVelocity({step % 100 == 0 ? 1.5f : -1.5f, -4});
    Runtime::Get().Frame(0.02);
  }
  state.counters["simulated_s_per_wall_s"] =
      benchmark::Counter(0.02 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  Runtime::Reset();
}

BENCHMARK_TEMPLATE(BM_PoolStep, cragway::OilScript);
BENCHMARK_TEMPLATE(BM_PoolStep, cragway::WaterScript);

}  // namespace
