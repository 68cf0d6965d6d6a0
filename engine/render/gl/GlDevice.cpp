#include "engine/render/gl/GlDevice.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Projector.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlShaders.h"

namespace engine::gl {

namespace {

constexpr int kMeshFloats = 12;  // position 3, normal 3, uv 2, colour 4

struct Program {
  GLuint id = 0;
  std::map<std::string, GLint> locations;
  GLint loc(const std::string& name) {
    auto it = locations.find(name);
    if (it != locations.end()) return it->second;
    GLint l = glGetUniformLocation(id, name.c_str());
    locations[name] = l;
    return l;
  }
};

GLuint Compile(GLenum kind, const char* src, std::string& log) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    log = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Link(const char* vs, const char* fs, std::string& log) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, log);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, log);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    log = buf;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

struct Target {
  GLuint fbo = 0;
  GLuint color = 0;
  GLuint depth = 0;
  int width = 0, height = 0;
};

void MakeTarget(Target& t, int w, int h, bool withDepth) {
  if (t.fbo && t.width == w && t.height == h) return;
  if (t.fbo) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t = {};
  }
  t.width = w;
  t.height = h;
  glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  if (withDepth) {
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Log::Error("GL: render target incomplete");
}

Mat4 FlipZ() {
  Mat4 m;
  m.m[10] = -1;
  return m;
}

}  // namespace

struct GlDevice::Impl {
  std::function<void()> present;
  std::map<std::string, Program> programs;
  Program depthProgram;
  GLuint dynVao = 0, dynVbo = 0, quadIbo = 0;
  size_t quadCapacity = 0;
  GLuint fsVao = 0, fsVbo = 0;
  GLuint white = 0;
  Target screen;
  Target temp[2];
  GLuint shadowFbo = 0, shadowTex = 0;
  int shadowSize = 0;
  std::vector<DynamicVertex> packed;
  std::vector<uint32_t> packedStart;
  std::string renderer;
  int frameWidth = 1, frameHeight = 1;

  Program* Get(const std::string& name) {
    auto it = programs.find(name);
    if (it != programs.end()) return it->second.id ? &it->second : nullptr;
    Program p;
    std::string log;
    const char* fs = FragmentSource(name);
    if (fs) p.id = Link(VertexSource(), fs, log);
    if (!p.id) Log::Error("GL: shader " + name + " failed: " + (fs ? log : std::string("no source")));
    auto& slot = programs[name] = p;
    if (slot.id) {
      glUseProgram(slot.id);
      glUniform1i(slot.loc("uMainTex"), 0);
      glUniform1i(slot.loc("uShadowMap"), 1);
      glUniform1i(slot.loc("uShadowTex"), 2);
    }
    return slot.id ? &slot : nullptr;
  }

