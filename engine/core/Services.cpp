#include "engine/core/Services.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace {

// Every slot made so far. Slots are function-local statics made on first use
// (a slot never used has nothing to restore); this list is made before the
// first of them, so it outlives them all at exit.
std::vector<ServiceSlotBase*>& Slots() {
  static std::vector<ServiceSlotBase*> slots;
  return slots;
}

}  // namespace

ServiceSlotBase::ServiceSlotBase() { Slots().push_back(this); }

ServiceSlotBase::~ServiceSlotBase() { std::erase(Slots(), this); }

void Services::Reset() {
  // A dropped service's destructor may make a slot on first use; a new slot
  // has nothing to restore, so the walk goes over a copy.
  const std::vector<ServiceSlotBase*> slots = Slots();
  for (ServiceSlotBase* slot : slots) slot->restore();
}

}  // namespace engine
