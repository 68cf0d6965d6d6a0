/*
 * Brings the whole UI layer into the engine in one call. RegisterUi first runs the register
 * functions of the core, input, render and animation libraries, then enters the UI component types
 * one by one, and finally adds the UI system. A function-local flag makes the sequence run once
 * per process, so callers may repeat the call.
 */
#include "engine/ui/Register.h"

#include "engine/anim/Register.h"
#include "engine/core/Component.h"
#include "engine/core/Register.h"
#include "engine/input/Register.h"
#include "engine/render/Register.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Effects.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusKeeper.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Raycaster.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace engine {

void RegisterUi() {
  static bool registered = false;
  if (registered) return;
  // Set before the work starts, so a call that comes back here during registration returns at once
  // instead of recursing.
  registered = true;
  engine::RegisterCore();
  engine::RegisterInput();
  engine::RegisterRender();
  engine::RegisterAnim();

  // The list is alphabetical, not ordered by inheritance. A new UI component type needs a line
  // here and its header among the includes above.
  ComponentType::Register(BaseRaycaster::StaticType());
  ComponentType::Register(Button::StaticType());
  ComponentType::Register(Canvas::StaticType());
  ComponentType::Register(CanvasGroup::StaticType());
  ComponentType::Register(CanvasScaler::StaticType());
  ComponentType::Register(ContentSizeFitter::StaticType());
  ComponentType::Register(EventSystem::StaticType());
  ComponentType::Register(FocusKeeper::StaticType());
  ComponentType::Register(Graphic::StaticType());
  ComponentType::Register(GraphicRaycaster::StaticType());
  ComponentType::Register(HorizontalLayoutGroup::StaticType());
  ComponentType::Register(HorizontalOrVerticalLayoutGroup::StaticType());
  ComponentType::Register(Image::StaticType());
  ComponentType::Register(LayoutElement::StaticType());
  ComponentType::Register(LayoutGroup::StaticType());
  ComponentType::Register(Outline::StaticType());
  ComponentType::Register(RectMask2D::StaticType());
  ComponentType::Register(RectTransform::StaticType());
  ComponentType::Register(ScrollRect::StaticType());
  ComponentType::Register(Selectable::StaticType());
  ComponentType::Register(Shadow::StaticType());
  ComponentType::Register(Text::StaticType());
  ComponentType::Register(Toggle::StaticType());
  ComponentType::Register(ToggleGroup::StaticType());
  ComponentType::Register(VerticalLayoutGroup::StaticType());

  // Comes last, when the component types above are already registered.
  RegisterUiSystem();  // and the component that hands the canvases to the renderer
}

}  // namespace engine
