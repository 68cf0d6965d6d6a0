#include "engine/ui/FocusKeeper.h"

#include <algorithm>
#include <limits>

#include "engine/core/Reflection.h"
#include "engine/core/Time.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/KeyListener.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine {

namespace {

constexpr const char* kFrameName = "Focus Keeper Frame";

// A world-space rectangle's bounds from its four corners.
void Bounds2(const RectTransform& rt, Vec2& min, Vec2& max) {
  Vec3 c[4];
  rt.GetWorldCorners(c);
  min = max = c[0].xy();
  for (const Vec3& p : c) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
}

// A control that answers selection beside its selectable draws its own focus.
bool DrawsOwnFocus(const GameObject& go) {
  for (size_t i = 0; i < go.componentCount(); ++i) {
    Component& c = go.componentAt(i);
    if (dynamic_cast<ISelectHandler*>(&c) && !dynamic_cast<Selectable*>(&c) && c.isActiveAndEnabled()) return true;
  }
  return false;
}

Vec2 CentreOf(const GameObject& go) {
  auto* rt = go.GetComponent<RectTransform>();
  if (!rt) return go.transform().position().xy();
  Vec2 min, max;
  Bounds2(*rt, min, max);
  return (min + max) * 0.5f;
}

}  // namespace

void FocusKeeper::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("panels", panels);
  f.field("drawFrame", drawFrame);
  f.field("frameColor", frameColor);
  f.field("frameWidth", frameWidth);
  f.field("frameGap", frameGap);
}

void FocusKeeper::InstallFilter(EventSystem& es) {
  Ref<FocusKeeper> self(this);
  es.navigationFilter = [self](const Selectable& s) {
    const FocusKeeper* k = self.get();
    return !k || !k->isActiveAndEnabled() || k->InReach(s.gameObject());
  };
}

void FocusKeeper::OnEnable() {
  if (EventSystem* es = EventSystem::current()) InstallFilter(*es);
}

void FocusKeeper::OnDisable() {
  ShowFrame(nullptr);
  // The filter reads the keeper through a weak reference, so one left behind
  // by a keeper that is gone lets every control be reached again.
}

bool FocusKeeper::TakesFocus(const Selectable& s) {
  return s.isActiveAndEnabled() && !s.destroyPending() && s.IsInteractable() &&
         s.navigationMode() != Navigation::Mode::None;
}

bool FocusKeeper::Covers(const GameObject& panel, const RectTransform& screen) {
  if (!panel.activeInHierarchy()) return false;
  Vec2 smin, smax;
  Bounds2(screen, smin, smax);
  const float slack = 1.0f;
  auto covers = [&](const GameObject& g) {
    for (size_t i = 0; i < g.componentCount(); ++i) {
      auto* graphic = GameObject::As<Graphic>(&g.componentAt(i));
      if (!graphic || !graphic->raycastTarget || !graphic->isActiveAndEnabled()) continue;
      RectTransform* rt = graphic->rectTransform();
      if (!rt) continue;
      Vec2 min, max;
      Bounds2(*rt, min, max);
      if (min.x <= smin.x + slack && min.y <= smin.y + slack && max.x >= smax.x - slack && max.y >= smax.y - slack)
        return true;
    }
    return false;
  };
  // A dialog's dimmer is the panel itself or lies just below it (a pop-up's
  // holder): looking two levels deep finds it without walking every picture
  // of every panel each frame.
  if (covers(panel)) return true;
  for (size_t i = 0; i < panel.childCount(); ++i) {
    const GameObject& c = panel.child(i);
    if (!c.activeInHierarchy()) continue;
    if (covers(c)) return true;
    for (size_t j = 0; j < c.childCount(); ++j)
      if (c.child(j).activeInHierarchy() && covers(c.child(j))) return true;
  }
  return false;
}

size_t FocusKeeper::LowestInReach() const {
  GameObject* root = panels.get();
  if (!root) return 0;
  // Reach changes when panels open or close (a change of the hierarchy) or
  // the screen changes size; a panel that only grows over the screen is seen
  // within half a second. Measuring the panels' rectangles every frame would
  // cost more than all the rest of the focus keeping.
  const RectTransform* screen = root->GetComponent<RectTransform>();
  const Vec2 size = screen ? screen->rect().size() : Vec2{};
  const uint64_t frame = Time::frameCount();
  if (reachRoot_ == root && reachVersion_ == GameObject::hierarchyVersion() && reachSize_ == size &&
      frame - reachFrame_ < 30)
    return lowest_;
  reachRoot_ = root;
  reachVersion_ = GameObject::hierarchyVersion();
  reachSize_ = size;
  reachFrame_ = frame;
  lowest_ = 0;
  for (size_t i = root->childCount(); i-- > 0;) {
    const GameObject& p = root->child(i);
    if (!p.activeInHierarchy() || p.name() == kFrameName) continue;
    if (screen && Covers(p, *screen)) {
      lowest_ = i;
      break;
    }
  }
  return lowest_;
}

