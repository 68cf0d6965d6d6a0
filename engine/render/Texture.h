// Textures: pixel data kept on the CPU (Texture2D) and uploaded to the GPU
// when first drawn after a change, and render targets (RenderTexture).
//
// Textures are assets, shared by every material and sprite that uses them
// (std::shared_ptr). The GPU copy belongs to the render device; it is freed
// when the texture dies or the device goes away, whichever is first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class TextureFormat { RGBA32, RGB24, Alpha8 };
enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp };

struct RectInt {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const Rect&) const = default;
};

namespace detail {
// A GPU object owned by the device of `generation`; 0 ids mean "not uploaded".
struct GpuHandle {
  uint32_t id = 0, aux = 0, aux2 = 0;
  uint64_t generation = 0;
  uint64_t version = 0;  // content version that was uploaded
};
}  // namespace detail

class Texture {
 public:
  virtual ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  FilterMode filterMode = FilterMode::Bilinear;
  TextureWrapMode wrapMode = TextureWrapMode::Clamp;

  // ---- used by the render device ----
  detail::GpuHandle& gpu() const { return gpu_; }
  uint64_t version() const { return version_; }

 protected:
  Texture() = default;
  int width_ = 0, height_ = 0;
  std::string name_;
  uint64_t version_ = 1;
  mutable detail::GpuHandle gpu_;
};

class RenderTexture;

class Texture2D final : public Texture {
 public:
  // Largest side accepted from files and decoders (pictures from the network
  // pass through here).
  static constexpr int kMaxSize = 8192;

  // A texture of the given size, cleared to transparent black. Sizes are
  // clamped to 1..kMaxSize.
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true);

  // Loads assets/<path> (PNG), cached by path; null (logged) when missing or invalid.
  static std::shared_ptr<Texture2D> Load(const std::string& path);
  static void ClearCache();
  // A 1x1 white texture (the default for unset texture slots).
  static const std::shared_ptr<Texture2D>& whiteTexture();

  TextureFormat format() const { return format_; }
  bool mipmaps() const { return mipChain_; }
  int bytesPerPixel() const;
  const std::vector<uint8_t>& rawData() const {
    if (!encoded_.empty()) decodePending();
    return pixels_;
  }
  std::vector<uint8_t>& rawDataMutable() {  // call Apply after changing
    if (!encoded_.empty()) decodePending();
    return pixels_;
  }

  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);
  void SetPixels(const std::vector<Color>& colors);  // row by row from the bottom
  std::vector<Color> GetPixels() const;
  // Resizes (contents cleared); false when the size is out of range.
  bool Resize(int width, int height, TextureFormat format, bool mipChain);
  // Marks the CPU pixels as changed: the GPU copy is refreshed at the next draw.
  void Apply() { ++version_; }

  // Reads `source` from the active render target (RenderTexture::active, or
  // the window when none) into this texture at (destX, destY). Needs a GPU
  // device; without one it logs and leaves the pixels unchanged.
  bool ReadPixels(RectInt source, int destX, int destY);

  // PNG bytes of the texture (empty on failure).
  std::vector<uint8_t> EncodeToPNG() const;
  // Replaces size and contents with a decoded PNG (RGBA32). Returns false
  // (texture unchanged) on anything malformed or larger than kMaxSize.
  bool LoadImage(const std::vector<uint8_t>& bytes);

 private:
  // Decodes a picture that Load checked and kept encoded into pixels_.
  void decodePending() const;
  TextureFormat format_;
  bool mipChain_;
  mutable std::vector<uint8_t> pixels_;  // rows from the bottom
  // A loaded picture's PNG bytes until its pixels are first asked for: a
  // headless ride sizes its sprites from the header and never needs the
  // pixels, and decoding them was a large part of starting one.
  mutable std::vector<uint8_t> encoded_;
};

// A texture that cameras render into (colour + depth).
class RenderTexture final : public Texture {
 public:
  RenderTexture(int width, int height, int depthBits = 24);
  ~RenderTexture() override;
  int depth() const { return depthBits_; }

  // Where ReadPixels reads from and Camera::Render without a target draws
  // into; null means the window.
  static RenderTexture* active();
  static void setActive(RenderTexture* rt);

 private:
  int depthBits_;
};

}  // namespace engine
