/*
 * Runs the menu's world pager: one page per world, with its caption, level buttons, page dots and
 * a camera that travels along the sceneries. WorldsScrollView collects the headers in Awake and
 * lays out the pages in Start. From then on each scroll event passes through OnScroll, which moves
 * the camera and selects the page. Buttons, keys and drags turn pages through PagedScrollRect's
 * timed scroll, while showing a given world jumps there. Level buttons and badges follow the game
 * state through subscriptions, and the index into headers_ is the page number throughout.
 */
#include "menus/WorldPanel.h"

#include <algorithm>
#include <cmath>

#include "core/GameServices.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/ui/EventSystem.h"
#include "menus/MenuScript.h"
#include "services/AudioManager.h"
#include "services/Localization.h"

using namespace engine;

namespace cragway {

// ---- PagedScrollRect ----

void PagedScrollRect::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("scrollRect", scrollRect);
  f.field("scrollDuration", scrollDuration);
  f.field("positions", positions);
}

// Reads 0 when there is no scroll rectangle or content. The pager's pages rest at falling x
// values, so a higher page means a lower position.
float PagedScrollRect::position() const {
  ScrollRect* s = scrollRect.get();
  return s && s->content ? s->content->anchoredPosition().x : 0.0f;
}

void PagedScrollRect::SetPosition(float x) {
  ScrollRect* s = scrollRect.get();
  if (!s || !s->content) return;
  Vec2 p = s->content->anchoredPosition();
  p.x = x;
  s->content->setAnchoredPosition(p);
}

// With pages at 0, -800 and -1600, x = -500 is 300 away from page 1 and gives 1. A tie keeps the
// lower page, so -400 gives 0. An empty list also gives 0, which callers must not use as an index
// unchecked.
int PagedScrollRect::nearest(float x) const {
  int best = 0;
  for (size_t i = 1; i < positions.size(); ++i)
    if (std::fabs(positions[i] - x) < std::fabs(positions[static_cast<size_t>(best)] - x)) best = static_cast<int>(i);
  return best;
}

int PagedScrollRect::page() const { return nearest(position()); }

// Only records the start, the target and the time; Update does the moving. Starting from the
// current position lets a new turn take over from an unfinished one without a jump.
void PagedScrollRect::ScrollTo(int page) {
  if (positions.empty()) return;
  page = std::clamp(page, 0, static_cast<int>(positions.size()) - 1);
  startTime_ = Time::timeSinceLevelLoad();
  startPosition_ = position();
  targetPosition_ = positions[static_cast<size_t>(page)];
  // Motion left over from a drag would otherwise work against the timed scroll.
  if (ScrollRect* s = scrollRect.get()) s->StopMovement();
  scrolling_ = true;
}

void PagedScrollRect::setPage(int page) {
  if (positions.empty()) return;
  page = std::clamp(page, 0, static_cast<int>(positions.size()) - 1);
  // An animated turn still running would pull the content away again in the next Update.
  scrolling_ = false;
  SetPosition(positions[static_cast<size_t>(page)]);
  if (ScrollRect* s = scrollRect.get()) {
    s->StopMovement();
    // Raised by hand so that listeners learn of the jump within this call; the pager's camera and
    // selection depend on this event.
    s->onValueChanged.Invoke(s->normalizedPosition());
  }
}

void PagedScrollRect::Update() {
  if (!scrolling_) return;
  const double elapsed = Time::timeSinceLevelLoad() - startTime_;
  // A duration of zero or less lands on the target in one step. Otherwise, 0.15 s into a 0.3 s
  // turn from 0 to -800, t is 0.5 and the content stands at -400.
  const float t = scrollDuration > 0 ? std::clamp(static_cast<float>(elapsed / scrollDuration), 0.0f, 1.0f) : 1.0f;
  SetPosition(startPosition_ + (targetPosition_ - startPosition_) * t);
  if (ScrollRect* s = scrollRect.get()) s->StopMovement();
  // In the call that ends the turn t has already been clamped to 1, so the content has reached its
  // target.
  if (elapsed >= scrollDuration) scrolling_ = false;
}

