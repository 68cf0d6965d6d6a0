/*
 * Turns polled input into UI events and delivers them through ExecuteEvents. Process settles the
 * selection first, then handles either touches or the mouse, and last sends navigation to the
 * selected object. Each pointer has a PointerEventData kept between frames, which carries the
 * press, drag and hover state from one step to the next. Within a frame the ray cast must come
 * first, because press, hover and scroll handling read its best hit; press handling then comes
 * before hover and drag. Disabling the system ends open presses and drags before it leaves the
 * registry.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/Raycaster.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(EventSystem)

namespace {
// Holds enabled systems in the order they were enabled. The front one is current, so a system that
// is disabled and enabled again goes to the back.
std::vector<EventSystem*>& Registry() {
  static std::vector<EventSystem*> r;
  return r;
}
// Equals the default argument of IsPointerOverGameObject, so a call without an id asks about the
// mouse.
constexpr int kMousePointer = -1;
}  // namespace

GameObject* BaseEventData::selectedObject() const {
  return eventSystem ? eventSystem->currentSelectedGameObject() : nullptr;
}

Camera* PointerEventData::pressEventCamera() const {
  return pointerPressRaycast.module ? pointerPressRaycast.module->eventCamera() : nullptr;
}
Camera* PointerEventData::enterEventCamera() const {
  return pointerCurrentRaycast.module ? pointerCurrentRaycast.module->eventCamera() : nullptr;
}

EventSystem* EventSystem::current() {
  auto& r = Registry();
  return r.empty() ? nullptr : r.front();
}

void EventSystem::OnEnable() {
  if (!registered_) Registry().push_back(this);
  registered_ = true;
}

void EventSystem::OnDisable() {
  // Runs before the removal from the registry, so handlers called here can still find this system
  // there.
  ReleaseAll();
  if (registered_) std::erase(Registry(), this);
  registered_ = false;
  // Lets the next enable apply firstSelectedGameObject again.
  activated_ = false;
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
  // OnDeselect and OnSelect handlers run while selecting_ is set, so a selection change requested
  // from inside them is refused instead of nesting.
  if (selecting_) {
    Log::Error("Attempting to select " + (go ? go->name() : std::string("nothing")) + " while already selecting an object");
    return;
  }
  if (go == selected_.get()) return;
  // A focus placed by the game (a panel that opened) is not moved on by a
  // direction held from before: that takes a fresh press.
  if (!moving_) consecutiveMoves_ = 0;
  selecting_ = true;
  BaseEventData data(this);
  if (GameObject* old = selected_.get()) ExecuteEvents::Execute(old, data, &IDeselectHandler::OnDeselect);
  // Assigned between the two events: OnDeselect handlers still see the old object as selected,
  // OnSelect handlers already see the new one.
  selected_ = go;
  if (go) ExecuteEvents::Execute(go, data, &ISelectHandler::OnSelect);
  selecting_ = false;
}

namespace {
// Returns true when a should come before b, so the front of the sorted list is the topmost hit. A
// camera of depth 2 beats one of depth 1, while for distance the smaller value wins.
bool RaycastComparer(const RaycastResult& a, const RaycastResult& b) {
  if (a.module != b.module) {
    Camera* ca = a.module->eventCamera();
    Camera* cb = b.module->eventCamera();
    // Results seen through later-drawn cameras come first (overlays have none and sort by priority).
    if (ca && cb && ca != cb) {
      float da = ca->depth, db = cb->depth;
      if (da != db) return da > db;
    }
    if (a.module->sortOrderPriority() != b.module->sortOrderPriority())
      return a.module->sortOrderPriority() > b.module->sortOrderPriority();
    if (a.module->renderOrderPriority() != b.module->renderOrderPriority())
      return a.module->renderOrderPriority() > b.module->renderOrderPriority();
  }
  if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
  if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
  // Depth is a drawing order within one canvas, so it is compared only between hits of the same
  // ray caster.
  if (a.depth != b.depth && a.module == b.module) return a.depth > b.depth;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.index < b.index;
}
}  // namespace

void EventSystem::RaycastAll(PointerEventData& eventData, std::vector<RaycastResult>& results) {
  results.clear();
  // The loop walks a copy of Refs, so changes to the global list during a ray cast do not disturb
  // it, and each caster is checked again before its turn.
  std::vector<Ref<BaseRaycaster>> casters(BaseRaycaster::all().begin(), BaseRaycaster::all().end());
  for (auto& ref : casters)
    if (BaseRaycaster* r = ref.get(); r && r->isActiveAndEnabled()) r->Raycast(eventData, results);
  std::stable_sort(results.begin(), results.end(), RaycastComparer);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  // Answers from the hover state of the last processed frame without a new ray cast; an unknown
  // pointer id gives false.
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second->pointerEnter.get() != nullptr;
}

PointerEventData& EventSystem::PointerData(int id, bool& created) {
  auto& slot = pointers_[id];
  // Tells the caller that no earlier position exists, so that a new touch starts with a zero
  // delta.
  created = !slot;
  if (!slot) {
    slot = std::make_unique<PointerEventData>(this);
    slot->pointerId = id;
  }
  return *slot;
}

void EventSystem::Raycast(PointerEventData& data) {
  RaycastAll(data, scratch_);
  data.pointerCurrentRaycast = scratch_.empty() ? RaycastResult{} : scratch_.front();
  scratch_.clear();
}

void EventSystem::Process() {
  if (!isActiveAndEnabled()) return;
  if (!activated_) {
    // Set before selecting, so the initial selection is tried once per enable. A selection already
    // made by the game is kept.
    activated_ = true;
    if (!selected_ && firstSelectedGameObject) SetSelectedGameObject(firstSelectedGameObject.get());
  }
  // A selection that went inactive or was destroyed is dropped.
  if (GameObject* s = selected_.get(); s && !s->activeInHierarchy()) selected_ = nullptr;
  if (Input::touchCount() > 0) ProcessTouches();
  else ProcessMouse();
  if (sendNavigationEvents) SendNavigation();
}

void EventSystem::ProcessMouse() {
  bool created = false;
  PointerEventData& data = PointerData(kMousePointer, created);
  data.used = false;
  // Until a pointer reports a position (a headless run, a window the mouse
  // never entered) there is nothing under it: no ray cast, nothing hovered,
  // and buttons or scrolling without a pointer reach no object.
  const bool present = Input::mousePresent();
  Vec2 pos = Input::mousePosition();
  // Needs a position from the previous frame as well; otherwise a mouse that has just appeared
  // would report a jump from a stale position and could start a drag.
  data.delta = mouseSeen_ && present ? pos - lastMouse_ : Vec2{};
  mouseSeen_ = present;
  lastMouse_ = pos;
  data.position = pos;
  data.scrollDelta = {0, Input::mouseScrollDelta()};
  data.button = InputButton::Left;
  if (present) Raycast(data);
  else data.pointerCurrentRaycast = RaycastResult{};
  bool pressed = Input::GetMouseButtonDown(0);
  bool released = Input::GetMouseButtonUp(0);
  ProcessPress(data, pressed, released);
  ProcessMove(data);
  ProcessDrag(data);
  if (data.scrollDelta.sqrMagnitude() > 0) {
    GameObject* over = data.pointerCurrentRaycast.gameObject.get();
    ExecuteEvents::ExecuteHierarchy(over, data, &IScrollHandler::OnScroll);
  }
}

void EventSystem::ProcessTouches() {
  for (int i = 0; i < Input::touchCount(); ++i) {
    Touch t = Input::GetTouch(i);
    bool created = false;
    PointerEventData& data = PointerData(t.fingerId, created);
    data.used = false;
    data.delta = created ? Vec2{} : t.position - data.position;
    data.position = t.position;
    data.button = InputButton::Left;
    Raycast(data);
    bool pressed = t.phase == TouchPhase::Began;
    bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    ProcessPress(data, pressed, released);
    if (!released) {
      ProcessMove(data);
      ProcessDrag(data);
    } else {
      // Sends exit to everything hovered, then drops the pointer's state, so a later touch that
      // reuses the finger id starts afresh.
      HandlePointerExitAndEnter(data, nullptr);
      pointers_.erase(t.fingerId);
    }
  }
}

void EventSystem::DeselectIfSelectionChanged(GameObject* currentOver) {
  // Walks up from the object hit, so pressing a child of the selected control keeps the selection.
  // Pressing empty space gives null and clears it. The new handler is not selected here.
  GameObject* handler = ExecuteEvents::GetEventHandler<ISelectHandler>(currentOver);
  if (handler != selected_.get()) SetSelectedGameObject(nullptr);
}

void EventSystem::ProcessPress(PointerEventData& data, bool pressed, bool released) {
  GameObject* over = data.pointerCurrentRaycast.gameObject.get();
  if (pressed) {
    data.eligibleForClick = true;
    // With a zero delta, ProcessDrag cannot start a drag in the frame of the press.
    data.delta = {};
    data.dragging = false;
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    DeselectIfSelectionChanged(over);
    if (data.pointerEnter.get() != over) {
      HandlePointerExitAndEnter(data, over);
      data.pointerEnter = over;
    }
    // The nearest object with a down handler takes the press; a click handler is the fallback. If
    // the two are different objects, the down handler holds the press and the release sends no
    // click.
    GameObject* newPressed = ExecuteEvents::ExecuteHierarchy(over, data, &IPointerDownHandler::OnPointerDown);
    if (!newPressed) newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    float now = static_cast<float>(Time::unscaledTime());
    if (newPressed && newPressed == data.lastPress.get()) {
      // Presses on the same object at 1.0 s and 1.2 s count 1 then 2; another at 1.6 s starts
      // again at 1. clickTime is taken at the press, not at the release.
      data.clickCount = now - data.clickTime < 0.3f ? data.clickCount + 1 : 1;
    } else {
      data.clickCount = 1;
    }
    data.clickTime = now;
    data.pointerPress = newPressed;
    data.rawPointerPress = over;
    data.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
    if (GameObject* drag = data.pointerDrag.get())
      ExecuteEvents::Execute(drag, data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
  }
  if (released) {
    if (GameObject* press = data.pointerPress.get()) ExecuteEvents::Execute(press, data, &IPointerUpHandler::OnPointerUp);
    GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    // Read again because the OnPointerUp handler may have destroyed the object.
    GameObject* press = data.pointerPress.get();
    if (press && press == clickHandler && data.eligibleForClick)
      ExecuteEvents::Execute(press, data, &IPointerClickHandler::OnPointerClick);
    // Remembered for the click count of the next press. A drag that took the press away leaves
    // null here, so the count restarts.
    data.lastPress = data.pointerPress;
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    if (GameObject* drag = data.pointerDrag.get(); drag && data.dragging)
      ExecuteEvents::Execute(drag, data, &IEndDragHandler::OnEndDrag);
    data.dragging = false;
    data.pointerDrag = nullptr;
    if (over != data.pointerEnter.get()) {
      HandlePointerExitAndEnter(data, nullptr);
      HandlePointerExitAndEnter(data, over);
    }
  }
}

void EventSystem::ProcessMove(PointerEventData& data) {
  HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.gameObject.get());
}

void EventSystem::ProcessDrag(PointerEventData& data) {
  GameObject* drag = data.pointerDrag.get();
  if (!drag || !data.IsPointerMoving()) return;
  if (!data.dragging) {
    float threshold = static_cast<float>(pixelDragThreshold);
    // Compares squares to avoid a root: with a threshold of 10, a move of (6, 8) gives 36 + 64 =
    // 100 and starts the drag.
    if (!data.useDragThreshold || (data.pressPosition - data.position).sqrMagnitude() >= threshold * threshold) {
      ExecuteEvents::Execute(drag, data, &IBeginDragHandler::OnBeginDrag);
      data.dragging = true;
    }
  }
  if (!data.dragging) return;
  // A drag is not a click: the press is released without one.
  if (GameObject* press = data.pointerPress.get(); press && press != drag) {
    // Skipped when one object holds both press and drag; it then keeps its press until the
    // release.
    ExecuteEvents::Execute(press, data, &IPointerUpHandler::OnPointerUp);
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
  }
  // Fetched again, since the begin-drag and pointer-up handlers above may have destroyed the
  // object or changed pointerDrag.
  if (GameObject* d = data.pointerDrag.get()) ExecuteEvents::Execute(d, data, &IDragHandler::OnDrag);
}

namespace {
// Finds the nearest object that is a or b itself or an ancestor of both; null when either is null
// or they share no root.
GameObject* CommonRoot(GameObject* a, GameObject* b) {
  for (GameObject* x = a; x; x = x->parent())
    for (GameObject* y = b; y; y = y->parent())
      if (x == y) return x;
  return nullptr;
}
}  // namespace

void EventSystem::HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter) {
  // Also covers a previous target that was destroyed: its Ref reads null, so the remaining hovered
  // objects get their exit here and the whole new chain is entered below.
  if (!newEnter || !data.pointerEnter) {
    auto hovered = data.hovered;
    for (auto& h : hovered)
      if (GameObject* g = h.get()) ExecuteEvents::Execute(g, data, &IPointerExitHandler::OnPointerExit);
    data.hovered.clear();
    if (!newEnter) {
      data.pointerEnter = nullptr;
      return;
    }
  }
  if (data.pointerEnter.get() == newEnter) return;
  // Moving from child B to child C of the same parent sends exit to B and enter to C; the parent
  // stays hovered and gets neither. With no previous target, enter goes all the way up to the
  // root.
  GameObject* common = CommonRoot(data.pointerEnter.get(), newEnter);
  for (GameObject* t = data.pointerEnter.get(); t && t != common; t = t->parent()) {
    ExecuteEvents::Execute(t, data, &IPointerExitHandler::OnPointerExit);
    std::erase_if(data.hovered, [t](const Ref<GameObject>& r) { return r.get() == t; });
  }
  data.pointerEnter = newEnter;
  for (GameObject* t = newEnter; t && t != common; t = t->parent()) {
    ExecuteEvents::Execute(t, data, &IPointerEnterHandler::OnPointerEnter);
    data.hovered.emplace_back(t);
  }
}

void EventSystem::SendNavigation() {
  double now = Time::unscaledTime();
  Vec2 axes{Input::GetAxis(0), Input::GetAxis(1)};
  Vec2 move = axes;
  if (Input::GetKey(KeyCode::RightArrow)) move.x += 1;
  if (Input::GetKey(KeyCode::LeftArrow)) move.x -= 1;
  if (Input::GetKey(KeyCode::UpArrow)) move.y += 1;
  if (Input::GetKey(KeyCode::DownArrow)) move.y -= 1;
  bool keyDown = Input::GetKeyDown(KeyCode::RightArrow) || Input::GetKeyDown(KeyCode::LeftArrow) ||
                 Input::GetKeyDown(KeyCode::UpArrow) || Input::GetKeyDown(KeyCode::DownArrow);
  // A stick pushed past half way counts as a fresh press.
  auto past = [](Vec2 v) { return std::fabs(v.x) >= 0.5f || std::fabs(v.y) >= 0.5f; };
  // Compares with the previous frame, so a stick held over counts as a press only once.
  bool stickDown = past(axes) && !past(prevAxes_);
  prevAxes_ = axes;

  bool submit = Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter) ||
                Input::GetKeyDown(KeyCode::JoystickButton0);
  bool cancel = Input::GetKeyDown(KeyCode::Escape);

  MoveDirection dir = MoveDirection::None;
  if (std::fabs(move.x) >= 0.6f || std::fabs(move.y) >= 0.6f) {
    // An exact diagonal such as (1, 1) is not greater in x, so it goes to the vertical branch and
    // gives Up.
    if (std::fabs(move.x) > std::fabs(move.y)) dir = move.x > 0 ? MoveDirection::Right : MoveDirection::Left;
    else dir = move.y > 0 ? MoveDirection::Up : MoveDirection::Down;
  }
  if (dir == MoveDirection::None) {
    consecutiveMoves_ = 0;
  } else {
    // A positive dot product means less than 90 degrees between the moves. Turning from right (1,
    // 0) to up (0, 1) gives 0, so the count restarts at 1.
    bool similar = Vec2::Dot(move, lastMoveVector_) > 0;
    bool allow = keyDown || stickDown;
    if (!allow && consecutiveMoves_ > 0) {
      // Held: first repeat after repeatDelay, then at inputActionsPerSecond.
      double wait = similar && consecutiveMoves_ == 1 ? repeatDelay : 1.0 / std::max(0.01f, inputActionsPerSecond);
      // With the defaults, a held key moves at once, again after 0.5 s, then about every 0.1 s.
      // While the count is 0, only a fresh press gets through.
      allow = similar && now > prevActionTime_ + wait;
    }
    if (allow) {
      AxisEventData data(this);
      data.moveVector = move;
      data.moveDir = dir;
      // Keeps SetSelectedGameObject from clearing the count when this move changes the selection;
      // otherwise each repeat would wait the full repeatDelay.
      moving_ = true;
      if (GameObject* sel = selected_.get()) {
        ExecuteEvents::Execute(sel, data, &IMoveHandler::OnMove);
      } else if (GameObject* first = firstSelectedGameObject.get(); first && first->activeInHierarchy()) {
        // With nothing selected, the key only places the focus; no OnMove is sent.
        SetSelectedGameObject(first);
      }
      moving_ = false;
      consecutiveMoves_ = similar ? consecutiveMoves_ + 1 : 1;
      lastMoveVector_ = move;
      prevActionTime_ = now;
    }
  }
  // Read after the move, so a submit in the same frame goes to the newly selected object. It is
  // read once more for cancel, because submit may change the selection.
  if (GameObject* sel = selected_.get()) {
    BaseEventData data(this);
    if (submit) ExecuteEvents::Execute(sel, data, &ISubmitHandler::OnSubmit);
    if (cancel)
      if (GameObject* s = selected_.get()) ExecuteEvents::Execute(s, data, &ICancelHandler::OnCancel);
  }
}

// Gives each held press its OnPointerUp and each running drag its OnEndDrag, but sends no click
// and no pointer exit.
void EventSystem::ReleaseAll() {
  for (auto& [id, data] : pointers_) {
    if (GameObject* press = data->pointerPress.get()) ExecuteEvents::Execute(press, *data, &IPointerUpHandler::OnPointerUp);
    if (GameObject* drag = data->pointerDrag.get(); drag && data->dragging)
      ExecuteEvents::Execute(drag, *data, &IEndDragHandler::OnEndDrag);
  }
  pointers_.clear();
  mouseSeen_ = false;
}

void EventSystem::Reflect(Fields& f) {
  Component::Reflect(f);
  // Only the settings are listed; navigationFilter and the run-time state are not passed to f.
  f.field("firstSelectedGameObject", firstSelectedGameObject);
  f.field("sendNavigationEvents", sendNavigationEvents);
  f.field("pixelDragThreshold", pixelDragThreshold);
  f.field("repeatDelay", repeatDelay);
  f.field("inputActionsPerSecond", inputActionsPerSecond);
}

}  // namespace engine