  void EnsureQuads(size_t quads) {
    if (quads <= quadCapacity) return;
    size_t cap = std::max<size_t>(quads, std::max<size_t>(1024, quadCapacity * 2));
    std::vector<uint32_t> idx(cap * 6);
    for (size_t q = 0; q < cap; ++q) {
      auto b = static_cast<uint32_t>(q * 4);
      uint32_t* o = &idx[q * 6];
      o[0] = b; o[1] = b + 1; o[2] = b + 2; o[3] = b; o[4] = b + 2; o[5] = b + 3;
    }
    glBindVertexArray(dynVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
    glBindVertexArray(fsVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
    quadCapacity = cap;
  }

  GLuint TextureId(Texture* t) {
    if (!t) return white;
    detail::GpuHandle& h = t->gpu();
    if (auto* rt = dynamic_cast<RenderTexture*>(t)) {
      EnsureRenderTexture(*rt);
      return h.id;
    }
    auto* t2 = static_cast<Texture2D*>(t);
    if (h.generation != RenderDevice::generation() || h.id == 0) {
      h = {};
      glGenTextures(1, &h.id);
      h.generation = RenderDevice::generation();
    }
    glBindTexture(GL_TEXTURE_2D, h.id);
    if (h.version != t2->version()) {
      GLenum fmt = t2->format() == TextureFormat::RGBA32 ? GL_RGBA : t2->format() == TextureFormat::RGB24 ? GL_RGB : GL_RED;
      GLint internal = t2->format() == TextureFormat::RGBA32 ? GL_RGBA8 : t2->format() == TextureFormat::RGB24 ? GL_RGB8 : GL_R8;
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, internal, t2->width(), t2->height(), 0, fmt, GL_UNSIGNED_BYTE, t2->rawData().data());
      if (t2->format() == TextureFormat::Alpha8) {
        // Coverage textures read as white with alpha.
        GLint swz[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swz);
      }
      bool mips = t2->mipmaps() && t->filterMode != FilterMode::Point;
      if (mips) glGenerateMipmap(GL_TEXTURE_2D);
      GLint mag = t->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
      GLint min = mips ? GL_LINEAR_MIPMAP_LINEAR : mag;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
      GLint wrap = t->wrapMode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
      h.version = t2->version();
    }
    return h.id;
  }

  void EnsureRenderTexture(RenderTexture& rt) {
    detail::GpuHandle& h = rt.gpu();
    if (h.generation == RenderDevice::generation() && h.id) return;
    Target t;
    MakeTarget(t, rt.width(), rt.height(), rt.depth() > 0);
    h.id = t.color;
    h.aux = t.fbo;
    h.aux2 = t.depth;
    h.generation = RenderDevice::generation();
  }

  void UploadMesh(const Mesh& m) {
    detail::GpuHandle& h = m.gpu();
    if (h.generation != RenderDevice::generation() || h.id == 0) {
      h = {};
      glGenVertexArrays(1, &h.id);
      glGenBuffers(1, &h.aux);
      glGenBuffers(1, &h.aux2);
      h.generation = RenderDevice::generation();
      glBindVertexArray(h.id);
      glBindBuffer(GL_ARRAY_BUFFER, h.aux);
      const GLsizei stride = kMeshFloats * sizeof(float);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
      glEnableVertexAttribArray(3);
      glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, h.aux2);
    }
    glBindVertexArray(h.id);
    if (h.version == m.version()) return;
    const auto& v = m.vertices();
    const auto& n = m.normals();
    const auto& uv = m.uv(0);
    const auto& c = m.colors();
    std::vector<float> data(v.size() * kMeshFloats);
    for (size_t i = 0; i < v.size(); ++i) {
      float* o = &data[i * kMeshFloats];
      o[0] = v[i].x; o[1] = v[i].y; o[2] = v[i].z;
      Vec3 nn = i < n.size() ? n[i] : Vec3{0, 0, -1};
      o[3] = nn.x; o[4] = nn.y; o[5] = nn.z;
      Vec2 t = i < uv.size() ? uv[i] : Vec2{};
      o[6] = t.x; o[7] = t.y;
      Color cc = i < c.size() ? c[i] : Color::White();
      o[8] = cc.r; o[9] = cc.g; o[10] = cc.b; o[11] = cc.a;
    }
    glBindBuffer(GL_ARRAY_BUFFER, h.aux);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_DYNAMIC_DRAW);
    std::vector<int32_t> idx = m.allTriangles();
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(int32_t)), idx.data(), GL_DYNAMIC_DRAW);
    h.version = m.version();
  }

  void ApplyBlend(BlendMode b, bool depthWrite) {
    switch (b) {
      case BlendMode::Opaque: glDisable(GL_BLEND); break;
      case BlendMode::Alpha:
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case BlendMode::Premultiplied:
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case BlendMode::Multiply:
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
    }
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
  }

  void SetMaterialUniforms(Program& p, const Material& m) {
    glUniform4f(p.loc("uColor"), 1, 1, 1, 1);
    glUniform4f(p.loc("uTintColor"), 1, 1, 1, 1);
    glUniform1f(p.loc("uAlpha"), 1);
    for (const auto& [k, c] : m.colors()) {
      GLint l = p.loc("u" + k.substr(k.empty() ? 0 : 1));
      if (l >= 0) glUniform4f(l, c.r, c.g, c.b, c.a);
    }
    for (const auto& [k, f] : m.floats()) {
      GLint l = p.loc("u" + k.substr(k.empty() ? 0 : 1));
      if (l >= 0) glUniform1f(l, f);
    }
  }

  void BindTarget(RenderTexture* target) {
    if (target) {
      EnsureRenderTexture(*target);
      glBindFramebuffer(GL_FRAMEBUFFER, target->gpu().aux);
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, screen.fbo);
    }
  }
};

