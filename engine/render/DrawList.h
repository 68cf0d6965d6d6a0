// What renderers hand to the render device for one camera: mesh draws
// (a mesh, a sub-mesh, a matrix and a material) and dynamic quads already in
// world space (sprites, particles), which the device batches when
// neighbouring draws share material and texture.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Material;
class Mesh;
class Renderer;
class Texture;

struct DynamicVertex {
  Vec3 position;
  Vec2 uv;
  uint32_t color;  // RGBA8, r in the lowest byte
};

uint32_t PackColor(Color c);

struct DrawItem {
  const Renderer* renderer = nullptr;
  Material* material = nullptr;
  Texture* texture = nullptr;  // overrides the material's _MainTex when set (sprites, text)
  // Mesh draw:
  const Mesh* mesh = nullptr;
  int submesh = 0;
  Mat4 model;
  // Dynamic quads (4 vertices each) in the list's vertex store:
  uint32_t firstVertex = 0, vertexCount = 0;
  // The first `opaqueVertexCount` of them cover only opaque texels of a
  // "Sprites/Default" picture drawn in opaque colours: drawn blended or not
  // they look the same, so the device may draw them unblended, writing
  // depth, ahead of the transparent queue (see GlBatching.cpp). Together
  // with the rest they cover all that the item shows; they may overlap each
  // other and the rest, but only over opaque texels.
  uint32_t opaqueVertexCount = 0;
  // Sorting:
  int queue = 2000;
  int sortingLayer = 0;
  int sortingOrder = 0;
  float depth = 0;  // distance along the camera's forward axis
  bool castShadows = true;
  bool receiveShadows = true;
};

class RenderQueueBuilder {
 public:
  std::vector<DrawItem> items;
  std::vector<DynamicVertex> vertices;

  void Clear() {
    items.clear();
    vertices.clear();
  }
  // Adds a draw of a mesh's sub-mesh.
  void AddMesh(const Renderer& r, Material* m, const Mesh& mesh, int submesh, const Mat4& model, float depth);
  // Starts a dynamic draw; push 4 vertices per quad into `vertices`, then EndQuads.
  DrawItem& BeginQuads(const Renderer& r, Material* m, Texture* texture, float depth);
  void EndQuads(DrawItem& item) { item.vertexCount = static_cast<uint32_t>(vertices.size()) - item.firstVertex; }
};

}  // namespace engine
