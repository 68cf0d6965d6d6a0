/*
 * Supplies the GLSL text that a caller compiles and links: one shared vertex stage, a table of
 * fragment stages looked up by name, and an empty fragment stage for depth-only drawing. The
 * stages meet through the varyings the vertex stage writes, so a name or type changed on one side
 * must change on the other. Nothing here calls GL, and the returned pointers refer to string
 * literals, which stay valid for the whole run.
 */
#include "engine/render/gl/GlShaders.h"

#include <map>

namespace engine::gl {

// The location numbers are a contract with the code that sets up vertex attributes. Clip position
// comes from uMVP alone, while the shadow and projector coordinates go through world space first,
// so uModel has to be set for those two and for the normal.
const char* VertexSource() {
  return R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uMVP;
uniform mat4 uModel;
uniform mat4 uShadowMatrix;
uniform mat4 uProjMatrix;
out vec2 vUV;
out vec4 vColor;
out vec3 vNormal;
out vec4 vShadow;
out vec4 vProj;
void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
  gl_Position = uMVP * vec4(aPos, 1.0);
  vUV = aUV;
  vColor = aColor;
  vNormal = mat3(uModel) * aNormal;
  vShadow = uShadowMatrix * world;
  vProj = uProjMatrix * world;
}
)";
}

namespace {
// A macro rather than a constant, because the compiler joins adjacent literals only when they are
// written in place. #version has to come before any other GLSL statement, and the final newline
// keeps the shader body off the last uniform's line.
#define FRAG_HEADER                     \
  "#version 330 core\n"                 \
  "in vec2 vUV;\n"                      \
  "in vec4 vColor;\n"                   \
  "in vec3 vNormal;\n"                  \
  "in vec4 vShadow;\n"                  \
  "in vec4 vProj;\n"                    \
  "out vec4 fragColor;\n"               \
  "uniform sampler2D uMainTex;\n"       \
  "uniform vec4 uColor;\n"

// The map is built on the first call and then shared, so later lookups only read it.
const std::map<std::string, const char*>& Sources() {
  // Blend state has to suit the entry. Sprites/Default, Ghost and Greyscale output premultiplied
  // colour, so (1, 0.5, 0) at alpha 0.5 is written as (0.5, 0.25, 0, 0.5), while Text and
  // Particles/Alpha leave colour unmultiplied. In Lit/Texture, a strength of 0.6 leaves 0.4 of the
  // direct light in full shadow, and points outside the shadow map stay lit.
  static const std::map<std::string, const char*> s = {
      {"Unlit/Color", FRAG_HEADER R"(
void main() { fragColor = uColor; }
)"},
      {"Unlit/Texture", FRAG_HEADER R"(
void main() { fragColor = texture(uMainTex, vUV) * uColor; }
)"},
      {"Unlit/Transparent", FRAG_HEADER R"(
void main() { fragColor = texture(uMainTex, vUV) * uColor; }
)"},
      {"Lit/Texture", FRAG_HEADER R"(
uniform vec3 uLightDir;
uniform vec4 uLightColor;
uniform vec4 uAmbient;
uniform sampler2DShadow uShadowMap;
uniform float uShadowOn;
uniform float uShadowStrength;
void main() {
  vec4 base = texture(uMainTex, vUV) * uColor;
  vec3 n = normalize(vNormal);
  float ndl = max(dot(n, -uLightDir), 0.0);
  float lit = 1.0;
  if (uShadowOn > 0.5) {
    vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0) {
      float bias = 0.0015;
      lit = mix(1.0 - uShadowStrength, 1.0, texture(uShadowMap, vec3(p.xy, p.z - bias)));
    }
  }
  fragColor = vec4(base.rgb * (uAmbient.rgb + uLightColor.rgb * ndl * lit), base.a);
}
)"},
      {"Sprites/Default", FRAG_HEADER R"(
void main() {
  vec4 c = texture(uMainTex, vUV) * vColor * uColor;
  fragColor = vec4(c.rgb * c.a, c.a);
}
)"},
      // The opaque cells of a large "Sprites/Default" picture (DrawItem::opaqueVertexCount).
      {"Hidden/SpriteOpaque", FRAG_HEADER R"(
void main() { fragColor = vec4((texture(uMainTex, vUV) * vColor * uColor).rgb, 1.0); }
)"},
      {"Sprites/Ghost", FRAG_HEADER R"(
uniform float uAlpha;
void main() {
  vec4 c = texture(uMainTex, vUV) * vColor * uColor;
  c.a *= clamp(uAlpha, 0.0, 1.0);
  fragColor = vec4(c.rgb * c.a, c.a);
}
)"},
      {"Sprites/Greyscale", FRAG_HEADER R"(
void main() {
  vec4 c = texture(uMainTex, vUV) * vColor * uColor;
  float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  fragColor = vec4(vec3(y) * c.a, c.a);
}
)"},
      {"Particles/Alpha", FRAG_HEADER R"(
uniform vec4 uTintColor;
void main() { fragColor = texture(uMainTex, vUV) * vColor * uTintColor; }
)"},
      {"Text", FRAG_HEADER R"(
void main() {
  float a = texture(uMainTex, vUV).a;
  fragColor = vec4(vColor.rgb * uColor.rgb, vColor.a * uColor.a * a);
}
)"},
      {"Projector/Multiply", FRAG_HEADER R"(
uniform sampler2D uShadowTex;
void main() {
  if (vProj.w <= 0.0) discard;
  vec3 p = vProj.xyz / vProj.w;
  if (any(greaterThan(abs(p), vec3(1.0)))) discard;
  vec4 t = texture(uShadowTex, p.xy * 0.5 + 0.5);
  fragColor = vec4(mix(vec3(1.0), t.rgb, t.a), 1.0);
}
)"},
      {"Hidden/AlphaFade", FRAG_HEADER R"(
uniform vec4 uBackground;
uniform float uAlpha;
void main() {
  vec4 src = texture(uMainTex, vUV);
  fragColor = mix(uBackground, src, clamp(uAlpha, 0.0, 1.0));
}
)"},
  };
  return s;
}
#undef FRAG_HEADER
}  // namespace

// The match is exact and case-sensitive, and a miss adds nothing to the table.
const char* FragmentSource(const std::string& name) {
  auto it = Sources().find(name);
  return it == Sources().end() ? nullptr : it->second;
}

// With no colour output, the depth buffer receives the rasterizer's own depth. The varyings of the
// vertex stage may go unread.
const char* DepthFragmentSource() {
  return "#version 330 core\nvoid main() {}\n";
}

}  // namespace engine::gl