std::vector<GameObject*> FocusKeeper::PanelsInReach() const {
  std::vector<GameObject*> out;
  GameObject* root = panels.get();
  if (!root || !root->activeInHierarchy()) return out;
  const size_t lowest = LowestInReach();
  for (size_t i = root->childCount(); i-- > lowest;) {
    GameObject& p = root->child(i);
    if (p.activeInHierarchy()) out.push_back(&p);
  }
  return out;
}

GameObject* FocusKeeper::PanelOf(const GameObject* go) const {
  const GameObject* root = panels.get();
  if (!root) return nullptr;
  for (const GameObject* g = go; g; g = g->parent())
    if (g->parent() == root) return const_cast<GameObject*>(g);
  return nullptr;
}

bool FocusKeeper::InReach(const GameObject& go) const {
  GameObject* panel = PanelOf(&go);
  if (!panel || !panel->activeInHierarchy()) return false;
  const GameObject* root = panels.get();
  if (!root->activeInHierarchy()) return false;
  const size_t lowest = LowestInReach();
  for (size_t i = root->childCount(); i-- > lowest;)
    if (&root->child(i) == panel) return true;
  return false;
}

const std::vector<Selectable*>& FocusKeeper::SelectablesOf(const GameObject& panel) const {
  // Which objects and components exist, are active and are marked for
  // destruction all move the hierarchy version, so while it stands the walk
  // would find the same selectables (and none of them is gone).
  if (controlsVersion_ != GameObject::hierarchyVersion()) {
    controls_.clear();
    controlsVersion_ = GameObject::hierarchyVersion();
  }
  for (const PanelControls& p : controls_)
    if (p.panel == &panel) return p.controls;
  PanelControls& p = controls_.emplace_back();
  p.panel = &panel;
  panel.GetComponentsInChildren(p.controls);
  return p.controls;
}

Selectable* FocusKeeper::FirstControl(GameObject& panel) const {
  if (firstControl)
    if (Selectable* s = firstControl(panel); s && TakesFocus(*s) && PanelOf(&s->gameObject()) == &panel) return s;
  for (Selectable* s : SelectablesOf(panel))
    if (TakesFocus(*s)) return s;
  return nullptr;
}

bool FocusKeeper::RouteKeyDown() {
  GameObject* root = panels.get();
  if (!root || !root->activeInHierarchy()) return false;
  const RectTransform* screen = root->GetComponent<RectTransform>();
  for (size_t i = root->childCount(); i-- > 0;) {
    GameObject* panel = &root->child(i);
    if (!panel->activeInHierarchy()) continue;
    std::vector<Component*> all;
    panel->GetComponentsInChildren(all);
    bool listens = false;
    for (Component* c : all) {
      auto* l = dynamic_cast<IKeyListener*>(c);
      if (!l || !c->isActiveAndEnabled() || c->destroyPending()) continue;
      listens = true;
      if (l->OnKeyDown()) return true;
    }
    // An authored dialog that says nothing about keys keeps them, as it keeps the pointer.
    if (!listens && screen && Covers(*panel, *screen)) return false;
  }
  return false;
}

void FocusKeeper::Remember(GameObject& panel, GameObject& control) {
  for (Memory& m : memory_)
    if (m.panel.get() == &panel) {
      m.control.reset(&control);
      return;
    }
  memory_.push_back({Ref<GameObject>(&panel), Ref<GameObject>(&control)});
}

GameObject* FocusKeeper::Remembered(const GameObject& panel) const {
  for (const Memory& m : memory_)
    if (m.panel.get() == &panel) return m.control.get();
  return nullptr;
}

Selectable* FocusKeeper::Nearest(const GameObject& panel, const GameObject& from) const {
  const std::vector<Selectable*>& all = SelectablesOf(panel);
  const Vec2 at = CentreOf(from);
  Selectable* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (Selectable* s : all) {
    if (!TakesFocus(*s) || &s->gameObject() == &from) continue;
    const float d = (CentreOf(s->gameObject()) - at).sqrMagnitude();
    if (d < bestDistance) {
      bestDistance = d;
      best = s;
    }
  }
  return best;
}

