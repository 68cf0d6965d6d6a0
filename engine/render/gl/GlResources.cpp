// GL objects of the device: shader programs, render targets, textures,
// meshes, the shared quad index buffer, and blend and material state.
#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/gl/GlDeviceImpl.h"
#include "engine/render/gl/GlShaders.h"

namespace engine::gl {

namespace {

// Makes the device's GL objects on first use and brings them up to date before a draw. Programs
// are cached by shader name, while textures and meshes carry a handle of their own: another
// generation means the GL objects are made anew, another version means the data is uploaded again.
// MakeTarget, TextureId and UploadMesh change GL bindings as they work, so callers bind what they
// need afterwards. ApplyBlend and SetMaterialUniforms set the state of a single draw, and the
// latter needs its program already in use.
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

}  // namespace

// Returns 0 on failure, with GL's message in `log` and no shader or program left behind.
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
  // An attached shader is only marked for deletion; GL frees it together with the program.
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

// Only the size is compared, so the same target must be asked for with the same `withDepth` each
// time. A new target is left bound, but a kept one is not bound, so callers must bind the frame
// buffer themselves.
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

// Failures are cached too, as an entry with id 0, so a broken shader is compiled and logged just
// once. The returned pointer stays valid as more programs are added, since std::map does not move
// its entries.
Program* GlDevice::Impl::Get(const std::string& name) {
  auto it = programs.find(name);
  if (it != programs.end()) return it->second.id ? &it->second : nullptr;
  Program p;
  std::string log;
  const char* fs = FragmentSource(name);
  if (fs) p.id = Link(VertexSource(), fs, log);
  if (!p.id) Log::Error("GL: shader " + name + " failed: " + (fs ? log : std::string("no source")));
  auto& slot = programs[name] = p;
  if (slot.id) {
    // Sampler units are kept by the program, so they are set just once, matching the units the
    // passes bind. glUniform1i acts on the program in use, and a location of -1, for a sampler the
    // shader lacks, is ignored. Callers must select their program after Get, not before.
    glUseProgram(slot.id);
    glUniform1i(slot.loc("uMainTex"), 0);
    glUniform1i(slot.loc("uShadowMap"), 1);
    glUniform1i(slot.loc("uShadowTex"), 2);
  }
  return slot.id ? &slot : nullptr;
}

void GlDevice::Impl::EnsureQuads(size_t quads) {
  if (quads <= quadCapacity) return;
  // At least doubles, so that a slowly rising count does not rebuild the buffer each time: from
  // 1024, a need of 1100 gives 2048, and a need of 3000 gives 3000.
  size_t cap = std::max<size_t>(quads, std::max<size_t>(1024, quadCapacity * 2));
  std::vector<uint32_t> idx(cap * 6);
  for (size_t q = 0; q < cap; ++q) {
    auto b = static_cast<uint32_t>(q * 4);
    uint32_t* o = &idx[q * 6];
    // Two triangles share the quad's diagonal: quad 2 has b = 8 and gives 8, 9, 10 and 8, 10, 11.
    o[0] = b; o[1] = b + 1; o[2] = b + 2; o[3] = b; o[4] = b + 2; o[5] = b + 3;
  }
  // The element buffer binding belongs to the bound vertex array. Without binding dynVao first,
  // this would change the array the caller had bound, perhaps a mesh's.
  glBindVertexArray(dynVao);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
  glBindVertexArray(fsVao);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
  quadCapacity = cap;
}

GLuint GlDevice::Impl::TextureId(Texture* t) {
  if (!t) return white;
  detail::GpuHandle& h = t->gpu();
  // A render texture has no pixels to upload, so making sure of its GL objects is enough. Any
  // other texture is taken to be a Texture2D by the unchecked cast below.
  if (auto* rt = dynamic_cast<RenderTexture*>(t)) {
    EnsureRenderTexture(*rt);
    return h.id;
  }
  auto* t2 = static_cast<Texture2D*>(t);
  // Names from another generation are dropped without deleting them, for the reason given at
  // ReleaseTexture.
  if (h.generation != RenderDevice::generation() || h.id == 0) {
    h = {};
    glGenTextures(1, &h.id);
    h.generation = RenderDevice::generation();
  }
  glBindTexture(GL_TEXTURE_2D, h.id);
  if (h.version != t2->version()) {
    GLenum fmt = t2->format() == TextureFormat::RGBA32 ? GL_RGBA : t2->format() == TextureFormat::RGB24 ? GL_RGB : GL_RED;
    GLint internal = t2->format() == TextureFormat::RGBA32 ? GL_RGBA8 : t2->format() == TextureFormat::RGB24 ? GL_RGB8 : GL_R8;
    // Rows are stored without padding: an Alpha8 row of 5 pixels has 5 bytes, but the default
    // alignment of 4 would step 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, t2->width(), t2->height(), 0, fmt, GL_UNSIGNED_BYTE, t2->rawData().data());
    if (t2->format() == TextureFormat::Alpha8) {
      // Coverage textures read as white with alpha.
      GLint swz[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swz);
    }
    // Point textures get no mip chain. The minifying filter then equals the magnifying one,
    // because a mipmap filter on a texture without its levels makes it incomplete.
    bool mips = t2->mipmaps() && t->filterMode != FilterMode::Point;
    if (mips) glGenerateMipmap(GL_TEXTURE_2D);
    GLint mag = t->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    // Bilinear samples the nearest level of the chain; only Trilinear blends
    // two levels, which costs twice the texel reads (a software renderer
    // feels that on every full-screen layer).
    GLint min = !mips ? mag : t->filterMode == FilterMode::Trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    GLint wrap = t->wrapMode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    h.version = t2->version();
  }
  return h.id;
}

void GlDevice::Impl::EnsureRenderTexture(RenderTexture& rt) {
  detail::GpuHandle& h = rt.gpu();
  if (h.generation == RenderDevice::generation() && h.id) return;
  // Starts empty, so MakeTarget creates new objects. Target has no destructor, so the handle can
  // take the names over and becomes their owner.
  Target t;
  MakeTarget(t, rt.width(), rt.height(), rt.depth() > 0);
  h.id = t.color;
  h.aux = t.fbo;
  h.aux2 = t.depth;
  h.generation = RenderDevice::generation();
}

// The vertex array and its layout are made once per generation, the data is sent once per version,
// and the array is left bound in either case.
void GlDevice::Impl::UploadMesh(const Mesh& m) {
  detail::GpuHandle& h = m.gpu();
  if (h.generation != RenderDevice::generation() || h.id == 0) {
    h = {};
    glGenVertexArrays(1, &h.id);
    glGenBuffers(1, &h.aux);
    glGenBuffers(1, &h.aux2);
    h.generation = RenderDevice::generation();
    glBindVertexArray(h.id);
    glBindBuffer(GL_ARRAY_BUFFER, h.aux);
    // A vertex takes 12 floats, 48 bytes: position at byte 0, normal at 12, uv at 24 and colour at
    // 32.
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
    // Normals, uvs and colours may be fewer than the positions or absent; the vertices left over
    // get defaults.
    Vec3 nn = i < n.size() ? n[i] : Vec3{0, 0, -1};
    o[3] = nn.x; o[4] = nn.y; o[5] = nn.z;
    Vec2 t = i < uv.size() ? uv[i] : Vec2{};
    o[6] = t.x; o[7] = t.y;
    Color cc = i < c.size() ? c[i] : Color::White();
    o[8] = cc.r; o[9] = cc.g; o[10] = cc.b; o[11] = cc.a;
  }
  // The vertex array does not store this binding, so it is set again here. It does store the index
  // buffer's, which is why the indices below need no bind.
  glBindBuffer(GL_ARRAY_BUFFER, h.aux);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_DYNAMIC_DRAW);
  std::vector<int32_t> idx = m.allTriangles();
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(int32_t)), idx.data(), GL_DYNAMIC_DRAW);
  h.version = m.version();
}

