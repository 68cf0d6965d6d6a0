/*
 * Writes one localized text to the label on the same object. The base class calls
 * OnLanguageChanged once at creation and again after a switch, so the text is looked up anew each
 * time and not kept here.
 */
#include "services/LocalizedText.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Text.h"
#include "services/Localization.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(LocalizedText)

void LocalizedText::Reflect(engine::Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("localizedKey", localizedKey);
  f.field("upperCase", upperCase);
}

void LocalizedText::OnLanguageChanged(LanguageService&) {
  std::string text = upperCase ? Localization::GetUppercasedText(localizedKey) : Localization::GetText(localizedKey);
  // On an object with both components only the Text is set.
  if (auto* label = GetComponent<engine::Text>()) {
    label->setText(std::move(text));
  } else if (auto* mesh = GetComponent<engine::TextMesh>()) {
    mesh->setText(std::move(text));
  } else {
    engine::Log::Warning(gameObject().path() + ": LocalizedText needs a Text or a TextMesh on its object");
  }
}

}  // namespace cragway
