/*
 * Reads the window's pixels back into a texture, encodes them as PNG and writes the file, stopping
 * at the first step that fails with the reason in `error`.
 */
#include "engine/render/ScreenCapture.h"

#include "engine/render/Camera.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture.h"
#include "engine/storage/Files.h"

namespace engine {

bool ScreenCapture::SaveLastFrame(const std::string& path, std::string& error) {
  if (!RenderDevice::current()) {
    error = "no graphics context, so there is no frame to save";
    return false;
  }
  RenderTexture* previous = RenderTexture::active();
  // With no render texture active the read takes the window's frame. The previous target is put
  // back before the result is checked, so a failed read leaves it restored as well.
  RenderTexture::setActive(nullptr);
  Texture2D shot(Screen::width(), Screen::height(), TextureFormat::RGB24, false);
  bool read = shot.ReadPixels({0, 0, Screen::width(), Screen::height()}, 0, 0);
  RenderTexture::setActive(previous);
  if (!read) {
    error = "the frame could not be read back";
    return false;
  }
  std::vector<uint8_t> png = shot.EncodeToPNG();
  if (png.empty()) {
    error = "PNG encoding failed";
    return false;
  }
  try {
    files::WriteAtomic(path, png);
  } catch (const IOError& e) {
    error = e.what();  // names the file and the system's reason
    return false;
  }
  return true;
}

}  // namespace engine
