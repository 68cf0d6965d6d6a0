/*
 * Chooses and fills the text of a label that names the driving keys. OnLanguageChanged takes the
 * finished string from Hint and sets it on the engine::Text of the same object; without that
 * component nothing happens. Hint reads the stored bindings afresh on each call and keeps no copy.
 */
#include "level/KeyHintText.h"

#include "core/KeyBindings.h"
#include "engine/core/GameObject.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Text.h"
#include "services/Localization.h"

namespace cragway {

void KeyHintText::Reflect(engine::Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("localizedKey", localizedKey);
  f.field("boundKey", boundKey);
}

std::string KeyHintText::Hint() const {
  bool rebound = false;
  for (KeyAction a : KeyBindings::Actions) rebound = rebound || engine::PlayerPrefs::HasKey(KeyBindings::StoreKey(a));
  // With an empty boundKey the plain text stays, even after a key was rebound.
  if (!rebound || boundKey.empty()) return Localization::GetText(localizedKey);
  std::string text = Localization::GetText(boundKey);
  const std::string names[] = {KeyBindings::KeyName(KeyBindings::Bound(KeyAction::Gas)),
                               KeyBindings::KeyName(KeyBindings::Bound(KeyAction::Brake)),
                               KeyBindings::KeyName(KeyBindings::Bound(KeyAction::Pause))};
  for (int i = 0; i < 3; ++i) {
    const std::string mark = "{" + std::to_string(i) + "}";
    // The search resumes behind the inserted name, so a name that itself contains the mark cannot
    // loop forever.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + names[i].size()))
      text.replace(at, mark.size(), names[i]);
  }
  return text;
}

void KeyHintText::OnLanguageChanged(LanguageService&) {
  if (auto* label = GetComponent<engine::Text>()) label->setText(Hint());
}

ENGINE_REGISTER_COMPONENT(KeyHintText)

}  // namespace cragway
