#pragma once

// Base of components that show localized texts: at creation it sets its
// texts once (OnLanguageChanged) and again whenever the language changes,
// until it is destroyed.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "services/LanguageService.h"

namespace cragway {

class LocalizedBehaviour : public engine::Component {
  ENGINE_COMPONENT(LocalizedBehaviour)

  // Abstract: only the components built on it are placed.
  ~LocalizedBehaviour() override = 0;

  // The service subscribed to, kept to unsubscribe from the same instance.
  engine::Ref<LanguageService> language;

  // Sets the component's texts; the base does nothing.
  virtual void OnLanguageChanged(LanguageService& service);

  void Awake() override;
  void OnDestroy() override;

 protected:
  LocalizedBehaviour() = default;

 private:
  engine::Event<LanguageService&>::Id subscription_ = 0;
};

}  // namespace cragway
