/*
 * Lets keys press the button on the same object. OnKeyDown looks for a key of its list that went
 * down and sends the object a click event built by hand, so the button's usual click handlers run.
 */
#include "menus/KeyboardButtonScript.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"

using namespace engine;

namespace cragway {

void KeyboardButtonScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("keys", keys);
  f.field("consumeAllKeys", consumeAllKeys);
}

bool KeyboardButtonScript::OnKeyDown() {
  for (int32_t key : keys) {
    if (key <= 0 || !Input::GetKeyDown(key)) continue;
    // The press a pointer would make: a click built for the current event system.
    PointerEventData click(EventSystem::current());
    click.button = InputButton::Left;
    click.clickCount = 1;
    click.pointerPress.reset(&gameObject());
    click.rawPointerPress.reset(&gameObject());
    const bool handled = ExecuteEvents::Execute(&gameObject(), click, &IPointerClickHandler::OnPointerClick);
    // The first key found down decides, and later keys in the list are not looked at. A click that
    // nothing handled still counts as used when consumeAllKeys is set.
    return handled || consumeAllKeys;
  }
  return consumeAllKeys;
}

KeyboardButtonScript* KeyboardButtonScript::Add(GameObject& button, std::initializer_list<int32_t> keys,
                                                bool consumeAllKeys) {
  auto* k = button.AddComponent<KeyboardButtonScript>();
  k->keys.assign(keys);
  k->consumeAllKeys = consumeAllKeys;
  return k;
}

ENGINE_REGISTER_COMPONENT(KeyboardButtonScript)

}  // namespace cragway