// The finger or mouse takes over from a running turn; OnEndDrag starts a new one.
void PagedScrollRect::OnBeginDrag(PointerEventData&) { scrolling_ = false; }

void PagedScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  const float v = scrollRect ? scrollRect->velocity().x : 0.0f;
  // Adds half the release velocity to the position, so a quick flick turns the page before the
  // content is halfway. At -300 with a velocity of -600 the sum is -600, nearest to -800 and thus
  // page 1; released at rest it would go back to page 0.
  ScrollTo(nearest(position() + 0.5f * v));
}

// ---- PageIndicator / PageControl ----

void PageIndicator::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("toggle", toggle);
  f.field("badge", badge);
  f.field("highlight", highlight);
}

void PageIndicator::setHighlighted(bool v) {
  highlighted_ = v;
  if (highlight) highlight->SetActive(v);
}

// Sets the toggle without notifying, so showing the current page does not act like a press on the
// dot.
void PageIndicator::setSelected(bool v) {
  selected_ = v;
  if (toggle) toggle->SetIsOnWithoutNotify(v);
}

void PageControl::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("indicatorPrefab", indicatorPrefab);
  f.field("spacing", spacing);
}

PageIndicator* PageControl::indicator(int i) const {
  return i >= 0 && i < static_cast<int>(indicators_.size()) ? indicators_[static_cast<size_t>(i)].get() : nullptr;
}

// Replaces all dots and then selects the current page again. The old ones are destroyed
// immediately, so they do not stand beside the new ones for the rest of the frame.
void PageControl::setNumberOfPages(int n) {
  for (auto& d : indicators_)
    if (d) Object::DestroyImmediate(&d->gameObject());
  indicators_.clear();
  numberOfPages_ = std::max(0, n);
  // The old index pointed into the list just cleared.
  currentIndicator_ = -1;
  if (!indicatorPrefab) return;
  for (int i = 0; i < numberOfPages_; ++i) {
    GameObject* dot = Instantiate(*indicatorPrefab, &gameObject());
    dot->setName("Page " + std::to_string(i));
    dot->transform().setLocalScale({1, 1, 1});
    // Centres the row on the control: three dots at a spacing of 30 stand at -30, 0 and 30.
    if (auto* rt = dot->GetComponent<RectTransform>())
      rt->setAnchoredPosition({(static_cast<float>(i) - static_cast<float>(numberOfPages_ - 1) / 2) * spacing, 0});
    dot->SetActive(true);
    auto* ind = dot->GetComponent<PageIndicator>();
    if (ind) {
      ind->setSelected(false);
      ind->setHighlighted(false);
    }
    // Added even when null, so that a dot's index stays equal to its page number; indicator()
    // hands the null on and its callers test for it.
    indicators_.emplace_back(ind);
  }
  if (currentPage_ >= 0) setCurrentPage(currentPage_);
}

// The page is remembered even when it has no dot yet, and setNumberOfPages selects it once the
// dots exist. Clearing the old dot before setting the new one also makes a repeated call for the
// same page end up selected.
void PageControl::setCurrentPage(int i) {
  currentPage_ = i;
  if (PageIndicator* old = indicator(currentIndicator_)) {
    old->setSelected(false);
    old->setHighlighted(false);
  }
  currentIndicator_ = i;
  if (PageIndicator* now = indicator(i)) {
    now->setSelected(true);
    now->setHighlighted(highlighted_);
  }
}

// Kept as a state of the whole control, so the highlight moves along when another page becomes
// current.
void PageControl::setHighlighted(bool v) {
  highlighted_ = v;
  if (PageIndicator* now = indicator(currentIndicator_)) now->setHighlighted(v);
}

