// GLSL sources of the shader library, by shader name (see Material.h).
#pragma once

#include <string>

namespace engine::gl {

// The vertex stage shared by every shader.
const char* VertexSource();
// The fragment stage of `shaderName`; null when unknown.
const char* FragmentSource(const std::string& shaderName);
// Depth-only fragment stage for the shadow map.
const char* DepthFragmentSource();

}  // namespace engine::gl
