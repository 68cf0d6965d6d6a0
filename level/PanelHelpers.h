#pragma once

// Small helpers of the ride's panels: a text or an object is touched only
// when it changes, so the interface rebuilds nothing that stays the same.

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"

namespace cragway::panel {

inline void SetText(const engine::Ref<engine::Text>& text, const std::string& value) {
  if (engine::Text* t = text.get(); t && t->text() != value) t->setText(value);
}

inline void ShowObject(engine::GameObject* g, bool visible) {
  if (g && g->activeSelf() != visible) g->SetActive(visible);
}

inline void ShowObject(const engine::Ref<engine::GameObject>& g, bool visible) { ShowObject(g.get(), visible); }

}  // namespace cragway::panel
