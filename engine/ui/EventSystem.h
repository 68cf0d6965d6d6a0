// EventSystem: one per scene. It turns the frame's input into UI events:
// pointer enter/exit, down/up/click, drag (begin, drag, end) and scroll for
// the mouse and for each touch; move (arrow keys, controller stick), submit
// (Return, keypad Enter, controller button 0) and cancel (Escape) for the
// selected object. The first enabled event system is the current one; the
// others stay idle. The UI system runs it each frame after the input poll.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventData.h"

namespace engine {

class Selectable;

class EventSystem final : public Component {
  ENGINE_COMPONENT(EventSystem)

  // Selected when the event system starts working, and when a navigation
  // key comes while nothing is selected.
  Ref<GameObject> firstSelectedGameObject;
  bool sendNavigationEvents = true;
  // Pixels the pointer must travel before a press becomes a drag.
  int pixelDragThreshold = 10;
  // Held navigation repeats after this delay, then this many times a second.
  float repeatDelay = 0.5f;
  float inputActionsPerSecond = 10.0f;
  // Which controls arrow keys and sticks may move the selection to; empty
  // lets every control be reached. A screen that keeps the focus in its
  // topmost panels (FocusKeeper) sets it.
  std::function<bool(const Selectable&)> navigationFilter;

  static EventSystem* current();

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  // Sends deselect to the old selection and select to the new one.
  void SetSelectedGameObject(GameObject* go);
  bool alreadySelecting() const { return selecting_; }

  // Every ray caster's hits under the event's position, best first.
  void RaycastAll(PointerEventData& eventData, std::vector<RaycastResult>& results);
  // Whether the mouse (or the given pointer) is over a UI object.
  bool IsPointerOverGameObject(int pointerId = -1) const;

  // One frame of input (called by the UI system).
  void Process();

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  PointerEventData& PointerData(int id, bool& created);
  void ProcessMouse();
  void ProcessTouches();
  void ProcessPress(PointerEventData& data, bool pressed, bool released);
  void ProcessMove(PointerEventData& data);
  void ProcessDrag(PointerEventData& data);
  void HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter);
  void DeselectIfSelectionChanged(GameObject* currentOver);
  void Raycast(PointerEventData& data);
  void SendNavigation();
  void ReleaseAll();

  Ref<GameObject> selected_;
  bool selecting_ = false;
  bool activated_ = false;
  bool registered_ = false;
  std::map<int, std::unique_ptr<PointerEventData>> pointers_;
  bool mouseSeen_ = false;
  Vec2 lastMouse_;
  // Navigation repeat.
  Vec2 lastMoveVector_;
  int consecutiveMoves_ = 0;
  bool moving_ = false;  // a move event is being sent
  double prevActionTime_ = 0;
  Vec2 prevAxes_;
  std::vector<RaycastResult> scratch_;
};

}  // namespace engine
