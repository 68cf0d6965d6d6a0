// FocusKeeper: keeps the keyboard and controller focus of one screen where
// a player can see and use it. The screen is an object whose children are
// its panels, the last one on top; the keeper sits beside the event system.
//
// - Reach: keys and focus go to the topmost active panels, down to the first
//   one that covers the whole screen with a ray-cast target (a dialog's
//   dimmer, on the panel or up to two levels below it) — the panels the
//   pointer can reach too. Arrow keys and sticks
//   move the selection only between controls in reach.
// - Keeping: when the focused control closes, is covered or can no longer be
//   used, the focus goes back to the control the panel now on top had last
//   (the one that opened what just closed), else to that panel's first
//   control. A panel's memory is forgotten when it closes, so a panel that
//   opens again starts at its first control.
// - Showing: a control that draws no focus of its own (nothing beside it
//   answers selection) gets a frame drawn around it while it has the focus.
// - Keys: RouteKeyDown offers the key that went down to the IKeyListener
//   components of the panels, topmost first, down to a covering panel that
//   has none.
//
// A panel takes part by being a child of `panels` and holding selectables
// whose navigation is not None; nothing else is needed.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {

class EventSystem;
class RectTransform;
class Selectable;

class FocusKeeper final : public Component {
  ENGINE_COMPONENT(FocusKeeper)

  Ref<GameObject> panels;  // its children are the panels, the last on top
  bool drawFrame = true;
  Color frameColor{1.0f, 0.93f, 0.55f, 1};
  float frameWidth = 5;  // layout units of the frame's bars
  float frameGap = 4;    // between the control's edge and the frame

  // Picks where a panel's focus starts (null: its first control in hierarchy
  // order). Set by the screen's controller; not authored.
  std::function<Selectable*(GameObject& panel)> firstControl;

  // The active panels in reach, topmost first.
  std::vector<GameObject*> PanelsInReach() const;
  // The direct child of `panels` that holds `go`, or null.
  GameObject* PanelOf(const GameObject* go) const;
  bool InReach(const GameObject& go) const;
  // A control the focus may go to: active, interactable, navigation on.
  static bool TakesFocus(const Selectable& s);
  // Whether a panel covers the whole of `screen` with an active ray-cast
  // target on it or up to two levels below it.
  static bool Covers(const GameObject& panel, const RectTransform& screen);
  // The control a panel's focus starts on, or null when it has none.
  Selectable* FirstControl(GameObject& panel) const;

  // Offers the key that went down in this frame to the key listeners of the
  // active panels, topmost first and in hierarchy order within a panel; true
  // when one handled it. A listener that does not handle the key lets it go
  // on to the panels below; a covering panel without listeners keeps it from
  // them (it holds the keys as it holds the pointer).
  bool RouteKeyDown();
  // Puts the focus where it belongs now (also done every frame, late).
  void Refresh();
  // The frame drawn around the focused control, while shown (tests, pictures).
  GameObject* frame() const { return frame_.get(); }

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  struct Memory {
    Ref<GameObject> panel, control;
  };
  void InstallFilter(EventSystem& es);
  void Remember(GameObject& panel, GameObject& control);
  GameObject* Remembered(const GameObject& panel) const;
  Selectable* Nearest(const GameObject& panel, const GameObject& from) const;
  void ShowFrame(GameObject* focused);
  // Index among `panels`' children of the lowest panel in reach (cached).
  size_t LowestInReach() const;
  // A panel's selectables in hierarchy order, as GetComponentsInChildren
  // finds them; kept while the hierarchy stays the same (a ride's screen is
  // asked for its first control every frame and has none).
  const std::vector<Selectable*>& SelectablesOf(const GameObject& panel) const;

  std::vector<Memory> memory_;
  Ref<GameObject> frame_;
  mutable uint64_t reachFrame_ = 0;
  mutable uint64_t reachVersion_ = ~uint64_t{0};
  mutable Vec2 reachSize_;
  mutable const GameObject* reachRoot_ = nullptr;
  mutable size_t lowest_ = 0;
  struct PanelControls {
    const GameObject* panel = nullptr;
    std::vector<Selectable*> controls;
  };
  mutable std::vector<PanelControls> controls_;
  mutable uint64_t controlsVersion_ = ~uint64_t{0};
};

}  // namespace engine
