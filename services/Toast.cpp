/*
 * Builds the message panel on the first Show and reuses it for later ones, switching its root
 * object on and off. Show fills in the texts and sets the times shownAt_ and until_; Update
 * derives the opacity from those two each frame and calls Hide once the fade-out is over. A press
 * of the button also ends in Hide, before the caller's action runs.
 */
#include "services/Toast.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Raycaster.h"
#include "engine/ui/RectTransform.h"

namespace cragway {

using namespace engine;

namespace {

// Where the two anchors coincide, `size` is the box's own size; where they are apart, it is added
// to the stretch between them, so negative values leave a margin.
RectTransform* Box(GameObject& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 position,
                   Vec2 size) {
  GameObject* go = GameObject::CreateChild(parent, name);
  go->setLayer(5);
  auto* rt = go->AddComponent<RectTransform>();
  rt->setAnchorMin(anchorMin);
  rt->setAnchorMax(anchorMax);
  rt->setSizeDelta(size);
  rt->setAnchoredPosition(position);
  return rt;
}

constexpr Color kBackground{0.07f, 0.10f, 0.09f, 0.96f};
constexpr Color kAccent{0.93f, 0.62f, 0.16f, 1};
constexpr Color kText{0.98f, 0.97f, 0.92f, 1};
constexpr Color kTextDark{0.14f, 0.12f, 0.08f, 1};

}  // namespace

// Runs once, from the first Show. It leaves the root inactive, so nothing appears until Show has
// set the texts and the times.
void Toast::Build() {
  GameObject* root = GameObject::CreateChild(gameObject(), "Toast Canvas");
  root->setLayer(5);
  root->AddComponent<RectTransform>();
  auto* canvas = root->AddComponent<Canvas>();
  canvas->sortingOrder = 300;  // above the menus' dialogs and the busy overlay
  auto* scaler = root->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1280, 720};
  scaler->screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
  scaler->minimumLayoutSize = {880, 450};  // a message near the bottom: it may grow with the interface size
  root->AddComponent<GraphicRaycaster>();
  group_ = root->AddComponent<CanvasGroup>();
  canvas->UpdateRootRect();

  RectTransform* panel = Box(*root, "Panel", {0.5f, 0}, {0.5f, 0}, {0, 80}, {820, 68});
  panel->gameObject().AddComponent<Image>()->color = kBackground;
  auto* bar = Box(panel->gameObject(), "Accent", {0, 0}, {0, 1}, {4, 0}, {8, 0});
  bar->gameObject().AddComponent<Image>()->color = kAccent;

  RectTransform* label = Box(panel->gameObject(), "Message", {0, 0}, {1, 1}, {0, 0}, {-48, -8});
  auto* text = label->gameObject().AddComponent<Text>();
  text->fontSize = 24;
  text->alignment = TextAnchor::MiddleCenter;
  text->color = kText;
  text->raycastTarget = false;
  text->resizeTextForBestFit = true;
  text->resizeTextMinSize = 14;
  text_ = text;

  // Centred 84 in from the panel's right edge and 140 wide: on the 820 wide panel it covers 666 to
  // 806, given centred pivots.
  RectTransform* b = Box(panel->gameObject(), "Action", {1, 0.5f}, {1, 0.5f}, {-84, 0}, {140, 48});
  auto* face = b->gameObject().AddComponent<Image>();
  face->color = kAccent;
  auto* button = b->gameObject().AddComponent<Button>();
  button->targetGraphic = face;
  button->colors.highlightedColor = {1.08f, 1.08f, 1.08f, 1};
  button->colors.pressedColor = {0.75f, 0.75f, 0.75f, 1};
  RectTransform* caption = Box(b->gameObject(), "Caption", {0, 0}, {1, 1}, {0, 0}, {-8, -4});
  auto* captionText = caption->gameObject().AddComponent<Text>();
  captionText->fontSize = 22;
  captionText->fontStyle = FontStyle::Bold;
  captionText->alignment = TextAnchor::MiddleCenter;
  captionText->color = kTextDark;
  captionText->raycastTarget = false;
  captionText->resizeTextForBestFit = true;
  buttonText_ = captionText;
  button_ = button;
  clickId_ = button->onClick.AddListener([this] {
    // Hide clears action_, so the action is moved out first. Running it last lets it call Show
    // itself: the new message would otherwise be hidden again straight away.
    auto action = std::move(action_);
    Hide();
    if (action) action();
  });
  root_ = root;
  root->SetActive(false);
}

// A message that is still showing is overwritten in place: its action is dropped and the fade-in
// starts again from zero.
void Toast::Show(const std::string& message, const std::string& actionCaption, std::function<void()> action) {
  if (!root_) Build();
  message_ = message;
  text_->setText(message);
  action_ = std::move(action);
  // A button needs both a caption and something to run; with one of them missing the message is
  // shown plain and for the shorter time.
  const bool withAction = !actionCaption.empty() && action_;
  button_->gameObject().SetActive(withAction);
  buttonText_->setText(actionCaption);
  // The message makes room for the button.
  if (auto* rt = text_->gameObject().GetComponent<RectTransform>()) {
    // With a button the message is 820 - 220 = 600 wide and its centre moves 86 to the left, so it
    // covers 24 to 624 and stays clear of the button at 666. Without one it has 24 free on either
    // side. Both cases are set because the panel is reused.
    rt->setSizeDelta({withAction ? -220.0f : -48.0f, -8});
    rt->setAnchoredPosition({withAction ? -86.0f : 0.0f, 0});
  }
  shownAt_ = Time::realtimeSinceStartup();
  // The fade-in counts as part of this time, the fade-out comes after it: a plain message is fully
  // opaque from 0.25 s to 3 s and gone at 3.25 s.
  until_ = shownAt_ + (withAction ? kShowWithActionSeconds : kShowSeconds);
  group_->alpha = 0;
  root_->SetActive(true);
}

// Also works before the first Show, when there is no root yet. Dropping the action releases
// whatever it captured.
void Toast::Hide() {
  action_ = nullptr;
  if (root_) root_->SetActive(false);
}

bool Toast::showing() const { return root_ && root_->activeSelf(); }

Button* Toast::actionButton() const {
  return showing() && button_ && button_->gameObject().activeSelf() ? button_.get() : nullptr;
}

void Toast::Update() {
  if (!showing()) return;
  const double now = Time::realtimeSinceStartup();
  if (now >= until_ + kFadeSeconds) {
    Hide();
    return;
  }
  const double in = (now - shownAt_) / kFadeSeconds;
  const double out = (until_ + kFadeSeconds - now) / kFadeSeconds;
  // The smaller ramp wins: 0.1 s after Show `in` is 0.4, and at 3.1 s of a plain message `out` is
  // 0.6. In between both exceed 1 and are clamped.
  group_->alpha = static_cast<float>(std::clamp(std::min(in, out), 0.0, 1.0));
}

void Toast::OnDestroy() {
  // The listener captured `this`, so it must not outlive the toast. Without a Show there is no
  // button and nothing to remove.
  if (button_) button_->onClick.RemoveListener(clickId_);
}

ENGINE_REGISTER_COMPONENT(Toast)

}  // namespace cragway