GlDevice::GlDevice(std::function<void()> present) : impl_(std::make_unique<Impl>()) {
  impl_->present = std::move(present);
}

GlDevice::~GlDevice() {
  if (RenderDevice::current() == this) RenderDevice::Install(nullptr);
}

bool GlDevice::Init(std::string& error) {
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is needed; the context offers " + std::to_string(epoxy_gl_version() / 10) + "." +
            std::to_string(epoxy_gl_version() % 10);
    return false;
  }
  Impl& s = *impl_;
  const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  s.renderer = r ? r : "unknown";
  std::string log;
  s.depthProgram.id = Link(VertexSource(), DepthFragmentSource(), log);
  if (!s.depthProgram.id) {
    error = "GL: depth shader failed: " + log;
    return false;
  }
  // Dynamic quads: position, uv, packed colour.
  glGenVertexArrays(1, &s.dynVao);
  glGenBuffers(1, &s.dynVbo);
  glGenBuffers(1, &s.quadIbo);
  glBindVertexArray(s.dynVao);
  glBindBuffer(GL_ARRAY_BUFFER, s.dynVbo);
  const GLsizei stride = sizeof(DynamicVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, position)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, color)));
  glVertexAttrib3f(1, 0, 0, -1);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.quadIbo);
  // Full-screen quad.
  DynamicVertex fs[4] = {{{-1, -1, 0}, {0, 0}, 0xffffffffu},
                         {{1, -1, 0}, {1, 0}, 0xffffffffu},
                         {{1, 1, 0}, {1, 1}, 0xffffffffu},
                         {{-1, 1, 0}, {0, 1}, 0xffffffffu}};
  glGenVertexArrays(1, &s.fsVao);
  glGenBuffers(1, &s.fsVbo);
  glBindVertexArray(s.fsVao);
  glBindBuffer(GL_ARRAY_BUFFER, s.fsVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof fs, fs, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, position)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, color)));
  s.EnsureQuads(1024);
  // White texture for unset slots.
  glGenTextures(1, &s.white);
  glBindTexture(GL_TEXTURE_2D, s.white);
  const uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glFrontFace(GL_CW);
  glDepthFunc(GL_LEQUAL);
  return true;
}

std::string GlDevice::description() const { return "OpenGL 3.3 (" + impl_->renderer + ")"; }

void GlDevice::BeginFrame(int width, int height) {
  Impl& s = *impl_;
  s.frameWidth = std::max(width, 1);
  s.frameHeight = std::max(height, 1);
  MakeTarget(s.screen, s.frameWidth, s.frameHeight, true);
  glBindFramebuffer(GL_FRAMEBUFFER, s.screen.fbo);
  glViewport(0, 0, s.frameWidth, s.frameHeight);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  stats_ = {};
}

void GlDevice::EndFrame() {
  Impl& s = *impl_;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.screen.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, s.screen.width, s.screen.height, 0, 0, s.screen.width, s.screen.height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (s.present) s.present();
}

