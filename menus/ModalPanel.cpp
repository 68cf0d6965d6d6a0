/*
 * Runs the menu's modal dialog from filling it to the callback after it closes. Show puts in
 * content, texts and buttons and then activates the panel, whose ModalNestedPanel plays the
 * opening and reports its end, which starts the countdown on the close button. Dismiss plays the
 * closing, after which the panel is switched off and the caller's callback runs. One ModalPanel
 * serves successive dialogs, so Show has to overwrite what the last one left behind.
 */
#include "menus/ModalPanel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/Layout.h"
#include "services/AudioManager.h"

using namespace engine;

namespace cragway {

// ---- PriceTag ----

void PriceTag::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("gemsTag", gemsTag);
  f.field("gemsText", gemsText);
  f.field("coinsTag", coinsTag);
  f.field("coinsText", coinsText);
}

// Shows one currency only: gems when their amount is above zero, otherwise coins. A price of 5
// gems and 100 coins shows just the 5, and a price of nothing shows 0 coins. No price hides the
// whole tag.
void PriceTag::SetPrice(const std::optional<Price>& price) {
  if (!price) {
    gameObject().SetActive(false);
    return;
  }
  gameObject().SetActive(true);
  const bool gems = price->Gems() > 0;
  if (gemsTag) gemsTag->SetActive(gems);
  if (coinsTag) coinsTag->SetActive(!gems);
  if (gems && gemsText) gemsText->setText(std::to_string(price->Gems()));
  if (!gems && coinsText) coinsText->setText(std::to_string(price->Coins()));
}

// ---- CloseButtonTimer ----

void CloseButtonTimer::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("button", button);
  f.field("timerText", timerText);
  f.field("imageX", imageX);
  f.field("circleA", circleA);
  f.field("circleB", circleB);
  f.field("mask", mask);
  f.field("step", step);
}

namespace {
// Both helpers skip a null transform, so parts of the ring may be left unset.
void Turn(Transform* t, float degrees) {
  if (t) t->setLocalEulerAngles({0, 0, degrees});
}
void Scale(Transform* t, float s) {
  if (t) t->setLocalScale({s, s, s});
}
}  // namespace

// Puts the close button in its starting state, also cutting short a countdown or pop left from an
// earlier dialog. Without a delay the button works at once. With one it is locked and the full
// time is shown, but nothing runs until StartTimer is called at the end of the opening animation.
void CloseButtonTimer::SetupTimer(float delay) {
  delayTime = delay;
  time = delay;
  animate = false;
  popping_ = false;
  if (delay <= 0) {
    if (imageX) {
      imageX->gameObject().SetActive(true);
      Scale(imageX.get(), 1);
    }
    if (timerText) timerText->gameObject().SetActive(false);
    Scale(circleA.get(), 1);
    Turn(circleB.get(), 180);
    if (button) button->setInteractable(true);
    if (mask) mask->SetActive(false);
    return;
  }
  if (imageX) {
    imageX->gameObject().SetActive(false);
    Scale(imageX.get(), 0);
  }
  if (timerText) {
    timerText->gameObject().SetActive(true);
    Scale(&timerText->transform(), 1);
  }
  Turn(circleB.get(), 0);
  if (button) button->setInteractable(false);
  if (mask) mask->SetActive(true);
  UpdateRing();
}

void CloseButtonTimer::UpdateRing() {
  // Rounded up, so 3.2 seconds left reads 4 and 0 appears only when the time is over.
  if (timerText) timerText->setText(std::to_string(static_cast<int>(std::ceil(time))));
  const float a = delayTime > 0 ? time / delayTime * 360.0f : 0.0f;
  // The ring empties in two halves. With a delay of 4, 3 seconds left give 270 degrees and circleA
  // stands at -90; 1 second left gives 90, so circleA rests at -180 and circleB stands at -90. The
  // mask is needed only during the first half.
  if (a > 180) {
    Turn(circleA.get(), a - 360);
  } else {
    Turn(circleA.get(), -180);
    if (mask) mask->SetActive(false);
    Turn(circleB.get(), std::max(a - 180, -180.0f));
  }
}

