#include "ads/Register.h"

#include "ads/MonetizationManagerImpl.h"
#include "engine/core/Component.h"
#include "services/Register.h"

namespace cragway {

void RegisterAds() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterServices();
  engine::ComponentType::Register(MonetizationManagerImpl::StaticType());
}

}  // namespace cragway
