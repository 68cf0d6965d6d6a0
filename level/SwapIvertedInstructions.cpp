/*
 * Reads two stored settings once at the start and, for each one that is on, exchanges the paired
 * pictures index by index. The two settings are independent, so both exchanges, one or none may
 * happen.
 */
#include "level/SwapIvertedInstructions.h"

#include <algorithm>

#include "core/PlayerPrefsHelper.h"
#include "engine/core/Transform.h"

using namespace engine;

namespace cragway {

void SwapIvertedInstructions::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("accelerate", accelerate);
  f.field("decelerate", decelerate);
  f.field("tiltForward", tiltForward);
  f.field("tiltBackward", tiltBackward);
}

void SwapIvertedInstructions::Swap(GameObject& a, GameObject& b) {
  Transform& ta = a.transform();
  Transform& tb = b.transform();
  Transform* parentA = ta.parent();
  Transform* parentB = tb.parent();
  // Both places are read in full before either object moves, because the calls below change what
  // these getters would return.
  const Vec3 positionA = ta.position();
  const Vec3 positionB = tb.position();
  const int indexA = ta.GetSiblingIndex();
  const int indexB = tb.GetSiblingIndex();
  ta.SetParent(parentB, true);
  tb.SetParent(parentA, true);
  // Each takes the other's place in the drawing order too.
  if (parentA != parentB) {
    ta.SetSiblingIndex(indexB);
    tb.SetSiblingIndex(indexA);
  }
  // Set after the change of parents, so each object ends where the other stood, whichever parent
  // it now has.
  ta.setPosition(positionB);
  tb.setPosition(positionA);
}

namespace {
void SwapPairs(std::vector<Ref<GameObject>>& first, std::vector<Ref<GameObject>>& second) {
  // Entries beyond the shorter list stay where they are: lists of 3 and 2 objects exchange two
  // pairs.
  const size_t n = std::min(first.size(), second.size());
  for (size_t i = 0; i < n; ++i)
    if (GameObject *a = first[i].get(), *b = second[i].get(); a && b) SwapIvertedInstructions::Swap(*a, *b);
}
}  // namespace

void SwapIvertedInstructions::Start() {
  if (PlayerPrefsHelper::GetBool(PlayerPrefsKeys::InvertedTilt, false)) SwapPairs(tiltForward, tiltBackward);
  if (PlayerPrefsHelper::GetBool(PlayerPrefsKeys::InvertedAcceleration, false)) SwapPairs(accelerate, decelerate);
}

ENGINE_REGISTER_COMPONENT(SwapIvertedInstructions)

}  // namespace cragway