void CloseButtonTimer::EndCountdown() {
  scale = 0;
  if (imageX) imageX->gameObject().SetActive(true);
  Turn(circleB.get(), 180);
  Scale(circleA.get(), 0);
  // The button can be pressed from here on, while the cross is still growing.
  if (button) button->setInteractable(true);
  popping_ = true;
  nextPopStep_ = Time::realtimeSinceStartup() + step;
}

void CloseButtonTimer::PopIn() {
  scale = std::min(1.0f, scale + 0.05f);
  const float d = scale - 1;
  // The same curve as BackEaseIn, running from 0 past 1 and back to 1.
  const float e = d * d * (2.70158f * d + 1.70158f) + 1;
  Scale(circleA.get(), e);
  Scale(imageX.get(), e);
  if (timerText && imageX) {
    const float s = 1 - imageX->localScale().x;
    timerText->transform().setLocalScale({s, s, s});
  }
  // The first size of 1 or more ends the pop. The curve gets there early: the eighth step, at
  // scale 0.4, gives about 1.03. Without a cross a single step ends it.
  if (!imageX || imageX->localScale().x >= 1 || scale >= 1) popping_ = false;
}

// Despite its name it starts fast, overshoots and settles at the end. It runs from b at t = 0 to b
// + c at t = d; with b 0, c 1 and d 1, t = 0.5 already gives about 1.09. d must not be zero.
float CloseButtonTimer::BackEaseIn(float t, float b, float c, float d) {
  const float u = t / d - 1;
  return c * (u * u * (2.70158f * u + 1.70158f) + 1) + b;
}

void CloseButtonTimer::Update() {
  if (animate) {
    // Unscaled time keeps the countdown running while the game's time is stopped.
    time = std::clamp(time - Time::unscaledDeltaTime(), 0.0f, delayTime);
    UpdateRing();
    if (time <= 0) {
      animate = false;
      EndCountdown();
    }
  }
  // A loop, not a single test: after a slow frame the missed steps are made up, so the pop's
  // length does not depend on the frame rate.
  while (popping_ && Time::realtimeSinceStartup() >= nextPopStep_) {
    PopIn();
    nextPopStep_ += step;
  }
}

// ---- ModalNestedPanel ----

void ModalNestedPanel::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("modalPanel", modalPanel);
  f.field("duration", duration);
}

void ModalNestedPanel::Apply(float s) {
  if (auto* rt = GetComponent<RectTransform>()) rt->transform().setLocalScale({s, s, 1});
}

// Activating the panel is what starts the opening, so no one has to call a play method for it.
void ModalNestedPanel::OnEnable() {
  state_ = State::Showing;
  start_ = Time::unscaledTime();
  Apply(0.6f);
}

void ModalNestedPanel::PlayHide() {
  state_ = State::Hiding;
  start_ = Time::unscaledTime();
}

void ModalNestedPanel::Update() {
  if (state_ == State::Idle) return;
  // Progress from 0 to 1; a duration of zero finishes in the first update.
  const float t = duration > 0 ? std::clamp(static_cast<float>((Time::unscaledTime() - start_) / duration), 0.0f, 1.0f) : 1;
  if (state_ == State::Showing) {
    // Grows from 0.6 to 1, passing about 1.04 halfway.
    Apply(0.6f + 0.4f * CloseButtonTimer::BackEaseIn(t, 0, 1, 1));
    if (t >= 1) {
      state_ = State::Idle;
      Apply(1);
      if (ModalPanel* p = modalPanel.get()) p->OnShowAnimationEnd();
    }
  } else {
    Apply(1 - 0.4f * t);
    if (t >= 1) {
      // Set to Idle before the call: the dismiss callback may show the next dialog, whose OnEnable
      // sets Showing, and a later Idle would stop that animation.
      state_ = State::Idle;
      if (ModalPanel* p = modalPanel.get()) p->HideAfterAnimation();
    }
  }
}

// ---- ModalPanel ----

