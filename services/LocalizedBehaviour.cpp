#include "services/LocalizedBehaviour.h"

#include "services/Localization.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(LocalizedBehaviour)

LocalizedBehaviour::~LocalizedBehaviour() = default;

void LocalizedBehaviour::OnLanguageChanged(LanguageService&) {}

void LocalizedBehaviour::Awake() {
  // The localization first: making it may switch the language, and that
  // switch must be over before this component listens and reads texts.
  Localization::Touch();
  LanguageService& service = LanguageService::Instance();
  language.reset(&service);
  engine::Ref<LocalizedBehaviour> self(this);
  subscription_ = service.onChangeLanguage.AddListener([self](LanguageService& s) {
    if (LocalizedBehaviour* b = self.get(); b && !b->destroyPending()) b->OnLanguageChanged(s);
  });
  OnLanguageChanged(service);
}

void LocalizedBehaviour::OnDestroy() {
  if (LanguageService* service = language.get()) service->onChangeLanguage.RemoveListener(subscription_);
  subscription_ = 0;
}

}  // namespace cragway
