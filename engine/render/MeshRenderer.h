// MeshFilter holds the mesh of an object; MeshRenderer draws it, sub-mesh i
// with material i (the last material serves sub-meshes beyond the list).
#pragma once

#include <memory>

#include "engine/render/Renderer.h"

namespace engine {

class MeshFilter final : public Component {
  ENGINE_COMPONENT(MeshFilter)

  // The shared mesh asset; changing it changes every filter that uses it.
  const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
  void setSharedMesh(std::shared_ptr<Mesh> m) { mesh_ = std::move(m); }
  // This filter's own copy, made on first access.
  Mesh* mesh();
  void setMesh(std::shared_ptr<Mesh> m) {
    mesh_ = std::move(m);
    own_ = true;
  }

 private:
  std::shared_ptr<Mesh> mesh_;
  bool own_ = false;
};

class MeshRenderer final : public Renderer {
  ENGINE_COMPONENT(MeshRenderer)

  Bounds bounds() const override { return cullingBounds(); }
  void Collect(RenderQueueBuilder& out, const Camera& camera) override;
  // The filter's mesh (null when there is no filter or mesh).
  const Mesh* drawnMesh() const;

 protected:
  const Bounds& cullingBounds() const override;

 private:
  mutable Ref<MeshFilter> filter_;
};

}  // namespace engine