void ModalPanel::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("panelGameObject", panelGameObject);
  f.field("popUpTransform", popUpTransform);
  f.field("textsTransform", textsTransform);
  f.field("titleText", titleText);
  f.field("messagesLayout", messagesLayout);
  f.field("titleFontSize", titleFontSize);
  f.field("messageFontSize", messageFontSize);
  f.field("textsHeightLimit", textsHeightLimit);
  f.field("yesButton", yesButton);
  f.field("priceTag", priceTag);
  f.field("noButton", noButton);
  f.field("closeButton", closeButton);
  f.field("closeButtonTimer", closeButtonTimer);
}

// The found panel is remembered and looked up again once it is gone or about to be destroyed. The
// result can be null, after an error in the log.
ModalPanel* ModalPanel::instance() {
  if (ModalPanel* p = instance_.get(); p && !p->destroyPending()) return p;
  instance_.reset(GameObject::FindObjectOfType<ModalPanel>());
  if (!instance_) Log::Error("ModalPanel: one active ModalPanel is needed in the scene");
  return instance_.get();
}

// Searches from the object itself upwards, so a control inside a dialog finds the dialog it
// belongs to.
ModalPanel* ModalPanel::getCurrent(GameObject* go) {
  for (GameObject* g = go; g; g = g->parent())
    if (auto* p = g->GetComponent<ModalPanel>()) return p;
  return nullptr;
}

void ModalPanel::OnDestroy() {
  // Another panel may have become the remembered one by now, and it must stay.
  if (instance_.get() == this) instance_.reset();
}

// Still true during the closing animation, since the panel is switched off only after it.
bool ModalPanel::visible() const { return panelGameObject && panelGameObject->activeSelf(); }

// A button without an action is hidden. Old listeners are removed in either case, or the last
// dialog's action would run as well. The binding does not close the dialog; an action that wants
// that must call Dismiss.
void ModalPanel::Bind(Button* b, Action action, ModalPanel& panel) {
  if (!b) return;
  b->gameObject().SetActive(static_cast<bool>(action));
  b->onClick.RemoveAllListeners();
  if (!action) return;
  // The listener holds a Ref, so a click after the panel's destruction reaches no action.
  Ref<ModalPanel> self(&panel);
  b->onClick.AddListener([self, action] {
    AudioManager::PlayClick();
    if (ModalPanel* p = self.get()) action(*p);
  });
}

ModalPanel& ModalPanel::Show(Options o) {
  if (popUpTransform) popUpTransform->transform().setLocalScale({1, 1, 1});
  if (o.content) {
    contentTransform_.reset(o.content);
    o.content->transform().SetParent(&popUpTransform->transform(), false);
    o.content->setAnchoredPosition({0, 0});
    o.content->transform().SetSiblingIndex(1);
    o.content->gameObject().SetActive(true);
  }
  if (Text* t = titleText.get()) {
    t->gameObject().SetActive(o.title.has_value());
    if (o.title) {
      t->setText(*o.title);
      // Fit may have shrunk the texts for an earlier dialog, so the sizes start from full again,
      // here and for the messages.
      t->fontSize = titleFontSize;
    }
  }
  std::vector<std::string> lines;
  if (o.message) lines.push_back(*o.message);
  for (const auto& l : o.lines)
    if (l) lines.push_back(*l);
  if (RectTransform* layout = messagesLayout.get()) {
    GameObject& g = layout->gameObject();
    g.SetActive(!lines.empty());
    if (!lines.empty() && g.childCount() > 0) {
      GameObject& first = g.child(0);
      for (size_t i = 0; i < lines.size(); ++i) {
        // The first label is the pattern: with one label present, three lines reuse it and add two
        // copies.
        GameObject* label = i < g.childCount() ? &g.child(i) : Instantiate(first, &g);
        if (auto* t = label->GetComponent<Text>()) {
          t->setText(lines[i]);
          t->fontSize = messageFontSize;
        }
      }
      // Labels beyond the last line go at once, so the measuring below sees only these.
      while (g.childCount() > lines.size()) Object::DestroyImmediate(&g.child(g.childCount() - 1));
    }
  }
  // Needs the final texts in place, and must come before the activation at the end because it
  // leaves the panel switched off.
  Fit(o.title.has_value() || !lines.empty());
  Bind(yesButton.get(), o.yes, *this);
  if (priceTag) priceTag->SetPrice(o.yes ? o.price : std::nullopt);
  Bind(noButton.get(), o.no, *this);
  // A yes without a no stands in the middle.
  if (RectTransform* yes = yesButton ? yesButton->GetComponent<RectTransform>() : nullptr) {
    // The place beside the no button is noted once, before the first move; read later, it could be
    // the centred one.
    if (!yesPlace_) yesPlace_ = yes->anchoredPosition();
    yes->setAnchoredPosition(o.no ? *yesPlace_ : Vec2{0, yesPlace_->y});
  }
  Bind(closeButton.get(), o.close, *this);
  if (closeButtonTimer) closeButtonTimer->SetupTimer(o.closeDelay);
  customAction_ = std::move(o.custom);
  if (panelGameObject) panelGameObject->SetActive(true);
  return *this;
}

