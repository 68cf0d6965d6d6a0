/*
 * Keeps texture pixels on the CPU as rows from the bottom and converts them to and from PNG, whose
 * rows run from the top. Pictures loaded by path pass a header and chunk check, then stay encoded
 * until their pixels are first asked for, so code that reads or edits pixels_ must call
 * decodePending first when encoded_ is not empty. SetPixel, SetPixels and ReadPixels do not raise
 * the version; a caller must follow them with Apply for the GPU copy to be refreshed.
 */
#include "engine/render/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/Application.h"
#include "engine/core/AssetFiles.h"
#include "engine/core/Log.h"
#include "engine/render/RenderDevice.h"

namespace engine {

namespace {
// Largest decoded picture in pixels (a 4096 x 4096 RGBA is 64 MiB).
constexpr uint64_t kMaxPixels = 4096ull * 4096ull;

// Decoded pictures by asset path, shared across worlds. Each is checked
// against its file (which may move between the generated and the data
// folder) at its first use in a world, and decoded again when it changed.
SharedAssets<Texture2D>& Cache() {
  static SharedAssets<Texture2D> c;
  return c;
}

// Adding 0.5 rounds to the nearest byte instead of cutting down: 0.5 gives 127.5 + 0.5 = 128, and
// 1.0 gives 255.5, stored as 255. A byte read by GetPixel as b / 255 therefore comes back
// unchanged.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

int BytesOf(TextureFormat f) { return f == TextureFormat::RGBA32 ? 4 : f == TextureFormat::RGB24 ? 3 : 1; }

// An SDL stream that appends to a byte vector.
struct VectorStream {
  // Grows the vector only when the write ends past it, so a write after a backward seek overwrites
  // in place. A gap left by a seek past the end is filled with zeros by resize.
  static size_t Write(SDL_RWops* rw, const void* p, size_t size, size_t n) {
    auto* v = static_cast<std::vector<uint8_t>*>(rw->hidden.unknown.data1);
    auto* pos = static_cast<size_t*>(rw->hidden.unknown.data2);
    size_t bytes = size * n;
    if (*pos + bytes > v->size()) v->resize(*pos + bytes);
    std::memcpy(v->data() + *pos, p, bytes);
    *pos += bytes;
    return n;
  }
  static Sint64 Seek(SDL_RWops* rw, Sint64 offset, int whence) {
    auto* v = static_cast<std::vector<uint8_t>*>(rw->hidden.unknown.data1);
    auto* pos = static_cast<size_t*>(rw->hidden.unknown.data2);
    Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(*pos) : static_cast<Sint64>(v->size());
    Sint64 to = base + offset;
    if (to < 0) return -1;
    *pos = static_cast<size_t>(to);
    return to;
  }
  static Sint64 Size(SDL_RWops* rw) {
    return static_cast<Sint64>(static_cast<std::vector<uint8_t>*>(rw->hidden.unknown.data1)->size());
  }
  static size_t Read(SDL_RWops*, void*, size_t, size_t) { return 0; }
  static int Close(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
  }
};

// Each byte is widened before the shift, so a top byte of 0x80 or more does not run into the sign
// bit of int.
uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The picture's size from a PNG header, or false (logged) when the bytes are
// not a PNG or the size is refused.
bool PngSize(const std::vector<uint8_t>& bytes, uint32_t& w, uint32_t& h) {
  // 33 bytes are the signature (8) and a whole IHDR chunk: length 4, type 4, data 13, CRC 4. With
  // that many present, the reads at 12, 16 and 20 stay in bounds.
  if (bytes.size() < 33 || std::memcmp(bytes.data(), kPngSignature, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    Log::Warning("LoadImage: not a PNG picture");
    return false;
  }
  w = BigEndian32(bytes.data() + 16);
  h = BigEndian32(bytes.data() + 20);
  // Both limits count: 8192 x 2048 is exactly kMaxPixels and passes, while 8192 x 4096 has allowed
  // sides but too many pixels. The product is taken in 64 bits so that it cannot wrap.
  if (w == 0 || h == 0 || w > static_cast<uint32_t>(Texture2D::kMaxSize) || h > static_cast<uint32_t>(Texture2D::kMaxSize) ||
      uint64_t{w} * h > kMaxPixels) {
    Log::Warning("LoadImage: picture size " + std::to_string(w) + "x" + std::to_string(h) + " refused");
    return false;
  }
  return true;
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Whether a PNG's chunks are whole: each fits the file and matches its CRC,
// image data comes before the end chunk, and the end chunk closes the file.
// A file that passes decodes unless its compressed data was made wrong on
// purpose; a damaged or cut-off one does not pass.
bool PngChunksWhole(const std::vector<uint8_t>& bytes) {
  size_t at = 8;
  bool data = false;
  // A chunk has 12 bytes besides its data: length, type and CRC. The loop condition also keeps the
  // subtraction in the length check from wrapping below zero, so a huge length is refused instead
  // of read.
  while (at + 12 <= bytes.size()) {
    const uint32_t len = BigEndian32(bytes.data() + at);
    if (len > bytes.size() - at - 12) return false;
    const uint8_t* type = bytes.data() + at + 4;
    if (Crc32(type, size_t{len} + 4) != BigEndian32(type + 4 + len)) return false;
    if (std::memcmp(type, "IDAT", 4) == 0) data = true;
    at += size_t{len} + 12;
    if (std::memcmp(type, "IEND", 4) == 0) return data && at == bytes.size();
  }
  return false;
}

// Decodes PNG bytes (size already checked) into RGBA rows from the bottom.
bool DecodePng(const std::vector<uint8_t>& bytes, uint32_t w, uint32_t h, std::vector<uint8_t>& pixels) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* s = rw ? IMG_LoadTyped_RW(rw, 1, "PNG") : nullptr;
  if (!s) {
    Log::Warning(std::string("LoadImage: ") + IMG_GetError());
    return false;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  // The surface must match the header's size, because pixels is sized from w and h while the copy
  // loop runs over the surface's own size.
  if (!rgba || rgba->w != static_cast<int>(w) || rgba->h != static_cast<int>(h)) {
    if (rgba) SDL_FreeSurface(rgba);
    Log::Warning("LoadImage: picture could not be converted");
    return false;
  }
  pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  // Copied row by row because a surface row may be padded to its pitch. With height 3, surface row
  // 0 goes to row 2 and row 2 to row 0.
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(&pixels[static_cast<size_t>(rgba->h - 1 - y) * static_cast<size_t>(rgba->w) * 4],
                static_cast<uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch, static_cast<size_t>(rgba->w) * 4);
  SDL_FreeSurface(rgba);
  return true;
}
}  // namespace

Texture::~Texture() {
  // A handle from an earlier device is left alone: its id means nothing to the present device, or
  // could name another texture there.
  if (gpu_.id && gpu_.generation == RenderDevice::generation())
    if (RenderDevice* d = RenderDevice::current()) d->ReleaseTexture(gpu_);
}

// ---- Texture2D ----

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain) : format_(format), mipChain_(mipChain) {
  width_ = std::clamp(width, 1, kMaxSize);
  height_ = std::clamp(height, 1, kMaxSize);
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * static_cast<size_t>(BytesOf(format)), 0);
}

int Texture2D::bytesPerPixel() const { return BytesOf(format_); }

// A refused size changes nothing. Clearing encoded_ matters: otherwise the next pixel access would
// decode the old picture over the new contents.
bool Texture2D::Resize(int width, int height, TextureFormat format, bool mipChain) {
  if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) return false;
  width_ = width;
  height_ = height;
  format_ = format;
  mipChain_ = mipChain;
  encoded_.clear();
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(BytesOf(format)), 0);
  ++version_;
  return true;
}

