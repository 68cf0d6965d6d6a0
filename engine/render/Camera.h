// Camera: looks along its transform's forward axis (+z, away from the
// viewer), orthographic or perspective, into the window or a RenderTexture.
// Cameras draw in ascending `depth`; each draws the renderers on the layers
// of its cullingMask.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// The pixel size of the window (or of the headless screen).
class Screen {
 public:
  static int width() { return width_; }
  static int height() { return height_; }
  static float dpi() { return dpi_; }
  static bool fullScreen();
  static void setFullScreen(bool on);
  // Set by the window (and by headless runs that want another size).
  static void SetSize(int w, int h, float dpi = 96.0f);

 private:
  static inline int width_ = 1280, height_ = 720;
  static inline float dpi_ = 96.0f;
};

class Camera final : public Component {
  ENGINE_COMPONENT(Camera)

  ~Camera() override;

  bool orthographic = true;
  float orthographicSize = 5.0f;  // half the view height in world units
  float fieldOfView = 60.0f;      // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  float depth = 0;
  uint32_t cullingMask = 0xffffffffu;
  Rect rect{0, 0, 1, 1};  // normalised viewport
  std::shared_ptr<RenderTexture> targetTexture;

  // Width / height of the pixel rectangle unless set with setAspect.
  float aspect() const;
  void setAspect(float a) { aspectOverride_ = a; }
  void ResetAspect() { aspectOverride_ = 0; }

  // The pixel rectangle in the target (window or texture).
  RectInt pixelRect() const;
  int pixelWidth() const { return pixelRect().width; }
  int pixelHeight() const { return pixelRect().height; }

  Mat4 worldToCameraMatrix() const;
  Mat4 projectionMatrix() const;
  // projectionMatrix() * worldToCameraMatrix(), kept while the camera's pose,
  // projection fields and aspect stay the same.
  Mat4 viewProjection() const { return cachedViewProjection(); }

  // Screen points are pixels of the target, origin bottom left; z is the
  // distance in world units in front of the camera.
  Vec3 WorldToScreenPoint(Vec3 world) const;
  Vec3 WorldToViewportPoint(Vec3 world) const;
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 ViewportToWorldPoint(Vec3 viewport) const;
  Vec3 ScreenToViewportPoint(Vec3 screen) const;

  // Renders this camera now (into targetTexture, else the active render
  // texture, else the window). Visibility callbacks are not sent.
  void Render();

  // Full-screen effects applied in order after the camera has drawn. The
  // owner's material is drawn with the camera's image as _MainTex; an effect
  // whose owner is gone or disabled is skipped.
  void AddPostEffect(Component* owner, std::shared_ptr<Material> material);
  void RemovePostEffect(Component* owner);
  struct PostEffect {
    Ref<Component> owner;
    std::shared_ptr<Material> material;
  };
  const std::vector<PostEffect>& postEffects() const { return postEffects_; }

  // The first enabled camera tagged "MainCamera"; null when none.
  static Camera* main();
  // The camera being rendered during OnWillRenderObject (else null).
  static Camera* current();
  // Enabled cameras in drawing order.
  static std::vector<Camera*> allCameras();

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class RenderWorld;
  const Mat4& cachedViewProjection() const;
  // Everything the projection matrix is made from (no padding: compared bit
  // for bit), and the transform's world version for the view matrix.
  struct ProjectionKey {
    float orthographicSize = 0, fieldOfView = 0, nearClipPlane = 0, farClipPlane = 0, aspect = 0;
    uint32_t orthographic = 0;
  };
  mutable ProjectionKey projectionKey_;
  mutable Mat4 projection_;
  mutable uint64_t viewWorldVersion_ = 0;
  mutable Mat4 viewProjection_;
  // Moves (to a value no camera had before) whenever viewProjection_ is
  // recomputed; 0 while it never was.
  mutable uint64_t viewStamp_ = 0;
  static inline uint64_t viewStampClock_ = 0;
  float aspectOverride_ = 0;
  std::vector<PostEffect> postEffects_;
};

}  // namespace engine
