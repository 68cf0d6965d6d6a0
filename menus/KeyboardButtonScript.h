#pragma once

// A key listener beside a button: the first of its keys that went down in
// this frame presses the button, as a pointer click would. With
// consumeAllKeys (the default) it also stops every other key at its panel,
// so a dialog keeps keys such as Escape from the panels below; without it,
// the keys it does not own go on to the panels below.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "menus/IKeyListener.h"

namespace cragway {

class KeyboardButtonScript final : public engine::Component, public IKeyListener {
  ENGINE_COMPONENT(KeyboardButtonScript)

  std::vector<int32_t> keys{0};  // key codes; 0 is no key
  bool consumeAllKeys = true;

  bool OnKeyDown() override;
  void Reflect(engine::Fields& f) override;

  // Adds a keyboard button for `keys` beside `button`.
  static KeyboardButtonScript* Add(engine::GameObject& button, std::initializer_list<int32_t> keys,
                                   bool consumeAllKeys);
};

}  // namespace cragway
