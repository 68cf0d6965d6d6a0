/*
 * Registers the abstract audio base with the engine as a component.
 */
#include "services/BaseAudioManagerImpl.h"

namespace cragway {
ENGINE_REGISTER_COMPONENT(BaseAudioManagerImpl)
}  // namespace cragway
