#include "menus/TutorialLayout.h"

#include "core/GameManager.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "menus/Instructor.h"
#include "menus/MenuScript.h"
#include "menus/MenuTutorials.h"
#include "menus/MenuWidgets.h"
#include "menus/PurchaseAlert.h"
#include "menus/Tutorial.h"

using namespace engine;

namespace cragway {

using namespace menu;

namespace {

// A step on the control at `path` below the menu canvas, `margin` wider
// than the control's larger side.
TutorialStep* StepOn(GameObject& menuRoot, const std::string& path, float margin = 36) {
  GameObject* control = menuRoot.FindChild(path);
  if (!control) {
    Log::Error("Tutorial: no control " + path);
    return nullptr;
  }
  auto* step = control->AddComponent<TutorialStep>();
  if (auto* rt = control->GetComponent<RectTransform>()) {
    const Vec2 size = rt->sizeDelta();
    step->size = std::max(size.x, size.y) + margin;
  }
  return step;
}

}  // namespace

GameObject* BuildTutorial(MenuScript& menu, GameObject& menuRoot) {
  GameObject* overlay = GameObject::Create("Instructor");
  overlay->SetActive(false);
  overlay->setLayer(5);
  overlay->AddComponent<RectTransform>();
  auto* canvas = overlay->AddComponent<Canvas>();
  canvas->sortingOrder = 50;  // over the menu, under the busy overlay
  auto* scaler = overlay->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1280, 720};
  scaler->screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
  canvas->UpdateRootRect();
  auto* group = overlay->AddComponent<CanvasGroup>();
  group->alpha = 0;
  auto* animator = overlay->AddComponent<Animator>();
  animator->controller = "Instructor";
  animator->updateMode = AnimatorUpdateMode::UnscaledTime;

  // The hole: a clear square the ray caster lets presses through, a ring
  // that rounds it off, and the dimmer on its four sides, reaching far
  // enough to cover any window.
  RectTransform* hole = Rect(*overlay, "Clear Mask", {0, 0}, {100, 100});
  Fill(*hole, Color{0, 0, 0, 0}, true);
  Picture(*Stretch(hole->gameObject(), "Ring"), "tutorial_hole", Color{0, 0, 0, 0.6f});
  const float far = 8000;
  struct Side {
    const char* name;
    Vec2 anchor, pivot;
  };
  for (const Side& s : {Side{"Above", {0.5f, 1}, {0.5f, 0}}, Side{"Below", {0.5f, 0}, {0.5f, 1}},
                        Side{"Left", {0, 0.5f}, {1, 0.5f}}, Side{"Right", {1, 0.5f}, {0, 0.5f}}}) {
    RectTransform* rt = Rect(hole->gameObject(), s.name, {0, 0}, {far, far}, s.anchor);
    rt->setPivot(s.pivot);
    // Above and below span the width of everything; left and right only the hole's height.
    if (s.anchor.x == 0.5f) {
      rt->setSizeDelta({2 * far, far});
    } else {
      rt->setAnchorMin({s.anchor.x, 0});
      rt->setAnchorMax({s.anchor.x, 1});
      rt->setSizeDelta({far, 0});
    }
    Fill(*rt, Color{0, 0, 0, 0.6f}, true);
  }
  // The arrow: its anchor at the hole's centre, the offset at the hole's
  // edge, the picture's tip on that edge, pointing in.
  RectTransform* arrowAnchor = Rect(*overlay, "Arrow Position", {0, 0}, {10, 10});
  RectTransform* arrowOffset = Rect(arrowAnchor->gameObject(), "Arrow Offset", {0, 0}, {10, 10});
  RectTransform* arrow = Rect(arrowOffset->gameObject(), "Arrow", {-6, 0}, {110, 76});
  arrow->setPivot({1, 0.5f});
  Picture(*arrow, "tutorial_arrow");

  auto* instructor = overlay->AddComponent<Instructor>();
  instructor->clearMask = hole;
  instructor->arrowPosition = arrowAnchor;
  instructor->arrowOffset = arrowOffset;
  auto* raycaster = overlay->AddComponent<InstructorRaycaster>();
  raycaster->clearMask = &hole->gameObject();

  // The tutorials, on the overlay, which stays active.
  const GameSettings& settings = GameManager::settings();
  auto levelPath = [&](const std::string& id) -> std::string {
    for (const Level& l : settings.levels)
      if (l.identifier == id && l.world) return "World Panel/Pager/Worlds/World " + l.world->identifier + "/Levels/Level " + id;
    return {};
  };
  TutorialStep* summaryPlay = StepOn(menuRoot, "Level Summary/Box/Play");
  TutorialStep* select = StepOn(menuRoot, "Car Panel/Select");
  TutorialStep* play = StepOn(menuRoot, "Upgrade Panel/Play");
  GameObject* purchase = menu.purchaseAlert ? &menu.purchaseAlert->gameObject() : nullptr;

  auto* basic = GameObject::CreateChild(*overlay, "Basic Tutorial")->AddComponent<BasicMenuTutorial>();
  basic->priority = 2;
  if (!settings.levels.empty()) basic->firstLevel = StepOn(menuRoot, levelPath(settings.levels.front().identifier));
  basic->levelSelect = summaryPlay;
  basic->vehicleSelect = select;
  basic->play = play;
  basic->levelSummary = menu.levelSummaryPanel;
  basic->vehicles = menu.carPanel;
  basic->upgrades = menu.upgradePanel;

  auto* upgrade = GameObject::CreateChild(*overlay, "Upgrade Tutorial")->AddComponent<UpgradeMenuTutorial>();
  upgrade->priority = 1;
  if (const std::string p = levelPath(UpgradeMenuTutorial::Level); !p.empty()) upgrade->secondLevel = StepOn(menuRoot, p);
  upgrade->levelSelect = summaryPlay;
  upgrade->vehicleSelect = select;
  upgrade->upgradeSpeed = StepOn(menuRoot, "Upgrade Panel/Rows/Row 0/Up", 30);
  upgrade->upgradePower = StepOn(menuRoot, "Upgrade Panel/Rows/Row 3/Up", 30);
  upgrade->confirmPurchase = StepOn(menuRoot, "Purchase Alert/Box/Buy");
  upgrade->play = play;
  upgrade->levelSummary = menu.levelSummaryPanel;
  upgrade->vehicles = menu.carPanel;
  upgrade->upgrades = menu.upgradePanel;
  upgrade->purchaseAlert = purchase;
  return overlay;
}

}  // namespace cragway
