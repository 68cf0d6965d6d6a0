#pragma once

// One star of the rating row: shows its full or empty sprite and passes its
// pointer events to the row (StarsScript) above it.

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/render/AssetFields.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/Image.h"

namespace cragway {

class StarsScript;

class StarScript final : public engine::Component,
                         public engine::IPointerEnterHandler,
                         public engine::IPointerDownHandler,
                         public engine::IPointerUpHandler,
                         public engine::IPointerExitHandler {
  ENGINE_COMPONENT(StarScript)

  // ---- authored ----
  std::shared_ptr<engine::Sprite> emptySprite, fullSprite;

  // ---- found when created ----
  engine::Ref<StarsScript> parent;
  engine::Ref<engine::Image> image;

  bool highlighted() const { return highlighted_; }
  // Shows the full sprite when set, the empty one when not.
  void setHighlighted(bool on);

  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  bool highlighted_ = false;
};

}  // namespace cragway