// Const because it only fills in contents the texture already stands for, so the version stays as
// it is. encoded_ is emptied first, so a failed decode is not tried again; the picture becomes
// transparent black at its header size and pixel indices stay in range. Four bytes per pixel hold
// because Load sets RGBA32 together with encoded_.
void Texture2D::decodePending() const {
  const std::vector<uint8_t> bytes = std::exchange(encoded_, {});
  if (!DecodePng(bytes, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), pixels_)) {
    Log::Error("Texture could not be decoded: " + name_);
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
  }
}

// Coordinates outside the picture read the nearest edge pixel: x = -1 gives column 0. Formats
// without some channels fill them with 1, so Alpha8 reads as white with its alpha.
Color Texture2D::GetPixel(int x, int y) const {
  if (!encoded_.empty()) decodePending();
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const int bpp = bytesPerPixel();
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * static_cast<size_t>(bpp)];
  auto f = [](uint8_t b) { return static_cast<float>(b) / 255.0f; };
  switch (format_) {
    case TextureFormat::RGBA32: return {f(p[0]), f(p[1]), f(p[2]), f(p[3])};
    case TextureFormat::RGB24: return {f(p[0]), f(p[1]), f(p[2]), 1};
    case TextureFormat::Alpha8: return {1, 1, 1, f(p[0])};
  }
  return {};
}

