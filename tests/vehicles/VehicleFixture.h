#pragma once

// A small wheeled vehicle built in code with the component's own tuning
// (nothing overridden), a ground strip, and a catalog whose highest
// upgrade level the test chooses.

#include <string>

#include <nlohmann/json.hpp>

#include "core/CatalogResources.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/RustyScript.h"

namespace cragway::test {

// Root "car" with a spray (its first particle system), axles at the wheel centres (front radius `frontRadius`,
// rear 0.4), a chassis with its two springs (rear first) and a one-part
// driver held by one seat joint.
inline nlohmann::json FixtureVehicle(float frontRadius = 0.4f, const nlohmann::json& tuning = nlohmann::json::object()) {
  using nlohmann::json;
  json car = {{"type", "RustyScript"},
              {"identifier", "fixture"},
              {"chassis", "car/chassis"},
              {"frontWheel", "car/front_wheel"},
              {"rearWheel", "car/rear_wheel"},
              {"vehicleLights", {"car/chassis/lamp", nullptr}},
              {"character", "car/driver"},
              {"characterJoints", {"car/driver:HingeJoint2D"}},
              {"centerOfMassDelta", {0.2, -0.3}}};
  for (auto& [k, v] : tuning.items()) car[k] = v;
  auto axle = [](const char* name, float x, float y, const char* wheel) {
    return json{{"name", name},
                {"layer", 8},
                {"position", {x, y, 0}},
                {"components",
                 {{{"type", "Rigidbody2D"}, {"mass", 0.1}},
                  {{"type", "HingeJoint2D"}, {"connectedBody", std::string("car/") + wheel}},
                  {{"type", "HingeJoint2D"}, {"connectedBody", "car/chassis"}, {"useLimits", true},
                   {"limits", {{"min", -5}, {"max", 5}}}}}}};
  };
  auto wheel = [](const char* name, float x, float y, float r) {
    return json{{"name", name},
                {"layer", 8},
                {"position", {x, y, 0}},
                {"components",
                 {{{"type", "Rigidbody2D"}, {"mass", 0.3}},
                  {{"type", "CircleCollider2D"}, {"radius", r}, {"material", {{"name", "Rubber"}, {"friction", 0.5}}}}}}};
  };
  auto spring = [](const char* wheel, float x) {
    return json{{"type", "SpringJoint2D"},
                {"anchor", {x, 0.0}},
                {"connectedBody", std::string("car/") + wheel},
                {"autoConfigureConnectedAnchor", false},
                {"connectedAnchor", {0, 0}},
                {"autoConfigureDistance", false},
                {"distance", 0.3}};
  };
  const float wy = -0.3f - 0.4f + frontRadius;  // front wheel bottom level with the rear one
  return json{
      {"name", "car"},
      {"tag", "Player"},
      {"layer", 8},
      {"components", {car}},
      {"children",
       {{{"name", "spray"}, {"components", {{{"type", "ParticleSystem"}, {"emissionEnabled", false}}}}},
        axle("axel_rear", -1, -0.3f, "rear_wheel"),
        axle("axel_front", 1, wy, "front_wheel"),
        {{"name", "chassis"},
         {"layer", 8},
         {"components",
          {{{"type", "Rigidbody2D"}, {"mass", 2}},
           {{"type", "PolygonCollider2D"}, {"points", {{-0.6, 0.1}, {0.6, 0.1}, {0.6, 0.5}, {-0.6, 0.5}}}},
           spring("rear_wheel", -1),
           spring("front_wheel", 1)}},
         {"children", {{{"name", "lamp"}, {"active", false}}}}},
        wheel("rear_wheel", -1, -0.3f, 0.4f),
        wheel("front_wheel", 1, wy, frontRadius),
        {{"name", "driver"},
         {"layer", 9},
         {"position", {0, 0.9, 0}},
         {"components",
          {{{"type", "Rigidbody2D"}, {"mass", 0.3}},
           {{"type", "BoxCollider2D"}, {"size", {0.3, 0.6}}},
           {{"type", "HingeJoint2D"}, {"connectedBody", "car/chassis"}}}}}}}};
}

// A catalog with `maxLevel` upgrade levels (the game manager reads it when first used).
inline void UseCatalog(int maxLevel) {
  CatalogResources::Register(
      "GameSettings",
      {{"freeVehicle", "Vehicles/rover"},
       {"upgradeMaxLevel", maxLevel},
       {"worlds", {{{"identifier", "w1"}}}},
       {"levels", {{{"identifier", "A"}, {"world", "w1"}, {"label", "1"}}}}});
}

class VehicleTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    UseCatalog(11);
  }
  void TearDown() override {
    WorldTest::TearDown();
    CatalogResources::ClearRegistered();
  }

  // Creates the fixture vehicle with its root at `at`.
  RustyScript* Spawn(engine::Vec3 at = {0, 0, 0}, float frontRadius = 0.4f,
                     const nlohmann::json& tuning = nlohmann::json::object()) {
    engine::Prefab::Register("Fixture/Car", FixtureVehicle(frontRadius, tuning));
    engine::GameObject* go = engine::Instantiate(engine::Prefab::Require("Fixture/Car"), at, engine::Quat::Identity());
    return go->GetComponent<RustyScript>();
  }

  // A flat static ground line at height y on `layer`.
  static engine::GameObject* Ground(float y, int layer = 10) {
    engine::GameObject* g = engine::GameObject::Create("ground");
    g->setLayer(layer);
    g->AddComponent<engine::EdgeCollider2D>()->setPoints({{-50, y}, {50, y}});
    return g;
  }
};

}  // namespace cragway::test
