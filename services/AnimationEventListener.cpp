/*
 * Drops animation events of other names and hands the integer to the one-argument overload.
 */
#include "services/AnimationEventListener.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(AnimationEventListener)

void AnimationEventListener::OnAnimationEvent(const std::string& function, int value) {
  if (function == "OnAnimationEvent") OnAnimationEvent(value);
}

}  // namespace cragway
