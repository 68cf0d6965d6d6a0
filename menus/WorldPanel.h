#pragma once

// The world choice: one page per world with its caption and level buttons,
// shown one at a time; left and right (arrow keys, the page buttons) turn
// the pages. A level button shows its state, cup, rank, badge and the gem
// price of a level that can be bought.

#include <vector>

#include "core/GameManager.h"
#include "core/GameSettings.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "menus/IKeyListener.h"

namespace cragway {

class LevelButton final : public engine::Component {
  ENGINE_COMPONENT(LevelButton)

  engine::Ref<engine::Button> button;
  engine::Ref<engine::Text> label;
  engine::Ref<engine::Image> cup;
  engine::Ref<engine::Text> rank;
  engine::Ref<engine::GameObject> badge;
  engine::Ref<engine::GameObject> priceTag;
  engine::Ref<engine::Text> priceText;
  engine::Ref<engine::GameObject> arrow;
  engine::Ref<engine::GameObject> underConstruction;
  std::string levelIdentifier;  // none: a slot of a world not built yet

  const Level* level() const;
  void Refresh();

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override { Refresh(); }

 private:
  GameManager::StateChangedSubscription subscription_;
};

class WorldPager final : public engine::Component, public IKeyListener {
  ENGINE_COMPONENT(WorldPager)

  std::vector<engine::Ref<engine::GameObject>> pages;  // one per world, in catalog order
  std::vector<engine::Ref<engine::Image>> dots;
  engine::Ref<engine::Button> previousButton;
  engine::Ref<engine::Button> nextButton;
  engine::Ref<engine::Camera> menuCamera;  // moves in step with the pages

  int page() const { return page_; }
  void ShowPage(int index);
  // The page of the world of a level; no change for a level without a world.
  void ShowWorldOf(const Level& level);
  void SelectLastWorld() { ShowPage(static_cast<int>(pages.size()) - 1); }

  bool OnKeyDown() override;
  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  // The playable level buttons of a page, in order.
  std::vector<engine::Selectable*> ButtonsOn(int index) const;
  static void Focus(engine::Selectable* s);
  int page_ = 0;
};

}  // namespace cragway
