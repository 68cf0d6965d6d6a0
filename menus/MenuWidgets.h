#pragma once

// Small builders for the menu's interface objects: rectangles, panels with
// a drop shadow, labels and buttons in the menu's palette. The focused
// control is drawn in the highlight colour so keyboard focus stays visible.

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/core/Math.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace cragway {

// A bright frame around a control while it has the keyboard or controller
// focus, so the focus is always visible.
class FocusFrame final : public engine::Component, public engine::ISelectHandler, public engine::IDeselectHandler {
  ENGINE_COMPONENT(FocusFrame)

  engine::Ref<engine::GameObject> frame;

  void OnSelect(engine::BaseEventData&) override {
    if (frame) frame->SetActive(true);
  }
  void OnDeselect(engine::BaseEventData&) override {
    if (frame) frame->SetActive(false);
  }
  void OnDisable() override {
    if (frame) frame->SetActive(false);
  }
  void Reflect(engine::Fields& f) override {
    Component::Reflect(f);
    f.field("frame", frame);
  }
};

}  // namespace cragway

namespace cragway::menu {

namespace palette {
inline constexpr engine::Color kBackdrop{0.11f, 0.20f, 0.16f, 1};
inline constexpr engine::Color kPanel{0.16f, 0.27f, 0.22f, 1};
inline constexpr engine::Color kShadow{0, 0, 0, 0.45f};
inline constexpr engine::Color kButton{0.93f, 0.62f, 0.16f, 1};
inline constexpr engine::Color kButtonDark{0.35f, 0.45f, 0.40f, 1};
inline constexpr engine::Color kFocus{1.0f, 0.93f, 0.55f, 1};
inline constexpr engine::Color kText{0.98f, 0.97f, 0.92f, 1};
inline constexpr engine::Color kTextDark{0.14f, 0.12f, 0.08f, 1};
inline constexpr engine::Color kCoin{1.0f, 0.80f, 0.20f, 1};
inline constexpr engine::Color kGem{0.45f, 0.85f, 1.0f, 1};
inline constexpr engine::Color kGold{1.0f, 0.78f, 0.18f, 1};
inline constexpr engine::Color kSilver{0.80f, 0.82f, 0.86f, 1};
inline constexpr engine::Color kDim{0.5f, 0.5f, 0.5f, 1};
}  // namespace palette

// The focus frame of a control: four bars `width` thick just outside it,
// shown while the control has the keys' focus.
void AddFocusFrame(engine::GameObject& control, float width);

// A child rectangle anchored at `anchor`, at `position` from it, of `size`.
engine::RectTransform* Rect(engine::GameObject& parent, const std::string& name, engine::Vec2 position,
                            engine::Vec2 size, engine::Vec2 anchor = {0.5f, 0.5f});
// A rectangle filling its parent.
engine::RectTransform* Stretch(engine::GameObject& parent, const std::string& name);
engine::Image* Fill(engine::RectTransform& rt, engine::Color color, bool raycastTarget = false);
// A generated menu picture, textures/menu/<name>.png; null (logged) when missing.
std::shared_ptr<engine::Sprite> MenuSprite(const std::string& name);
// A rounded frame in `color` (sliced, so any size keeps its corners).
engine::Image* Rounded(engine::RectTransform& rt, engine::Color color, bool raycastTarget = false);
// A picture: the menu sprite `name` stretched over the rectangle, tinted.
engine::Image* Picture(engine::RectTransform& rt, const std::string& name, engine::Color tint = {1, 1, 1, 1});
// A panel with a drop shadow offset below and right of it.
engine::GameObject* Panel(engine::GameObject& parent, const std::string& name, engine::Vec2 position,
                          engine::Vec2 size, engine::Color color = palette::kPanel);
engine::Text* Label(engine::GameObject& parent, const std::string& name, engine::Vec2 position, engine::Vec2 size,
                    int fontSize, engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter,
                    engine::Color color = palette::kText, engine::Vec2 anchor = {0.5f, 0.5f});
// A button with a caption child "Caption"; focus tints it in kFocus.
engine::Button* MakeButton(engine::GameObject& parent, const std::string& name, engine::Vec2 position,
                           engine::Vec2 size, const std::string& caption, int fontSize = 26,
                           engine::Color color = palette::kButton);
engine::Text* CaptionOf(engine::Button& b);

}  // namespace cragway::menu