void PageControl::SetBadgeActive(int index, bool active) {
  if (PageIndicator* d = indicator(index); d && d->badge) d->badge->SetActive(active);
}

// ---- WorldHeader ----

void WorldHeader::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("captionText", captionText);
  f.field("captionShadow", captionShadow);
  f.field("worldIdentifier", worldIdentifier);
  f.field("levels", levels);
  f.field("dots", dots);
  f.field("scenery", scenery);
}

const World* WorldHeader::world() const {
  for (const auto& w : GameManager::settings().worlds)
    if (w && w->identifier == worldIdentifier) return w.get();
  return nullptr;
}

// A coming-soon world shows that caption and hides its levels and dots, unless the remote
// configuration allows a sneak peek. An identifier without a world in the settings keeps its own
// caption key.
void WorldHeader::Awake() {
  const World* w = world();
  if (!w || !w->comingSoon || GameServices::remoteConfiguration().sneakPeek) {
    key_ = "world." + worldIdentifier;
  } else {
    key_ = "comingSoon";
    if (levels) levels->SetActive(false);
    if (dots) dots->SetActive(false);
  }
  // Called last because OnLanguageChanged reads key_, which has to be in place before any language
  // notice arrives.
  LocalizedBehaviour::Awake();
}

void WorldHeader::OnLanguageChanged(LanguageService&) {
  const std::string text = Localization::GetUppercasedText(key_);
  if (captionText) captionText->setText(text);
  if (captionShadow) captionShadow->setText(text);
}

// ---- LevelCupMask ----

void LevelCupMask::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("height100", height100);
  f.field("height99", height99);
  f.field("height1", height1);
  f.field("height0", height0);
}

// The ends are steps, not ramps: above progress0 and up to progress1 the height is h1, and from
// progress99 to just below progress100 it is h99. In between it is linear: with h1 = 10 and h99 =
// 90, a p lying half of progressDelta above progress1 gives 10 + 0.5 * 80 = 50.
float LevelCupMask::HeightFor(float p, float h100, float h99, float h1, float h0) {
  if (p >= progress100) return h100;
  if (p >= progress99) return h99;
  if (p <= progress0) return h0;
  if (p <= progress1) return h1;
  return h1 + (p - progress1) * (h99 - h1) / progressDelta;
}

// Only the height changes; the mask keeps its width.
void LevelCupMask::SetProgress(float p) {
  if (auto* rt = GetComponent<RectTransform>())
    rt->setSizeDelta({rt->sizeDelta().x, HeightFor(p, height100, height99, height1, height0)});
}

// ---- LevelButton ----

void LevelButton::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("button", button);
  f.field("label", label);
  f.field("cup", cup);
  f.field("goldCup", goldCup);
  f.field("silverCup", silverCup);
  f.field("cupMask", cupMask);
  f.field("rank", rank);
  f.field("badge", badge);
  f.field("priceTag", priceTag);
  f.field("priceText", priceText);
  f.field("arrow", arrow);
  f.field("underConstruction", underConstruction);
  f.field("enabledColor", enabledColor);
  f.field("disabledColor", disabledColor);
  f.field("levelIdentifier", levelIdentifier);
}

// Searches the settings at each call, so the button stores just the identifier. Null means that
// the settings have no such level, which Refresh shows as under construction.
const Level* LevelButton::level() const {
  for (const Level& l : GameManager::settings().levels)
    if (l.identifier == levelIdentifier) return &l;
  return nullptr;
}

void LevelButton::Awake() {
  // The callbacks hold a Ref and test it before use, so a call that comes after the button is gone
  // does nothing.
  Ref<LevelButton> self(this);
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self) self->Refresh();
  });
  if (button) button->onClick.AddListener([self] {
    if (self) self->Select();
  });
}

void LevelButton::Select() {
  const Level* l = level();
  auto* menu = GameObject::FindObjectOfType<MenuScript>();
  if (l && menu) menu->SelectLevel(*l);
}

