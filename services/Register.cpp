/*
 * Registers the component types the services need, in one pass per process. The engine's libraries
 * and the core come first, because the services build on them, then the service types, then the
 * providers that fill the game state's service slots. A type added to the services gets its line
 * in the middle group.
 */
#include "services/Register.h"

#include "core/Register.h"
#include "engine/anim/Register.h"
#include "engine/audio/Register.h"
#include "engine/core/Component.h"
#include "engine/render/Register.h"
#include "engine/ui/Register.h"
#include "services/AnimationEventListener.h"
#include "services/AnimationSound.h"
#include "services/AudioManagerImpl.h"
#include "services/BaseAudioManagerImpl.h"
#include "services/LanguageService.h"
#include "services/LocalizationImpl.h"
#include "services/LocalizedBehaviour.h"
#include "services/LocalizedText.h"
#include "services/NativeShare.h"
#include "services/NotificationManagerImpl.h"
#include "services/NullAudioManagerImpl.h"
#include "services/ServiceProviders.h"
#include "services/Toast.h"

namespace cragway {

void RegisterServices() {
  static bool registered = false;
  if (registered) return;
  // Set before the calls below, so a call that came back here while they run would return at once
  // instead of registering twice.
  registered = true;
  engine::RegisterRender();
  engine::RegisterAnim();
  engine::RegisterUi();
  engine::RegisterAudio();
  cragway::RegisterCore();

  engine::ComponentType::Register(AnimationEventListener::StaticType());
  engine::ComponentType::Register(AnimationSound::StaticType());
  engine::ComponentType::Register(AudioManagerImpl::StaticType());
  engine::ComponentType::Register(BaseAudioManagerImpl::StaticType());
  engine::ComponentType::Register(LanguageService::StaticType());
  engine::ComponentType::Register(LocalizationImpl::StaticType());
  engine::ComponentType::Register(LocalizedBehaviour::StaticType());
  engine::ComponentType::Register(LocalizedText::StaticType());
  engine::ComponentType::Register(NullAudioManagerImpl::StaticType());
  engine::ComponentType::Register(NativeShare::StaticType());
  engine::ComponentType::Register(NotificationManagerImpl::StaticType());
  engine::ComponentType::Register(Toast::StaticType());

  // Under the same guard as the types, so repeated calls to RegisterServices do not install the
  // providers again.
  RegisterServiceProviders();
}

}  // namespace cragway