void GlDevice::Impl::ApplyBlend(BlendMode b, bool depthWrite) {
  switch (b) {
    case BlendMode::Opaque: glDisable(GL_BLEND); break;
    case BlendMode::Alpha:
      glEnable(GL_BLEND);
      // Alpha has its own source factor so that coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 *
      // 0.5 = 0.75, where GL_SRC_ALPHA would give 0.5.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::Premultiplied:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::Multiply:
      glEnable(GL_BLEND);
      // Source times destination: white leaves a pixel as it is, and 0.5 halves it.
      glBlendFunc(GL_DST_COLOR, GL_ZERO);
      break;
  }
  glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
}

void GlDevice::Impl::SetMaterialUniforms(Program& p, const Material& m) {
  // A program keeps its uniforms between draws, so without these defaults a material lacking a
  // value would take on that of the one drawn before.
  glUniform4f(p.loc("uColor"), 1, 1, 1, 1);
  glUniform4f(p.loc("uTintColor"), 1, 1, 1, 1);
  glUniform1f(p.loc("uAlpha"), 1);
  for (const auto& [k, c] : m.colors()) {
    // The first character is replaced by "u", so "_Color" sets uColor. Properties the shader does
    // not use have location -1 and are skipped.
    GLint l = p.loc("u" + k.substr(k.empty() ? 0 : 1));
    if (l >= 0) glUniform4f(l, c.r, c.g, c.b, c.a);
  }
  for (const auto& [k, f] : m.floats()) {
    GLint l = p.loc("u" + k.substr(k.empty() ? 0 : 1));
    if (l >= 0) glUniform1f(l, f);
  }
}

// For a null target, screen.fbo is 0 when frames go straight into the window, which selects the
// window's own frame buffer.
void GlDevice::Impl::BindTarget(RenderTexture* target) {
  if (target) {
    EnsureRenderTexture(*target);
    glBindFramebuffer(GL_FRAMEBUFFER, target->gpu().aux);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, screen.fbo);
  }
}

}  // namespace engine::gl