// Hides the optional pieces first and then shows those the state calls for, so nothing is left
// over from an earlier state. A level with a score entry is open, one without an entry but with a
// gem price can be pressed and shows the price, and any other is disabled.
void LevelButton::Refresh() {
  auto show = [](const Ref<GameObject>& g, bool on) {
    if (g) g->SetActive(on);
  };
  const Level* l = level();
  bool enabled = false;
  show(cup, false);
  show(badge, false);
  show(priceTag, false);
  if (rank) rank->gameObject().SetActive(false);
  if (!l) {
    show(underConstruction, true);
  } else {
    if (label) label->setText(l->label);
    show(underConstruction, false);
    const auto best = GameManager::GetBestScore(l->identifier);
    const auto price = GameManager::GetLevelPrice(l->identifier);
    if (best) {
      // An entry that is not completed still leaves the level enabled, only without cup, rank or
      // badge.
      if (best->Completed) {
        // A progress of 1 or more shows the gold cup; 0.8 shows the silver one, with the mask
        // height set from the same value.
        const bool gold = best->Progress >= 1;
        show(cup, true);
        show(goldCup, gold);
        show(silverCup, !gold);
        if (cupMask) cupMask->SetProgress(best->Progress);
        if (best->Rank > 0 && rank) {
          rank->gameObject().SetActive(true);
          rank->setText("#" + std::to_string(best->Rank));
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
  if (label) label->color = enabled ? enabledColor : disabledColor;
  // The arrow marks the next level only if its button can be pressed.
  const Level* next = GameManager::nextLevel();
  show(arrow, enabled && l && next && next->identifier == l->identifier);
}

// ---- WorldsScrollView ----

void WorldsScrollView::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("worldsGroup", worldsGroup);
  f.field("cameraTransform", cameraTransform);
  f.field("pageControl", pageControl);
  f.field("previousButton", previousButton);
  f.field("nextButton", nextButton);
  f.field("pageSpacing", pageSpacing);
}

// Gathers the headers and connects the listeners; the page positions follow in Start.
void WorldsScrollView::Awake() {
  scrollRect_ = GetComponent<PagedScrollRect>();
  headers_.clear();
  if (worldsGroup) {
    std::vector<WorldHeader*> found;
    worldsGroup->gameObject().GetComponentsInChildren(found, true);
    // The order found becomes the page order. Inactive headers are included, so hidden worlds keep
    // their page.
    for (WorldHeader* h : found) headers_.emplace_back(h);
  }
  Ref<WorldsScrollView> self(this);
  if (ScrollRect* s = scrollRect_ ? scrollRect_->scrollRect.get() : nullptr)
    s->onValueChanged.AddListener([self](Vec2 v) {
      if (self) self->OnScroll(v);
    });
  if (previousButton) previousButton->onClick.AddListener([self] {
    if (!self) return;
    AudioManager::PlayClick();
    self->TurnTo(self->selectedIndex_ - 1);
  });
  if (nextButton) nextButton->onClick.AddListener([self] {
    if (!self) return;
    AudioManager::PlayClick();
    self->TurnTo(self->selectedIndex_ + 1);
  });
  if (selectedIndex_ < 0 && !headers_.empty()) selectedIndex_ = 0;
}

// Pages side by side in the content, one view width (or pageSpacing) apart:
// page i sits at the view's centre when the content is at -spacing * i.
void WorldsScrollView::Layout() {
  ScrollRect* s = scrollRect_ ? scrollRect_->scrollRect.get() : nullptr;
  auto* view = GetComponent<RectTransform>();
  if (!s || !view || !worldsGroup) return;
  const float viewWidth = view->rect().width;
  // Remembered so that Update can tell when the view has changed its width.
  laidOutWidth_ = viewWidth;
  const int n = pageCount();
  const float spacing = pageSpacing > 0 ? pageSpacing : viewWidth;
  // Wide enough for the last page to be centred: three pages 600 apart in a view of 800 need 2 *
  // 600 + 800 = 2000.
  worldsGroup->setSizeDelta({static_cast<float>(std::max(0, n - 1)) * spacing + viewWidth, worldsGroup->sizeDelta().y});
  scrolls_.assign(static_cast<size_t>(n), 0.0f);
  // At least one entry, because PagedScrollRect ignores every request while its list is empty.
  scrollRect_->positions.assign(static_cast<size_t>(std::max(1, n)), 0.0f);
  for (int i = 0; i < n; ++i) {
    // The normalized scroll at which each page is centred: 0, 0.5 and 1 for three pages. A single
    // page gets 0, which avoids dividing by n - 1 = 0.
    scrolls_[static_cast<size_t>(i)] = n > 1 ? std::clamp(static_cast<float>(i) / static_cast<float>(n - 1), 0.0f, 1.0f) : 0.0f;
    scrollRect_->positions[static_cast<size_t>(i)] = -spacing * static_cast<float>(i);
    if (WorldHeader* h = headers_[static_cast<size_t>(i)].get())
      if (auto* rt = h->GetComponent<RectTransform>())
        rt->setAnchoredPosition({viewWidth / 2 + spacing * static_cast<float>(i), rt->anchoredPosition().y});
  }
}

void WorldsScrollView::Start() {
  // Must come first: setPage needs the positions, and OnScroll reads the scroll values filled in
  // here.
  Layout();
  // From here on Update may lay out again, and selecting a world also moves the view.
  started_ = true;
  if (pageControl) {
    pageControl->setNumberOfPages(pageCount());
    pageControl->setCurrentPage(selectedIndex_);
  }
  // Brings the view to a world chosen before Start, when only the index could be set.
  if (scrollRect_) scrollRect_->setPage(std::max(0, selectedIndex_));
  OnScroll(scrollRect_ && scrollRect_->scrollRect ? scrollRect_->scrollRect->normalizedPosition() : Vec2{});
  UpdateBadges();
  UpdatePageButtons();
  Ref<WorldsScrollView> self(this);
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self) self->UpdateBadges();
  });
}