void ModalPanel::Fit(bool anyText) {
  fittedTitleSize_ = titleFontSize;
  if (!anyText || !textsTransform || !panelGameObject) return;
  panelGameObject->SetActive(true);
  // Lowers the title a point at a time until the texts fit the height limit or size 2 is reached.
  // Messages shrink in proportion: with sizes 40 and 30, a title at 36 gives messages at 27.
  for (int s = titleFontSize; s >= 2; --s) {
    LayoutRebuilder::ForceRebuildLayoutImmediate(*textsTransform);
    if (LayoutUtility::GetPreferredHeight(*textsTransform) <= static_cast<float>(textsHeightLimit)) break;
    if (titleText) titleText->fontSize = s;
    fittedTitleSize_ = s;
    if (messagesLayout)
      for (size_t i = 0; i < messagesLayout->gameObject().childCount(); ++i)
        if (auto* t = messagesLayout->gameObject().child(i).GetComponent<Text>())
          t->fontSize = s * messageFontSize / titleFontSize;
  }
  // Switched off again so that Show's activation enables the panel afresh and its opening
  // animation starts from the beginning.
  panelGameObject->SetActive(false);
}

// The content is hidden and let go of, not destroyed, and it vanishes before the closing
// animation. A second call before that animation ends replaces the first callback, which then
// never runs.
void ModalPanel::Dismiss(std::function<void()> callback) {
  if (RectTransform* c = contentTransform_.get()) c->gameObject().SetActive(false);
  contentTransform_.reset();
  dismissCallback_ = std::move(callback);
  ModalNestedPanel* relay = panelGameObject ? panelGameObject->GetComponent<ModalNestedPanel>() : nullptr;
  // An inactive panel gets no updates to finish an animation, so it is hidden at once and the
  // callback runs before Dismiss returns.
  if (relay && panelGameObject->activeInHierarchy()) relay->PlayHide();
  else HideAfterAnimation();
}

void ModalPanel::HideAfterAnimation() {
  // Off before the callback runs, or a dialog shown by that callback would be switched off with
  // this one.
  if (panelGameObject) panelGameObject->SetActive(false);
  OnHideAnimationEnd();
}

void ModalPanel::OnHideAnimationEnd() {
  // The callback may show the next dialog, which may set a new callback.
  auto callback = std::exchange(dismissCallback_, {});
  if (callback) callback();
}

void ModalPanel::OnShowAnimationEnd() {
  // Waiting for the opening to end gives the countdown its full length on a dialog that is
  // completely visible.
  if (closeButtonTimer && closeButtonTimer->delayTime > 0) closeButtonTimer->StartTimer();
}

// Passes a value to the handler given to the latest Show; without one it does nothing.
void ModalPanel::OnCustomAction(int value) {
  if (customAction_) customAction_(*this, value);
}

ENGINE_REGISTER_COMPONENT(PriceTag)
ENGINE_REGISTER_COMPONENT(CloseButtonTimer)
ENGINE_REGISTER_COMPONENT(ModalNestedPanel)
ENGINE_REGISTER_COMPONENT(ModalPanel)

}  // namespace cragway
