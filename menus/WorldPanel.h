#pragma once

// The world choice: a horizontal pager with one page per world, dragged with
// the pointer or a finger and snapping to a page, turned by the arrow keys,
// the controller and the page buttons; a row of page dots below; a camera
// that moves over each world's scenery in step with the pages. A level
// button shows its state, cup, rank, badge and the gem price of a level
// that can be bought.

#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/GameSettings.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "menus/IKeyListener.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

// Snaps a horizontal scroll view to pages: a drag moves it freely, its end
// scrolls (animated) to the page the flick points at.
class PagedScrollRect final : public engine::Component, public engine::IBeginDragHandler, public engine::IEndDragHandler {
  ENGINE_COMPONENT(PagedScrollRect)

  engine::Ref<engine::ScrollRect> scrollRect;
  float scrollDuration = 0.25f;
  std::vector<float> positions{0.0f};  // the content's anchored x for each page

  bool scrolling() const { return scrolling_; }
  // The page an animated scroll goes to (the nearest page when none runs).
  int targetPage() const { return scrolling_ ? nearest(targetPosition_) : page(); }
  // Animated scroll to a page.
  void ScrollTo(int page);
  // The page nearest to the current position.
  int page() const;
  // Jump to a page at once.
  void setPage(int page);
  // Index of the entry of `positions` closest to x (the lower on a tie).
  int nearest(float x) const;
  float position() const;

  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;
  void Reflect(engine::Fields& f) override;
  void Update() override;

 private:
  void SetPosition(float x);
  bool scrolling_ = false;
  double startTime_ = 0;
  float startPosition_ = 0, targetPosition_ = 0;
};

// One dot of the page control: selected (its toggle on) for the current
// page, highlighted while the pager has the keys, and a badge.
class PageIndicator final : public engine::Component {
  ENGINE_COMPONENT(PageIndicator)

  engine::Ref<engine::Toggle> toggle;
  engine::Ref<engine::GameObject> badge;
  engine::Ref<engine::GameObject> highlight;  // the ring shown while highlighted

  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool v);
  bool selected() const { return selected_; }
  void setSelected(bool v);

  void Reflect(engine::Fields& f) override;

 private:
  bool highlighted_ = false, selected_ = false;
};

// The row of page dots, made from a template dot.
class PageControl final : public engine::Component {
  ENGINE_COMPONENT(PageControl)

  engine::Ref<engine::GameObject> indicatorPrefab;  // an inactive template dot
  float spacing = 40;                                // layout units between dots

  int numberOfPages() const { return numberOfPages_; }
  void setNumberOfPages(int n);
  int currentPage() const { return currentPage_; }
  void setCurrentPage(int i);
  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool v);
  void SetBadgeActive(int index, bool active);
  PageIndicator* indicator(int i) const;

  void Reflect(engine::Fields& f) override;

 private:
  std::vector<engine::Ref<PageIndicator>> indicators_;
  bool highlighted_ = false;
  int numberOfPages_ = 0, currentIndicator_ = -1, currentPage_ = -1;
};

// The caption of a world's page; a world not open yet reads "coming soon"
// and hides its levels and dots.
class WorldHeader final : public LocalizedBehaviour {
  ENGINE_COMPONENT(WorldHeader)

  engine::Ref<engine::Text> captionText;
  engine::Ref<engine::Text> captionShadow;
  std::string worldIdentifier;
  engine::Ref<engine::GameObject> levels;
  engine::Ref<engine::GameObject> dots;
  engine::Ref<engine::Transform> scenery;  // the world's landscape the camera moves to

  const World* world() const;
  const std::string& key() const { return key_; }

  void OnLanguageChanged(LanguageService& service) override;
  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  std::string key_;
};

// A rectangle whose height masks a cup picture: full only at 100 %,
// visibly short of full at 99 %, visibly started above 0.
class LevelCupMask final : public engine::Component {
  ENGINE_COMPONENT(LevelCupMask)

  static constexpr float progress100 = 1.0f, progress99 = 0.99f, progress1 = 0.01f, progress0 = 0.0f,
                         progressDelta = 0.98f;
  float height100 = 36, height99 = 30, height1 = 6, height0 = 0;

  void SetProgress(float p);
  static float HeightFor(float p, float h100, float h99, float h1, float h0);

  void Reflect(engine::Fields& f) override;
};

class LevelButton final : public engine::Component {
  ENGINE_COMPONENT(LevelButton)

  engine::Ref<engine::Button> button;
  engine::Ref<engine::Text> label;
  engine::Ref<engine::GameObject> cup;
  engine::Ref<engine::GameObject> goldCup;
  engine::Ref<engine::GameObject> silverCup;
  engine::Ref<LevelCupMask> cupMask;  // the silver cup filled to the best progress
  engine::Ref<engine::Text> rank;
  engine::Ref<engine::GameObject> badge;
  engine::Ref<engine::GameObject> priceTag;
  engine::Ref<engine::Text> priceText;
  engine::Ref<engine::GameObject> arrow;
  engine::Ref<engine::GameObject> underConstruction;
  engine::Color enabledColor{0.14f, 0.12f, 0.08f, 1};
  engine::Color disabledColor{0.5f, 0.5f, 0.5f, 1};
  std::string levelIdentifier;  // none: a slot of a world not built yet

  const Level* level() const;
  void Refresh();
  // Bound to the button's click: the menu's level choice.
  void Select();

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override { Refresh(); }

 private:
  GameManager::StateChangedSubscription subscription_;
};

// The world pager. Left and right walk the playable level buttons of a page
// (the buttons navigate only up and down) and turn the page at either end.
class WorldsScrollView final : public engine::Component, public IKeyListener {
  ENGINE_COMPONENT(WorldsScrollView)

  engine::Ref<engine::RectTransform> worldsGroup;  // the scroll view's content, parent of the pages
  engine::Ref<engine::Transform> cameraTransform;  // moved over the worlds' scenery with the pages
  engine::Ref<PageControl> pageControl;
  engine::Ref<engine::Button> previousButton;
  engine::Ref<engine::Button> nextButton;
  float pageSpacing = 0;  // layout units between pages; 0: the view's width

  // The world of the selected page, or null.
  const World* selectedWorld() const;
  void setSelectedWorld(const World* world);
  // The page of the world of a level; no change for a level without a world.
  void ShowWorldOf(const Level& level);
  void SelectLast();
  int selectedIndex() const { return selectedIndex_; }
  int pageCount() const { return static_cast<int>(headers_.size()); }
  // Animated turn to a page (the page buttons, the keys).
  void TurnTo(int page);
  PagedScrollRect* pager() const { return scrollRect_.get(); }
  const std::vector<float>& scrolls() const { return scrolls_; }

  // Where the keys start on the page shown: the next level's button, or the
  // page's first playable level, or null.
  engine::Selectable* FocusTarget() const;

  bool OnKeyDown() override;
  // The scroll view's normalized position changed.
  void OnScroll(engine::Vec2 normalized);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void Layout();
  void Select(int index);
  void UpdateBadges();
  void UpdatePageButtons();
  std::vector<engine::Selectable*> ButtonsOn(int index) const;
  static void Focus(engine::Selectable* s);

  engine::Ref<PagedScrollRect> scrollRect_;
  std::vector<engine::Ref<WorldHeader>> headers_;
  std::vector<float> scrolls_;
  int selectedIndex_ = -1;
  float laidOutWidth_ = -1;
  bool started_ = false;
  GameManager::StateChangedSubscription subscription_;
};

}  // namespace cragway