void FocusKeeper::Refresh() {
  EventSystem* es = EventSystem::current();
  if (!es || !panels) return;
  if (!es->navigationFilter) InstallFilter(*es);  // the event system started after this keeper
  // A closed panel forgets where its focus was.
  std::erase_if(memory_, [](const Memory& m) { return !m.panel || !m.panel->activeInHierarchy(); });

  GameObject* sel = es->currentSelectedGameObject();
  if (sel && sel->activeInHierarchy() && !sel->destroyPending() && InReach(*sel)) {
    const Selectable* s = sel->GetComponent<Selectable>();
    if (!s || s->IsInteractable()) {
      Remember(*PanelOf(sel), *sel);
      ShowFrame(sel);
      return;
    }
    // Still shown but no longer usable (the last upgrade bought): the control beside it.
    if (Selectable* next = Nearest(*PanelOf(sel), *sel)) {
      es->SetSelectedGameObject(&next->gameObject());
      Remember(*PanelOf(sel), next->gameObject());
      ShowFrame(&next->gameObject());
      return;
    }
  }
  // Gone, covered or out of reach: back to where the panel now on top had it.
  for (GameObject* panel : PanelsInReach()) {
    GameObject* target = nullptr;
    if (GameObject* last = Remembered(*panel); last && last->activeInHierarchy() && !last->destroyPending()) {
      const Selectable* s = last->GetComponent<Selectable>();
      if (!s || TakesFocus(*s)) target = last;
    }
    if (!target)
      if (Selectable* first = FirstControl(*panel)) target = &first->gameObject();
    if (!target) continue;
    if (target != sel) es->SetSelectedGameObject(target);
    Remember(*panel, *target);
    ShowFrame(target);
    return;
  }
  // Nothing in reach takes the focus (a message without buttons): a control
  // under the dialog must not take Return either.
  if (sel && !(sel->activeInHierarchy() && InReach(*sel))) es->SetSelectedGameObject(nullptr);
  ShowFrame(nullptr);
}

void FocusKeeper::ShowFrame(GameObject* focused) {
  GameObject* frame = frame_.get();
  if (!drawFrame || !focused || DrawsOwnFocus(*focused) || !focused->GetComponent<RectTransform>()) {
    if (frame && frame->activeSelf()) frame->SetActive(false);
    return;
  }
  if (!frame) {
    frame = GameObject::CreateChild(*focused, kFrameName);
    frame_.reset(frame);
    auto* rt = frame->AddComponent<RectTransform>();
    rt->setAnchorMin({0, 0});
    rt->setAnchorMax({1, 1});
    rt->setSizeDelta({0, 0});
    frame->AddComponent<LayoutElement>()->ignore = true;
    const float w = frameWidth, out = frameGap;
    struct Bar {
      Vec2 anchorMin, anchorMax, pos, size;
    };
    const Bar bars[] = {{{0, 1}, {1, 1}, {0, out + w * 0.5f}, {2 * out + 2 * w, w}},
                        {{0, 0}, {1, 0}, {0, -out - w * 0.5f}, {2 * out + 2 * w, w}},
                        {{0, 0}, {0, 1}, {-out - w * 0.5f, 0}, {w, 2 * out}},
                        {{1, 0}, {1, 1}, {out + w * 0.5f, 0}, {w, 2 * out}}};
    for (const Bar& bar : bars) {
      GameObject* g = GameObject::CreateChild(*frame, "Bar");
      auto* brt = g->AddComponent<RectTransform>();
      brt->setAnchorMin(bar.anchorMin);
      brt->setAnchorMax(bar.anchorMax);
      brt->setSizeDelta(bar.size);
      brt->setAnchoredPosition(bar.pos);
      auto* img = g->AddComponent<Image>();
      img->color = frameColor;
      img->raycastTarget = false;
    }
  }
  if (frame->parent() != focused) {
    frame->transform().SetParent(&focused->transform(), false);
    frame->setLayerRecursively(focused->layer());
  }
  // Over the control's own pictures (moved only when needed: a move counts
  // as a change of the hierarchy, which makes every cache walk it again).
  if (&focused->child(focused->childCount() - 1) != frame) frame->transform().SetAsLastSibling();
  if (!frame->activeSelf()) frame->SetActive(true);
}

void FocusKeeper::LateUpdate() { Refresh(); }

ENGINE_REGISTER_COMPONENT(FocusKeeper)

}  // namespace engine