void GlDevice::DrawCamera(const Camera& camera, const RenderQueueBuilder& draws, RenderTexture* target,
                          const SceneLighting& lighting) {
  Impl& s = *impl_;
  if (!s.screen.fbo) MakeTarget(s.screen, s.frameWidth, s.frameHeight, true);
  RectInt vp = camera.pixelRect();
  if (target) {
    // The camera's rect is relative to the target it draws into.
    Rect r = camera.rect;
    vp = {static_cast<int>(r.x * static_cast<float>(target->width())), static_cast<int>(r.y * static_cast<float>(target->height())),
          std::max(1, static_cast<int>(r.width * static_cast<float>(target->width()))),
          std::max(1, static_cast<int>(r.height * static_cast<float>(target->height())))};
  }
  const Mat4 viewProj = camera.viewProjection();

  // ---- shadow map ----
  Mat4 lightVP;
  bool shadows = lighting.shadows && lighting.light;
  if (shadows) {
    // Fit an orthographic box along the light to what this camera draws.
    Quat rot = lighting.light->transform().rotation();
    Mat4 lightView = FlipZ() * Mat4::TRS({}, rot, Vec3::One()).inverse();
    Vec3 mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
    int n = 0;
    for (const DrawItem& d : draws.items) {
      if (!d.mesh || d.queue > 2500) continue;
      Bounds b = d.renderer->bounds();
      for (int k = 0; k < 8; ++k) {
        Vec3 c{k & 1 ? b.max().x : b.min().x, k & 2 ? b.max().y : b.min().y, k & 4 ? b.max().z : b.min().z};
        Vec3 p = lightView.MultiplyPoint3x4(c);
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
      }
      ++n;
    }
    // Keep the box to what the camera can see (a long terrain would spread
    // the map too thin otherwise).
    if (camera.orthographic) {
      float h = camera.orthographicSize * 1.5f, w = h * camera.aspect();
      Vec3 cp = camera.transform().position();
      Vec3 lc = lightView.MultiplyPoint3x4(cp);
      float reach = std::max(w, h) * 2.0f;
      mn.x = std::max(mn.x, lc.x - reach);
      mx.x = std::min(mx.x, lc.x + reach);
      mn.y = std::max(mn.y, lc.y - reach);
      mx.y = std::min(mx.y, lc.y + reach);
    }
    shadows = n > 0 && mx.x > mn.x && mx.y > mn.y;
    if (shadows) {
      Mat4 proj = Mat4::Ortho(mn.x, mx.x, mn.y, mx.y, -mx.z - 1.0f, -mn.z + 1.0f);
      lightVP = proj * lightView;
      int size = std::clamp(lighting.shadowResolution, 256, 4096);
      if (s.shadowSize != size) {
        if (s.shadowFbo) {
          glDeleteFramebuffers(1, &s.shadowFbo);
          glDeleteTextures(1, &s.shadowTex);
        }
        glGenTextures(1, &s.shadowTex);
        glBindTexture(GL_TEXTURE_2D, s.shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &s.shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s.shadowTex, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        s.shadowSize = size;
      }
      glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFbo);
      glViewport(0, 0, size, size);
      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_BLEND);
      glEnable(GL_DEPTH_TEST);
      glDepthMask(GL_TRUE);
      glClear(GL_DEPTH_BUFFER_BIT);
      glDisable(GL_CULL_FACE);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1.5f, 2.0f);
      glUseProgram(s.depthProgram.id);
      for (const DrawItem& d : draws.items) {
        if (!d.mesh || !d.castShadows || d.queue > 2500) continue;
        s.UploadMesh(*d.mesh);
        Mat4 mvp = lightVP * d.model;
        glUniformMatrix4fv(s.depthProgram.loc("uMVP"), 1, GL_FALSE, mvp.m);
        glUniformMatrix4fv(s.depthProgram.loc("uModel"), 1, GL_FALSE, d.model.m);
        size_t offset = 0;
        for (int k = 0; k < d.submesh; ++k) offset += d.mesh->triangles(k).size();
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.mesh->triangles(d.submesh).size()), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(offset * sizeof(int32_t)));
        ++stats_.drawCalls;
        ++stats_.shadowCasters;
      }
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
  }

  // ---- where this camera draws ----
  std::vector<const Camera::PostEffect*> effects;
  for (const auto& e : camera.postEffects())
    if (e.material && e.owner && e.owner->isActiveAndEnabled()) effects.push_back(&e);
  if (!effects.empty()) {
    MakeTarget(s.temp[0], vp.width, vp.height, true);
    glBindFramebuffer(GL_FRAMEBUFFER, s.temp[0].fbo);
    glViewport(0, 0, vp.width, vp.height);
    glDisable(GL_SCISSOR_TEST);
  } else {
    s.BindTarget(target);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, vp.y, vp.width, vp.height);
  }
  glDepthMask(GL_TRUE);
  switch (camera.clearFlags) {
    case CameraClearFlags::Skybox:
    case CameraClearFlags::SolidColor:
      glClearColor(camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b, camera.backgroundColor.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
    case CameraClearFlags::Nothing: break;
  }
  glEnable(GL_DEPTH_TEST);

  // ---- dynamic vertices, packed in drawing order so that batches are contiguous ----
  s.packed.clear();
  s.packedStart.assign(draws.items.size(), 0);
  for (size_t i = 0; i < draws.items.size(); ++i) {
    const DrawItem& d = draws.items[i];
    if (d.mesh || d.vertexCount == 0) continue;
    s.packedStart[i] = static_cast<uint32_t>(s.packed.size());
    s.packed.insert(s.packed.end(), draws.vertices.begin() + d.firstVertex,
                    draws.vertices.begin() + d.firstVertex + d.vertexCount);
  }
  if (!s.packed.empty()) {
    s.EnsureQuads(s.packed.size() / 4);
    glBindVertexArray(s.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, s.dynVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.packed.size() * sizeof(DynamicVertex)), s.packed.data(),
                 GL_STREAM_DRAW);
  }

  const Light* light = lighting.light;
  bool projectorsDone = false;
  auto drawProjectors = [&]() {
    projectorsDone = true;
    if (lighting.projectors.empty()) return;
    Program* p = s.Get("Projector/Multiply");
    if (!p) return;
    glUseProgram(p->id);
    s.ApplyBlend(BlendMode::Multiply, false);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -1.0f);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (const Projector* pr : lighting.projectors) {
      Mat4 pvp = pr->viewProjection();
      Bounds vol = pr->volumeBounds();
      Texture* tex = pr->material->GetTexture("_ShadowTex");
      if (!tex) tex = pr->material->mainTexture();
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, s.TextureId(tex));
      glActiveTexture(GL_TEXTURE0);
      glUniformMatrix4fv(p->loc("uProjMatrix"), 1, GL_FALSE, pvp.m);
      for (const DrawItem& d : draws.items) {
        if (!d.mesh || d.queue > 2500) continue;
        if (!pr->AffectsLayer(d.renderer->gameObject().layer())) continue;
        if (!vol.Intersects(d.renderer->bounds())) continue;
        s.UploadMesh(*d.mesh);
        Mat4 mvp = viewProj * d.model;
        glUniformMatrix4fv(p->loc("uMVP"), 1, GL_FALSE, mvp.m);
        glUniformMatrix4fv(p->loc("uModel"), 1, GL_FALSE, d.model.m);
        size_t offset = 0;
        for (int k = 0; k < d.submesh; ++k) offset += d.mesh->triangles(k).size();
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.mesh->triangles(d.submesh).size()), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(offset * sizeof(int32_t)));
        ++stats_.drawCalls;
      }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
  };

  for (size_t i = 0; i < draws.items.size();) {
    const DrawItem& d = draws.items[i];
    if (!projectorsDone && d.queue > 2500) drawProjectors();
    Material& mat = *d.material;
    const Shader& sh = mat.shader();
    Program* p = s.Get(sh.name());
    if (!p) {
      ++i;
      continue;
    }
    glUseProgram(p->id);
    bool opaque = sh.blend() == BlendMode::Opaque;
    s.ApplyBlend(sh.blend(), opaque);
    s.SetMaterialUniforms(*p, mat);
    Texture* tex = d.texture ? d.texture : mat.mainTexture();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.TextureId(tex));
    if (sh.lit()) {
      Vec3 dir = light ? light->direction() : Vec3{0, -0.5f, 1}.normalized();
      Color lc = light ? light->color * light->intensity : Color::Black();
      Color amb = light ? light->ambient : Color::White();
      glUniform3f(p->loc("uLightDir"), dir.x, dir.y, dir.z);
      glUniform4f(p->loc("uLightColor"), lc.r, lc.g, lc.b, 1);
      glUniform4f(p->loc("uAmbient"), amb.r, amb.g, amb.b, 1);
      bool recv = shadows && d.receiveShadows;
      glUniform1f(p->loc("uShadowOn"), recv ? 1.0f : 0.0f);
      glUniform1f(p->loc("uShadowStrength"), light ? light->shadowStrength : 0.0f);
      glUniformMatrix4fv(p->loc("uShadowMatrix"), 1, GL_FALSE, lightVP.m);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, recv ? s.shadowTex : 0);
      glActiveTexture(GL_TEXTURE0);
    }
    if (d.mesh) {
      s.UploadMesh(*d.mesh);
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      Mat4 mvp = viewProj * d.model;
      glUniformMatrix4fv(p->loc("uMVP"), 1, GL_FALSE, mvp.m);
      glUniformMatrix4fv(p->loc("uModel"), 1, GL_FALSE, d.model.m);
      size_t offset = 0;
      for (int k = 0; k < d.submesh; ++k) offset += d.mesh->triangles(k).size();
      const size_t count = d.mesh->triangles(d.submesh).size();
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(offset * sizeof(int32_t)));
      ++stats_.drawCalls;
      stats_.triangles += static_cast<int>(count / 3);
      ++i;
      continue;
    }
    // A batch: following dynamic draws with the same material and texture.
    size_t j = i + 1;
    uint32_t vertices = d.vertexCount;
    while (j < draws.items.size()) {
      const DrawItem& e = draws.items[j];
      if (e.mesh || e.material != d.material || e.texture != d.texture) break;
      if (!projectorsDone && e.queue > 2500 && d.queue <= 2500) break;
      vertices += e.vertexCount;
      ++j;
    }
    if (vertices > 0) {
      glDisable(GL_CULL_FACE);
      glBindVertexArray(s.dynVao);
      Mat4 identity;
      glUniformMatrix4fv(p->loc("uMVP"), 1, GL_FALSE, viewProj.m);
      glUniformMatrix4fv(p->loc("uModel"), 1, GL_FALSE, identity.m);
      // Quads of the batch lie one after another in the packed buffer.
      size_t firstQuad = s.packedStart[i] / 4;
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices / 4 * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(firstQuad * 6 * sizeof(uint32_t)));
      ++stats_.drawCalls;
      ++stats_.batches;
      stats_.triangles += static_cast<int>(vertices / 2);
    }
    i = j;
  }
  if (!projectorsDone) drawProjectors();

  // ---- post effects ----
  if (!effects.empty()) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    int src = 0;
    for (size_t k = 0; k < effects.size(); ++k) {
      bool last = k + 1 == effects.size();
      if (last) {
        s.BindTarget(target);
        glViewport(vp.x, vp.y, vp.width, vp.height);
        glEnable(GL_SCISSOR_TEST);
        glScissor(vp.x, vp.y, vp.width, vp.height);
      } else {
        MakeTarget(s.temp[1 - src], vp.width, vp.height, true);
        glBindFramebuffer(GL_FRAMEBUFFER, s.temp[1 - src].fbo);
        glViewport(0, 0, vp.width, vp.height);
      }
      Material& mat = *effects[k]->material;
      Program* p = s.Get(mat.shader().name());
      if (!p) continue;
      glUseProgram(p->id);
      glDisable(GL_BLEND);
      s.SetMaterialUniforms(*p, mat);
      Mat4 identity;
      glUniformMatrix4fv(p->loc("uMVP"), 1, GL_FALSE, identity.m);
      glUniformMatrix4fv(p->loc("uModel"), 1, GL_FALSE, identity.m);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, s.temp[src].color);
      glBindVertexArray(s.fsVao);
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
      ++stats_.drawCalls;
      src = 1 - src;
    }
  }
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
}

