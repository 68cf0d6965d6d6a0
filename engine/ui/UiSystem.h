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
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Canvas;
class Camera;
class RenderQueueBuilder;
class Renderer;
class Scene;
class Selectable;

class UiSystem final : public System {
 public:
  UiSystem();
  ~UiSystem() override;
  int order() const override { return -50; }
  void OnPoll() override;
  void OnRender() override;
  void OnReset() override;

  static UiSystem* Get();

  // Scales, places and lays out every canvas and lists their graphics. Runs
  // twice a frame by itself; cheap enough to call again after big changes.
  // While the shape of the canvases' scenes stays the same
  // (Scene::hierarchyVersion) and so does the order of the root canvases,
  // the walks of the canvas trees are kept from the last frame and only the
  // scaling, layout, placement and selectable states are redone.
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
  void Walk(GameObject& go, std::vector<Ref<Graphic>>* owned, std::vector<Ref<Graphic>>& drawOrder, int& depth,
            std::vector<Ref<Selectable>>& selectables);
  // Active, enabled root canvases in drawing order.
  void SortedRoots(std::vector<Canvas*>& roots) const;
  // The per-frame pass over the kept walks; false when they no longer hold.
  bool UpdateKept(const std::vector<Canvas*>& roots);
  void Rebuild(const std::vector<Canvas*>& roots);
  std::vector<Ref<Graphic>>* GraphicsListOf(const Canvas* canvas);
  void EnsureOverlayCamera();

  std::vector<CanvasEntry> entries_;   // every enabled canvas
  std::vector<Ref<Canvas>> roots_;     // root canvases in drawing order
  std::vector<std::vector<Ref<Graphic>>> rootGraphics_;  // per root, drawing order
  // What the last full pass found, per root canvas.
  struct RootWalk {
    Ref<Canvas> canvas;
    const Scene* scene = nullptr;
    uint64_t sceneVersion = 0;  // of `scene` when the walk was made
    LayoutPlan layout;
    RectPlacement rects;
    std::vector<Ref<Selectable>> selectables;
    // Per selectable, the canvas groups above it: the links from
    // groupStart[i] to groupStart[i + 1].
    std::vector<CanvasGroup::ChainLink> groupLinks;
    std::vector<uint32_t> groupStart;
  };
  static inline UiSystem* instance_ = nullptr;  // the runtime's, looked up on every ray cast
  std::vector<RootWalk> kept_;
  bool keptValid_ = false;
  Ref<GameObject> overlayCamera_;
  UiMesh scratch_;
  std::vector<Canvas*> rootsScratch_;
};

}  // namespace engine
