#pragma once

// What a house spot is drawn with: the colours of each world, the flat
// ground and hill bands of its landscape, and the small interface builders
// of its caption and buttons.

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace cragway::spotart {

struct Palette {
  engine::Color sky, hills, ground, grass;
};

// The colours of a world (the forest's for an unknown one).
Palette WorldPalette(const std::string& world);

// A flat-coloured band between the line `top` and `thickness` below it, on
// the spot's layer.
void Band(engine::GameObject& parent, const std::string& name, const std::vector<engine::Vec2>& top, float thickness,
          float z, engine::Color color);

// A rectangle anchored (and pivoted) at `anchor`, at `position` from it.
engine::RectTransform* UiRect(engine::GameObject& parent, const std::string& name, engine::Vec2 anchor,
                              engine::Vec2 position, engine::Vec2 size);
// A white label that shrinks to fit.
engine::Text* UiText(engine::GameObject& parent, const std::string& name, engine::Vec2 anchor, engine::Vec2 position,
                     engine::Vec2 size, int fontSize, engine::TextAnchor alignment, const std::string& text);
// A rounded button with a dark bold caption (handed back in `captionOut`).
engine::Button* UiButton(engine::GameObject& parent, const std::string& name, engine::Vec2 anchor,
                         engine::Vec2 position, engine::Vec2 size, engine::Color color, int fontSize,
                         const std::string& caption, engine::Text** captionOut = nullptr);

}  // namespace cragway::spotart
