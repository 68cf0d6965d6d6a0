// The UI pass: before the event system runs (after the input poll) and
// before drawing, every root canvas is scaled, covers its screen or camera,
// has its layout rebuilt and its rectangles placed, and lists its graphics
// in drawing order (that order is what ray casting sorts hits by). Drawing
// then hands each canvas's meshes, clipped by their RectMask2D ancestors, to
// the renderer in canvas order, overlays last.
#pragma once

#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Canvas;
class Camera;
class RenderQueueBuilder;
class Renderer;

class UiSystem final : public System {
 public:
  int order() const override { return -50; }
  void OnPoll() override;
  void OnRender() override;
  void OnReset() override;

  static UiSystem* Get();

  // Scales, places and lays out every canvas and lists their graphics. Runs
  // twice a frame by itself; cheap enough to call again after big changes.
  void UpdateCanvases();

  // Graphics of a canvas in drawing order (nested canvases without their own
  // ray caster included), from the last UpdateCanvases.
  const std::vector<Ref<Graphic>>& GraphicsOf(const Canvas& canvas) const;

  // The clip rectangle of `g` in its root canvas's local space; false when
  // no RectMask2D is above it.
  static bool ClipRect(const Graphic& g, UiRect& out);

  // Adds the draws of the canvases `camera` shows (used by the renderer hook).
  void CollectDraws(RenderQueueBuilder& out, const Camera& camera, const Renderer& proxy);

 private:
  struct CanvasEntry {
    Ref<Canvas> canvas;
    std::vector<Ref<Graphic>> graphics;
  };
  // `owned` is the graphics list of the canvas that owns this part of the
  // tree (null when that canvas has no entry).
  void Walk(GameObject& go, std::vector<Ref<Graphic>>* owned, std::vector<Ref<Graphic>>& drawOrder, int& depth);
  std::vector<Ref<Graphic>>* GraphicsListOf(const Canvas* canvas);
  void EnsureOverlayCamera();

  std::vector<CanvasEntry> entries_;   // every enabled canvas
  std::vector<Ref<Canvas>> roots_;     // root canvases in drawing order
  std::vector<std::vector<Ref<Graphic>>> rootGraphics_;  // per root, drawing order
  Ref<GameObject> overlayCamera_;
  UiMesh scratch_;
};

}  // namespace engine