void WorldsScrollView::Update() {
  // A window of another shape: lay the pages out for the new width, on the same page.
  auto* view = GetComponent<RectTransform>();
  if (started_ && view && view->rect().width != laidOutWidth_) {
    // Saved before the layout and the jump, since the scroll event raised by setPage can select a
    // page itself.
    const int keep = std::max(0, selectedIndex_);
    Layout();
    if (scrollRect_) scrollRect_->setPage(keep);
  }
  // The keys' page dot is highlighted while a level button of the pager has the focus.
  if (pageControl) {
    EventSystem* es = EventSystem::current();
    GameObject* sel = es ? es->currentSelectedGameObject() : nullptr;
    // With nothing else focused (a page without levels) the pager itself has the keys.
    bool inside = !sel || !sel->activeInHierarchy();
    for (GameObject* g = sel; g && !inside; g = g->parent()) inside = g == &gameObject();
    if (inside != pageControl->highlighted()) pageControl->setHighlighted(inside);
  }
}

// A dot gets its badge when a flagged score belongs to its world. Membership goes by prefix: rfind
// at position 0 is a starts-with test, so "desert2" counts for the world "desert".
void WorldsScrollView::UpdateBadges() {
  if (!pageControl) return;
  for (int i = 0; i < pageCount(); ++i) {
    const WorldHeader* h = headers_[static_cast<size_t>(i)].get();
    bool flagged = false;
    if (h)
      for (const auto& [id, score] : GameManager::bestScores())
        if (score.Flag && id.rfind(h->worldIdentifier, 0) == 0) flagged = true;
    pageControl->SetBadgeActive(i, flagged);
  }
}