// Unlike in GetPixel, a position outside is ignored, not clamped, and does not trigger a decode.
void Texture2D::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  if (!encoded_.empty()) decodePending();
  const int bpp = bytesPerPixel();
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * static_cast<size_t>(bpp)];
  switch (format_) {
    case TextureFormat::RGBA32: p[0] = ToByte(c.r); p[1] = ToByte(c.g); p[2] = ToByte(c.b); p[3] = ToByte(c.a); break;
    case TextureFormat::RGB24: p[0] = ToByte(c.r); p[1] = ToByte(c.g); p[2] = ToByte(c.b); break;
    case TextureFormat::Alpha8: p[0] = ToByte(c.a); break;
  }
}

void Texture2D::SetPixels(const std::vector<Color>& colors) {
  // Surplus colours are dropped, and too few leave the remaining pixels as they were. At width 4,
  // colour 6 lands at x = 2, y = 1.
  size_t n = std::min(colors.size(), static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (size_t i = 0; i < n; ++i)
    SetPixel(static_cast<int>(i % static_cast<size_t>(width_)), static_cast<int>(i / static_cast<size_t>(width_)), colors[i]);
}

std::vector<Color> Texture2D::GetPixels() const {
  std::vector<Color> out;
  out.reserve(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) out.push_back(GetPixel(x, y));
  return out;
}

bool Texture2D::ReadPixels(RectInt src, int destX, int destY) {
  RenderDevice* dev = RenderDevice::current();
  if (!dev) {
    Log::Warning("ReadPixels: no graphics device (headless without a GL context); pixels unchanged");
    return false;
  }
  if (format_ == TextureFormat::Alpha8) {
    Log::Error("ReadPixels: an Alpha8 texture cannot hold colour pixels");
    return false;
  }
  // Clip to this texture.
  int w = std::min(src.width, width_ - destX), h = std::min(src.height, height_ - destY);
  // The far edges are clipped but a negative destination is refused. In a texture 256 wide, destX
  // 200 and a source width of 100 give w = 56.
  if (destX < 0 || destY < 0 || w <= 0 || h <= 0) return false;
  std::vector<uint8_t> buf;
  const int bpp = bytesPerPixel();
  if (!encoded_.empty()) decodePending();  // the rest of the picture stays
  if (!dev->ReadPixels(RenderTexture::active(), {src.x, src.y, w, h}, bpp, buf)) return false;
  for (int row = 0; row < h; ++row)
    std::memcpy(&pixels_[(static_cast<size_t>(destY + row) * static_cast<size_t>(width_) + static_cast<size_t>(destX)) * static_cast<size_t>(bpp)],
                &buf[static_cast<size_t>(row) * static_cast<size_t>(w) * static_cast<size_t>(bpp)], static_cast<size_t>(w) * static_cast<size_t>(bpp));
  return true;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
  std::vector<uint8_t> out;
  const int bpp = format_ == TextureFormat::RGB24 ? 3 : 4;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, bpp * 8,
                                                  bpp == 3 ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    Log::Error(std::string("EncodeToPNG: ") + SDL_GetError());
    return out;
  }
  // Our rows start at the bottom; PNG rows at the top.
  for (int y = 0; y < height_; ++y) {
    auto* dst = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(height_ - 1 - y) * s->pitch;
    for (int x = 0; x < width_; ++x) {
      Color c = GetPixel(x, y);
      dst[x * bpp + 0] = ToByte(c.r);
      dst[x * bpp + 1] = ToByte(c.g);
      dst[x * bpp + 2] = ToByte(c.b);
      if (bpp == 4) dst[x * bpp + 3] = ToByte(c.a);
    }
  }
  // The stream keeps pointers to out and pos, so both must outlive the save call, which closes the
  // stream.
  size_t pos = 0;
  SDL_RWops* rw = SDL_AllocRW();
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &out;
  rw->hidden.unknown.data2 = &pos;
  rw->write = &VectorStream::Write;
  rw->read = &VectorStream::Read;
  rw->seek = &VectorStream::Seek;
  rw->size = &VectorStream::Size;
  rw->close = &VectorStream::Close;
  if (IMG_SavePNG_RW(s, rw, 1) != 0) {
    Log::Error(std::string("EncodeToPNG: ") + IMG_GetError());
    out.clear();
  }
  SDL_FreeSurface(s);
  return out;
}