bool GlDevice::ReadPixels(RenderTexture* source, RectInt rect, int bpp, std::vector<uint8_t>& out) {
  Impl& s = *impl_;
  GLuint fbo;
  int w, h;
  if (source) {
    s.EnsureRenderTexture(*source);
    fbo = source->gpu().aux;
    w = source->width();
    h = source->height();
  } else {
    if (!s.screen.fbo) return false;
    fbo = s.screen.fbo;
    w = s.screen.width;
    h = s.screen.height;
  }
  if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 || rect.x + rect.width > w || rect.y + rect.height > h) {
    Log::Error("ReadPixels: rectangle outside the render target");
    return false;
  }
  out.resize(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height) * static_cast<size_t>(bpp));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(rect.x, rect.y, rect.width, rect.height, bpp == 3 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return glGetError() == GL_NO_ERROR;
}

void GlDevice::ReleaseTexture(detail::GpuHandle& h) {
  if (h.generation != RenderDevice::generation()) return;
  if (h.aux) glDeleteFramebuffers(1, &h.aux);
  if (h.aux2) glDeleteRenderbuffers(1, &h.aux2);
  if (h.id) glDeleteTextures(1, &h.id);
  h = {};
}

void GlDevice::ReleaseMesh(detail::GpuHandle& h) {
  if (h.generation != RenderDevice::generation()) return;
  if (h.id) glDeleteVertexArrays(1, &h.id);
  if (h.aux) glDeleteBuffers(1, &h.aux);
  if (h.aux2) glDeleteBuffers(1, &h.aux2);
  h = {};
}

}  // namespace engine::gl