// With three pages the previous button is off on page 0 and the next button on page 2, where 2 + 1
// < 3 fails.
void WorldsScrollView::UpdatePageButtons() {
  if (previousButton) previousButton->setInteractable(selectedIndex_ > 0);
  if (nextButton) nextButton->setInteractable(selectedIndex_ + 1 < pageCount());
}

void WorldsScrollView::OnScroll(Vec2 normalized) {
  const int n = pageCount();
  if (n == 0) return;
  const float x = normalized.x;
  // A world without scenery counts as standing at x = 0.
  auto sceneryX = [this](int i) {
    const WorldHeader* h = headers_[static_cast<size_t>(i)].get();
    return h && h->scenery ? h->scenery->position().x : 0.0f;
  };
  // Scrolling past either end holds the camera at the first or last scenery. With three pages at
  // 0, 0.5 and 1, x = 0.75 stops at i = 2, t is 0.25 / 0.5 = 0.5, and the camera stands midway
  // between sceneries 1 and 2.
  if (Transform* cam = cameraTransform.get()) {
    float to = sceneryX(0);
    if (x >= 1) {
      to = sceneryX(n - 1);
    } else if (x > 0) {
      int i = 1;
      while (i < n - 1 && x > scrolls_[static_cast<size_t>(i)]) ++i;
      const float a = scrolls_[static_cast<size_t>(i - 1)], b = scrolls_[static_cast<size_t>(i)];
      const float t = b > a ? (x - a) / (b - a) : 0.0f;
      to = sceneryX(i - 1) + (sceneryX(i) - sceneryX(i - 1)) * t;
    }
    Vec3 p = cam->position();
    p.x = to;
    cam->setPosition(p);
  }
  // Scrolling selects: the page the view is nearest to, or the one an animated turn goes to.
  if (scrollRect_) Select(scrollRect_->targetPage());
}

// Updates the index, dots, buttons and focus but does not scroll. An unchanged index returns at
// once, which matters because OnScroll calls this at every scroll event.
void WorldsScrollView::Select(int index) {
  if (index == selectedIndex_ || index < 0 || index >= pageCount()) return;
  selectedIndex_ = index;
  if (pageControl) pageControl->setCurrentPage(index);
  UpdatePageButtons();
  // A page turned by a drag takes the keys' focus along when a level of another page had it.
  EventSystem* es = EventSystem::current();
  GameObject* sel = es ? es->currentSelectedGameObject() : nullptr;
  // Focus on anything but a level button is left alone, for example on the page buttons.
  if (sel && sel->GetComponent<LevelButton>()) {
    std::vector<Selectable*> here = ButtonsOn(index);
    if (std::find_if(here.begin(), here.end(), [sel](Selectable* s) { return &s->gameObject() == sel; }) == here.end())
      if (Selectable* t = FocusTarget()) Focus(t);
  }
}

// Prefers the next level to play, then the first usable button; null when the page has none.
Selectable* WorldsScrollView::FocusTarget() const {
  std::vector<Selectable*> here = ButtonsOn(std::max(0, selectedIndex_));
  const Level* next = GameManager::nextLevel();
  for (Selectable* s : here)
    if (auto* lb = s->GetComponent<LevelButton>(); lb && next && lb->levelIdentifier == next->identifier) return s;
  return here.empty() ? nullptr : here.front();
}

const World* WorldsScrollView::selectedWorld() const {
  if (selectedIndex_ < 0 || selectedIndex_ >= pageCount()) return nullptr;
  const WorldHeader* h = headers_[static_cast<size_t>(selectedIndex_)].get();
  return h ? h->world() : nullptr;
}

// Before Start this only sets the index, and Start then shows that page. A null world, or one
// without a header, changes nothing.
void WorldsScrollView::setSelectedWorld(const World* world) {
  if (!world) return;
  for (int i = 0; i < pageCount(); ++i)
    if (const WorldHeader* h = headers_[static_cast<size_t>(i)].get(); h && h->worldIdentifier == world->identifier) {
      Select(i);
      // Once the pager is laid out, showing a world jumps there.
      if (started_ && scrollRect_) scrollRect_->setPage(i);
    }
}

