/*
 * Switches the current device, advancing the generation that dates GPU handles.
 */
#include "engine/render/RenderDevice.h"

namespace engine {

RenderDevice::~RenderDevice() {
  if (current_ == this) Install(nullptr);
}

void RenderDevice::Install(RenderDevice* device) {
  current_ = device;
  ++generation_;
}

}  // namespace engine
