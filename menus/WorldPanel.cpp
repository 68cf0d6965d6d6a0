#include "menus/WorldPanel.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "menus/MenuScript.h"
#include "menus/MenuWidgets.h"
#include "services/AudioManager.h"

using namespace engine;

namespace cragway {

// ---- LevelButton ----

void LevelButton::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("button", button);
  f.field("label", label);
  f.field("cup", cup);
  f.field("rank", rank);
  f.field("badge", badge);
  f.field("priceTag", priceTag);
  f.field("priceText", priceText);
  f.field("arrow", arrow);
  f.field("underConstruction", underConstruction);
  f.field("levelIdentifier", levelIdentifier);
}

const Level* LevelButton::level() const {
  for (const Level& l : GameManager::settings().levels)
    if (l.identifier == levelIdentifier) return &l;
  return nullptr;
}

void LevelButton::Awake() {
  Ref<LevelButton> self(this);
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self) self->Refresh();
  });
  if (button) button->onClick.AddListener([self] {
    if (!self) return;
    const Level* l = self->level();
    auto* menu = GameObject::FindObjectOfType<MenuScript>();
    if (l && menu) menu->SelectLevel(*l);
  });
}

void LevelButton::Refresh() {
  auto show = [](const Ref<GameObject>& g, bool on) {
    if (g) g->SetActive(on);
  };
  auto showGraphic = [](auto& g, bool on) {
    if (g) g->gameObject().SetActive(on);
  };
  const Level* l = level();
  bool enabled = false;
  if (!l) {
    show(underConstruction, true);
    showGraphic(cup, false);
    showGraphic(rank, false);
    show(badge, false);
    show(priceTag, false);
  } else {
    if (label) label->setText(l->label);
    show(underConstruction, false);
    const auto best = GameManager::GetBestScore(l->identifier);
    const auto price = GameManager::GetLevelPrice(l->identifier);
    showGraphic(rank, false);
    show(badge, false);
    show(priceTag, false);
    showGraphic(cup, false);
    if (best) {
      if (best->Completed) {
        showGraphic(cup, true);
        if (cup) cup->color = best->Progress >= 1 ? menu::palette::kGold : menu::palette::kSilver;
        if (best->Rank > 0 && rank) {
          rank->gameObject().SetActive(true);
          rank->setText(std::to_string(best->Rank));
        }
        show(badge, best->Flag);
      }
      enabled = true;
    } else if (price && price->Gems() > 0) {
      show(priceTag, true);
      if (priceText) priceText->setText(std::to_string(price->Gems()));
      enabled = true;
    }
  }
  if (button) button->setInteractable(enabled);
  if (label) label->color = enabled ? menu::palette::kTextDark : menu::palette::kDim;
  const Level* next = GameManager::nextLevel();
  show(arrow, enabled && l && next && next->identifier == l->identifier);
}

// ---- WorldPager ----

void WorldPager::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("pages", pages);
  f.field("dots", dots);
  f.field("previousButton", previousButton);
  f.field("nextButton", nextButton);
  f.field("menuCamera", menuCamera);
}

void WorldPager::Awake() {
  Ref<WorldPager> self(this);
  if (previousButton) previousButton->onClick.AddListener([self] {
    if (self) {
      AudioManager::PlayClick();
      self->ShowPage(self->page_ - 1);
    }
  });
  if (nextButton) nextButton->onClick.AddListener([self] {
    if (self) {
      AudioManager::PlayClick();
      self->ShowPage(self->page_ + 1);
    }
  });
  ShowPage(0);
}

void WorldPager::ShowPage(int index) {
  if (pages.empty()) return;
  page_ = std::clamp(index, 0, static_cast<int>(pages.size()) - 1);
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i]) pages[i]->SetActive(static_cast<int>(i) == page_);
  for (size_t i = 0; i < dots.size(); ++i)
    if (dots[i]) dots[i]->color = static_cast<int>(i) == page_ ? menu::palette::kFocus : menu::palette::kButtonDark;
  if (previousButton) previousButton->setInteractable(page_ > 0);
  if (nextButton) nextButton->setInteractable(page_ + 1 < static_cast<int>(pages.size()));
  if (Camera* cam = menuCamera.get()) {
    // The camera follows the pages as the normalized scroll position would move it.
    const float x = pages.size() > 1 ? static_cast<float>(page_) / static_cast<float>(pages.size() - 1) : 0.0f;
    Vec3 p = cam->transform().localPosition();
    p.x = x * 88.4f + 6.9f;
    cam->transform().setLocalPosition(p);
  }
}

void WorldPager::ShowWorldOf(const Level& level) {
  if (!level.world) return;
  const auto& worlds = GameManager::settings().worlds;
  for (size_t i = 0; i < worlds.size(); ++i)
    if (worlds[i] == level.world) ShowPage(static_cast<int>(i));
}

std::vector<Selectable*> WorldPager::ButtonsOn(int index) const {
  std::vector<Selectable*> out;
  if (index < 0 || index >= static_cast<int>(pages.size()) || !pages[static_cast<size_t>(index)]) return out;
  std::vector<LevelButton*> buttons;
  pages[static_cast<size_t>(index)]->GetComponentsInChildren(buttons, true);
  for (LevelButton* b : buttons)
    if (b->button && b->button->interactable()) out.push_back(b->button.get());
  return out;
}

void WorldPager::Focus(Selectable* s) {
  if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(s ? &s->gameObject() : nullptr);
}

// Left and right walk the playable level buttons of the page (the buttons
// themselves navigate only up and down) and turn the page at either end.
bool WorldPager::OnKeyDown() {
  const bool right = Input::GetKeyDown(KeyCode::RightArrow);
  const bool left = Input::GetKeyDown(KeyCode::LeftArrow);
  if (!right && !left) return false;
  const int last = static_cast<int>(pages.size()) - 1;
  std::vector<Selectable*> here = ButtonsOn(page_);
  EventSystem* es = EventSystem::current();
  GameObject* sel = es ? es->currentSelectedGameObject() : nullptr;
  auto at = std::find_if(here.begin(), here.end(), [sel](Selectable* s) { return &s->gameObject() == sel; });
  if (at != here.end()) {
    if (right && at + 1 != here.end()) {
      Focus(*(at + 1));
      return true;
    }
    if (left && at != here.begin()) {
      Focus(*(at - 1));
      return true;
    }
  }
  const int target = right ? page_ + 1 : page_ - 1;
  if (target < 0 || target > last) return true;  // the first or last page stays
  ShowPage(target);
  std::vector<Selectable*> there = ButtonsOn(target);
  if (!there.empty()) Focus(right ? there.front() : there.back());
  else Focus(right ? nextButton.get() : previousButton.get());
  return true;
}

ENGINE_REGISTER_COMPONENT(LevelButton)
ENGINE_REGISTER_COMPONENT(WorldPager)

}  // namespace cragway