bool Texture2D::LoadImage(const std::vector<uint8_t>& bytes) {
  // Check the header before handing the bytes to the decoder, so that a
  // hostile picture cannot ask for a huge allocation.
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> pixels;
  if (!PngSize(bytes, w, h) || !DecodePng(bytes, w, h, pixels)) return false;
  // Comes only after a successful decode, so a refused picture leaves the texture as it was. It
  // cannot fail, as PngSize holds both sides to 1..kMaxSize, and it drops a pending encoded_
  // picture.
  Resize(static_cast<int>(w), static_cast<int>(h), TextureFormat::RGBA32, mipChain_);
  pixels_ = std::move(pixels);
  ++version_;
  return true;
}

std::shared_ptr<Texture2D> Texture2D::Load(const std::string& path) {
  return Cache().Load(path, "Texture", [&](const std::vector<uint8_t>& bytes) -> std::shared_ptr<Texture2D> {
    // Sized from the header and kept encoded until the pixels are asked for;
    // a file that is not whole is refused here as a bad picture always was.
    uint32_t w = 0, h = 0;
    if (!PngSize(bytes, w, h) || !PngChunksWhole(bytes)) {
      if (w && h) Log::Warning("LoadImage: damaged PNG picture");
      Log::Error("Texture could not be read: " + path);
      return nullptr;
    }
    // Starts at 1x1 to avoid allocating the full pixel buffer, then takes the real size with no
    // pixels behind it. A non-empty encoded_ is what marks them as pending.
    auto t = std::make_shared<Texture2D>(1, 1);
    t->width_ = static_cast<int>(w);
    t->height_ = static_cast<int>(h);
    t->format_ = TextureFormat::RGBA32;
    t->pixels_.clear();
    t->encoded_ = bytes;
    t->setName(path);
    return t;
  });
}

void Texture2D::ClearCache() { Cache().Clear(); }

const std::shared_ptr<Texture2D>& Texture2D::whiteTexture() {
  static std::shared_ptr<Texture2D> w = [] {
    auto t = std::make_shared<Texture2D>(1, 1, TextureFormat::RGBA32, false);
    t->SetPixel(0, 0, Color::White());
    t->setName("white");
    return t;
  }();
  return w;
}

// ---- RenderTexture ----

namespace {
// Not owned. The destructor clears it if the active target dies, so it does not dangle.
RenderTexture* g_active = nullptr;
}

RenderTexture::RenderTexture(int width, int height, int depthBits) : depthBits_(depthBits) {
  width_ = std::clamp(width, 1, Texture2D::kMaxSize);
  height_ = std::clamp(height, 1, Texture2D::kMaxSize);
}

RenderTexture::~RenderTexture() {
  if (g_active == this) g_active = nullptr;
}

RenderTexture* RenderTexture::active() { return g_active; }
void RenderTexture::setActive(RenderTexture* rt) { g_active = rt; }

}  // namespace engine
