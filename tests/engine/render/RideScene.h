// A ride-like scene built in code: a long terrain strip with depth, sprites
// sharing one texture, a particle system, world-space text in Latin and
// Devanagari, a light with shadows and a camera. Used by the picture test
// and by the render benchmark.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"

namespace cragway::test {

struct RideScene {
  engine::Camera* camera = nullptr;
  std::shared_ptr<engine::Mesh> terrain;
  std::vector<engine::SpriteRenderer*> sprites;
  engine::ParticleSystem* particles = nullptr;
  std::vector<engine::TextMesh*> texts;
};

// Ground height at x.
inline float RideGround(float x) { return std::sin(x * 0.35f) * 1.2f + std::sin(x * 0.11f + 1.0f) * 2.0f - 2.5f; }

// A checker texture in two colours.
inline std::shared_ptr<engine::Texture2D> Checker(int size, engine::Color a, engine::Color b, int cells = 8) {
  auto t = std::make_shared<engine::Texture2D>(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) t->SetPixel(x, y, ((x * cells / size + y * cells / size) % 2) ? a : b);
  t->Apply();
  return t;
}

// Builds the terrain strip: per point a top edge (back, front) and a front
// face down to y = -8; clockwise triangles seen from the front.
inline std::shared_ptr<engine::Mesh> TerrainMesh(int points, float step) {
  using namespace engine;
  auto mesh = std::make_shared<Mesh>();
  std::vector<Vec3> v;
  std::vector<Vec2> uv;
  std::vector<int32_t> tris;
  const float h = 1.5f;  // half depth
  for (int i = 0; i < points; ++i) {
    float x = -20.0f + static_cast<float>(i) * step, y = RideGround(x);
    v.push_back({x, y, h});    // 4i+0 top back
    v.push_back({x, y, -h});   // 4i+1 top front
    v.push_back({x, y, -h});   // 4i+2 face top
    v.push_back({x, -8, -h});  // 4i+3 face bottom
    float u = x * 0.25f;
    uv.push_back({u, 1});
    uv.push_back({u, 0.75f});
    uv.push_back({u, 0.75f});
    uv.push_back({u, 0});
  }
  for (int i = 0; i + 1 < points; ++i) {
    int a = 4 * i, b = 4 * (i + 1);
    // top surface (seen from above/front)
    tris.insert(tris.end(), {a + 0, b + 0, a + 1, a + 1, b + 0, b + 1});
    // front face
    tris.insert(tris.end(), {a + 2, b + 2, a + 3, a + 3, b + 2, b + 3});
  }
  mesh->setVertices(v);
  mesh->setUV(0, uv);
  mesh->setTriangles(tris);
  mesh->RecalculateNormals();
  return mesh;
}

inline RideScene BuildRideScene(int terrainPoints = 2000, int spriteCount = 60, int particleCount = 200) {
  using namespace engine;
  RideScene s;
  GameObject* camGo = GameObject::Create("Main Camera");
  camGo->setTag("MainCamera");
  camGo->transform().setPosition({0, 4, -20});
  camGo->transform().setEulerAngles({12, 0, 0});  // looking down a little, so the ground's top shows
  s.camera = camGo->AddComponent<Camera>();
  s.camera->orthographic = false;
  s.camera->fieldOfView = 40;
  s.camera->backgroundColor = {0.55f, 0.75f, 0.95f, 1};

  GameObject* lightGo = GameObject::Create("Sun");
  lightGo->transform().setEulerAngles({35, -20, 0});
  Light* light = lightGo->AddComponent<Light>();
  light->shadows = LightShadows::Hard;

  auto groundTex = Checker(64, {0.45f, 0.32f, 0.18f, 1}, {0.38f, 0.26f, 0.14f, 1});
  groundTex->wrapMode = TextureWrapMode::Repeat;
  auto groundMat = std::make_shared<Material>("Lit/Texture");
  groundMat->setMainTexture(groundTex);
  groundMat->setColor({0.8f, 1.0f, 0.7f, 1});
  GameObject* ground = GameObject::Create("Terrain");
  ground->setLayer(10);
  s.terrain = TerrainMesh(terrainPoints, 0.2f);
  ground->AddComponent<MeshFilter>()->setSharedMesh(s.terrain);
  auto* mr = ground->AddComponent<MeshRenderer>();
  mr->setSharedMaterial(groundMat);

  // A box that casts a shadow on the ground.
  {
    auto box = std::make_shared<Mesh>();
    std::vector<Vec3> v = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}};
    box->setVertices(v);
    box->setTriangles({0, 1, 2, 0, 2, 3, 3, 2, 6, 3, 6, 7, 7, 6, 5, 7, 5, 4, 4, 5, 1, 4, 1, 0, 1, 5, 6, 1, 6, 2, 4, 0, 3, 4, 3, 7});
    box->RecalculateNormals();
    auto mat = std::make_shared<Material>("Lit/Texture");
    mat->setColor({0.9f, 0.2f, 0.15f, 1});
    GameObject* b = GameObject::Create("Crate");
    b->transform().setPosition({-3, RideGround(-3) + 2.2f, 0});
    b->transform().setEulerAngles({0, 0, 15});
    b->AddComponent<MeshFilter>()->setSharedMesh(box);
    b->AddComponent<MeshRenderer>()->setSharedMaterial(mat);
  }

  // Coin-like sprites sharing one texture and material.
  auto coinTex = std::make_shared<Texture2D>(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
      float d = std::sqrt(dx * dx + dy * dy);
      coinTex->SetPixel(x, y, d < 15 ? (d < 11 ? Color{1, 0.85f, 0.2f, 1} : Color{0.85f, 0.6f, 0.1f, 1}) : Color::Clear());
    }
  coinTex->Apply();
  auto coin = Sprite::Create(coinTex, {0, 0, 32, 32}, {0.5f, 0.5f}, 48);
  for (int i = 0; i < spriteCount; ++i) {
    GameObject* g = GameObject::Create("Coin" + std::to_string(i));
    float x = -9.0f + static_cast<float>(i % 20) * 0.9f;
    g->transform().setPosition({x, RideGround(x) + 1.0f + static_cast<float>(i / 20) * 0.8f, -1.6f});
    auto* sr = g->AddComponent<SpriteRenderer>();
    sr->sprite = coin;
    s.sprites.push_back(sr);
  }

  // Dust.
  GameObject* dust = GameObject::Create("Dust");
  dust->transform().setPosition({5, RideGround(5) + 0.2f, -1.7f});
  s.particles = dust->AddComponent<ParticleSystem>();
  s.particles->maxParticles = particleCount;
  s.particles->rateOverTime = MinMaxCurve(static_cast<float>(particleCount));
  s.particles->startLifetime = MinMaxCurve(0.8f, 1.2f);
  s.particles->startSpeed = MinMaxCurve(1.0f, 3.0f);
  s.particles->startSize = MinMaxCurve(0.2f, 0.5f);
  s.particles->startColor = MinMaxGradient({0.8f, 0.7f, 0.5f, 0.8f});
  s.particles->gravityModifier = 0.2f;
  s.particles->simulationSpace = SimulationSpace::World;
  s.particles->Play();
  s.particles->Emit(particleCount);

  // Text in Latin and Devanagari.
  auto addText = [&](const std::string& text, Vec3 pos, Color c, int size) {
    GameObject* g = GameObject::Create("Text");
    g->transform().setPosition(pos);
    auto* t = g->AddComponent<TextMesh>();
    t->setText(text);
    t->setFontSize(size);
    t->setCharacterSize(0.1f);
    t->setAnchor(TextAnchor::MiddleCenter);
    t->setAlignment(TextAlignment::Center);
    t->setColor(c);
    s.texts.push_back(t);
  };
  addText("Cragway 1200m", {0, 5.0f, -1}, {0.1f, 0.1f, 0.3f, 1}, 60);
  addText("पहाड़ी रास्ता", {0, 3.2f, -1}, {0.6f, 0.1f, 0.1f, 1}, 60);
  return s;
}

}  // namespace cragway::test
