// Canvas: the root of a UI tree and how it reaches the screen.
//
// A screen-overlay canvas covers the screen: its rectangle is the screen size
// divided by the scale factor, and its world units are screen pixels. A
// camera-space canvas covers a camera's view at `planeDistance` in front of it
// (without a camera it behaves as an overlay). A world-space canvas is placed
// by its own RectTransform. Overlay canvases are drawn on top of everything,
// in ascending sortingOrder. A canvas below another canvas is a nested canvas:
// it belongs to its root's drawing unless it sets overrideSorting.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Camera;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas final : public Component {
  ENGINE_COMPONENT(Canvas)

  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Ref<Camera> worldCamera;
  float planeDistance = 100.0f;
  int sortingOrder = 0;
  bool overrideSorting = false;
  // Sprite pixels per canvas unit at a pixelsPerUnit of this value.
  float referencePixelsPerUnit = 100.0f;

  // Screen pixels per canvas unit (set by a CanvasScaler, else 1).
  float scaleFactor() const { return scaleFactor_; }
  void setScaleFactor(float s);

  bool isRootCanvas() const;
  Canvas* rootCanvas() const;
  // The camera that sees this canvas (null for overlays and for camera mode without a camera).
  Camera* eventCamera() const;
  // Order in which the UI pass drew it last (canvases drawn later are on top).
  int renderOrder() const { return renderOrder_; }
  RectTransform* rectTransform() const;

  // Makes a root screen-space canvas cover the screen (or its camera's view).
  void UpdateRootRect();

  // Every enabled canvas.
  static const std::vector<Canvas*>& all();

  void Reflect(Fields& f) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class UiSystem;
  float scaleFactor_ = 1.0f;
  int renderOrder_ = 0;
  bool registered_ = false;
};

// Sets its canvas's scale factor: a constant one, or one that scales a
// reference resolution to the screen, matching its width (0), its height (1)
// or a mix (logarithmic blend), as a game authored at a fixed size needs.
class CanvasScaler final : public Component {
  ENGINE_COMPONENT(CanvasScaler)

  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
  enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1.0f;
  Vec2 referenceResolution{800, 600};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0;
  // The smallest canvas the layout still fits in; a player's interface
  // scale never makes the canvas smaller. Zero: the reference resolution
  // (a layout that fills it does not grow beyond the screen's fit).
  Vec2 minimumLayoutSize{0, 0};

  // The player's interface scale (1 = 100 %), honoured by every scaler that
  // scales with the screen size, within its minimum layout size.
  static float userScale() { return userScale_; }
  static void SetUserScale(float scale);

  // The factor for a screen (or camera view) of this many pixels.
  float ComputeScaleFactor(float screenWidth, float screenHeight) const;
  // Applies it to the canvas on this object.
  void Handle();

  void Reflect(Fields& f) override;

 private:
  float FitFactor(float screenWidth, float screenHeight) const;
  static inline float userScale_ = 1.0f;
};

// Multiplies the alpha of everything below it and can switch off interaction
// and ray-cast blocking for a whole branch.
class CanvasGroup final : public Component {
  ENGINE_COMPONENT(CanvasGroup)

  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  // Product of the enabled groups' alphas above (and on) `go`.
  static float GroupAlpha(const GameObject& go);
  static bool AllowsInteraction(const GameObject& go);
  static bool BlocksRaycasts(const GameObject& go);

  // The enabled groups the walks above visit from `go`, nearest first, each
  // marked when it is the last one on its object. Which groups these are
  // only changes with GameObject::hierarchyVersion (components and enabled
  // states count there); their fields are read when the chain is asked.
  struct ChainLink {
    const CanvasGroup* group;
    bool lastOnObject;
  };
  static void CollectChain(const GameObject& go, std::vector<ChainLink>& out);
  // AllowsInteraction from a chain that still holds.
  static bool AllowsInteraction(const ChainLink* chain, size_t count);

  void Reflect(Fields& f) override;
};

// Clips the drawing and the ray casts of every graphic below it to its
// rectangle.
class RectMask2D final : public Component {
  ENGINE_COMPONENT(RectMask2D)

  void Reflect(Fields& f) override;
};

}  // namespace engine