void WorldsScrollView::ShowWorldOf(const Level& level) { setSelectedWorld(level.world.get()); }

void WorldsScrollView::SelectLast() {
  // With no pages this passes -1, which Select refuses.
  Select(pageCount() - 1);
  if (started_ && scrollRect_) scrollRect_->setPage(pageCount() - 1);
}

void WorldsScrollView::TurnTo(int page) {
  if (page < 0 || page >= pageCount() || !scrollRect_) return;
  // Started before the selection, so that a scroll event finds the new target page already set.
  scrollRect_->ScrollTo(page);
  // The dots and page buttons answer at once; the camera follows the scroll.
  Select(page);
}

// Lists the page's level buttons that are active and can be pressed, in the order of the
// hierarchy. The arrow keys step through this order, so locked levels are skipped.
std::vector<Selectable*> WorldsScrollView::ButtonsOn(int index) const {
  std::vector<Selectable*> out;
  if (index < 0 || index >= pageCount() || !headers_[static_cast<size_t>(index)]) return out;
  std::vector<LevelButton*> buttons;
  headers_[static_cast<size_t>(index)]->gameObject().GetComponentsInChildren(buttons, true);
  for (LevelButton* b : buttons)
    if (b->button && b->button->interactable() && b->gameObject().activeInHierarchy()) out.push_back(b->button.get());
  return out;
}

void WorldsScrollView::Focus(Selectable* s) {
  if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(s ? &s->gameObject() : nullptr);
}

// Returns true when the arrow key was used here, and false to leave it to others. Within a page
// the keys step from button to button; past the outermost button, or with no level focused, they
// turn the page.
bool WorldsScrollView::OnKeyDown() {
  const bool right = Input::GetKeyDown(KeyCode::RightArrow);
  const bool left = Input::GetKeyDown(KeyCode::LeftArrow);
  if (!right && !left) return false;
  const int page = std::max(0, selectedIndex_);
  std::vector<Selectable*> here = ButtonsOn(page);
  EventSystem* es = EventSystem::current();
  GameObject* sel = es ? es->currentSelectedGameObject() : nullptr;
  // With the focus on a control beside the worlds (the header's), the arrow
  // keys move between those controls and leave the pages alone.
  if (sel && gameObject().parent()) {
    bool ours = false;
    // Everything below the pager's parent counts as ours, not just the pager's own children.
    for (const GameObject* g = sel; g && !ours; g = g->parent()) ours = g == gameObject().parent();
    if (!ours) return false;
  }
  auto at = std::find_if(here.begin(), here.end(), [sel](Selectable* s) { return &s->gameObject() == sel; });
  // At the edge of the page neither case returns, and the key goes on to turn the page.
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
  const int target = right ? page + 1 : page - 1;
  if (target < 0 || target >= pageCount()) return true;  // the first or last page stays
  TurnTo(target);
  std::vector<Selectable*> there = ButtonsOn(target);
  // Enters the new page from the side it was reached: its first button when going right, its last
  // when going left. TurnTo may already have moved the focus through Select, and this choice
  // replaces it. A page without usable buttons puts the focus on the page button of that
  // direction.
  if (!there.empty()) Focus(right ? there.front() : there.back());
  else Focus(right ? nextButton.get() : previousButton.get());
  return true;
}

ENGINE_REGISTER_COMPONENT(PagedScrollRect)
ENGINE_REGISTER_COMPONENT(PageIndicator)
ENGINE_REGISTER_COMPONENT(PageControl)
ENGINE_REGISTER_COMPONENT(WorldHeader)
ENGINE_REGISTER_COMPONENT(LevelCupMask)
ENGINE_REGISTER_COMPONENT(LevelButton)
ENGINE_REGISTER_COMPONENT(WorldsScrollView)

}  // namespace cragway
