/*
 * Renders a still of the ride's character at the end of a frame, shows it in the result's frame
 * and writes it as a PNG for sharing. TakePicture starts PictureRoutine, which aims the picture
 * camera with Frame and Placement, draws into its target texture, reads the pixels into picture_
 * and calls Save. SharePicture encodes picture_ and writes it again, and shares the file only if
 * that worked. Before a picture exists, Save returns false and a share request ends after the
 * click sound.
 */
#include "level/RidePicture.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/GameManager.h"
#include "core/GameSettings.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/storage/Files.h"
#include "level/LevelManager.h"
#include "level/PanelHelpers.h"
#include "level/UIScript.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "services/NativeShare.h"

using namespace engine;
using namespace cragway::panel;

namespace cragway {
namespace {

constexpr float kDegrees = static_cast<float>(M_PI) / 180.0f;

}  // namespace

void RidePicture::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("pictureCamera", pictureCamera);
  f.field("pictureFrame", pictureFrame);
  f.field("pictureImage", pictureImage);
  f.field("pictureTitleText", pictureTitleText);
  f.field("pictureDistanceText", pictureDistanceText);
  f.field("pictureTimeText", pictureTimeText);
  f.field("pictureShareImage", pictureShareImage);
  f.field("pictureShareiOSImage", pictureShareiOSImage);
  f.field("pictureDownloadImage", pictureDownloadImage);
  f.field("pictureShareButton", pictureShareButton);
}

void RidePicture::Awake() {
  ShowObject(pictureShareImage.get(), true);
  ShowObject(pictureShareiOSImage.get(), false);
  ShowObject(pictureDownloadImage.get(), false);
  ShowObject(pictureFrame.get(), false);
  if (Camera* c = pictureCamera.get()) c->setEnabled(false);
  Ref<RidePicture> self(this);
  if (Button* b = pictureShareButton.get())
    b->onClick.AddListener([self] {
      // The click goes through the interface when there is one, and straight to SharePicture
      // otherwise.
      RidePicture* p = self.get();
      if (!p || p->destroyPending()) return;
      if (UIScript* u = p->GetComponent<UIScript>()) u->SharePicture();
      else p->SharePicture();
    });
}

std::string RidePicture::PicturePath() { return files::Join(Application::temporaryCachePath(), FileName); }

bool RidePicture::Frame(const GameObject& character, Vec3& centre) {
  std::vector<Renderer*> renderers;
  character.GetComponentsInChildren(renderers);
  constexpr float kMax = std::numeric_limits<float>::max();
  // Starting from reversed extremes lets the first renderer's bounds replace them, whatever their
  // sign.
  Vec3 mn{kMax, kMax, 0}, mx{-kMax, -kMax, 0};
  for (const Renderer* r : renderers) {
    const Bounds b = r->bounds();
    mn.x = std::min(mn.x, b.min().x);
    mn.y = std::min(mn.y, b.min().y);
    mx.x = std::max(mx.x, b.max().x);
    mx.y = std::max(mx.y, b.max().y);
  }
  // Without renderers the extremes were never replaced, so this returns before they could reach
  // centre, which keeps the caller's value.
  if (renderers.empty()) return false;
  centre = {(mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f, 0};
  return true;
}

Vec3 RidePicture::Placement(Vec3 centre, Vec3 camera, Vec3 euler) {
  // The camera is shifted sideways and up by the depth gap times the sine of its turn. From depth
  // -10 to a centre at the origin, a pitch of 30 degrees gives a height of 10 * 0.5 = 5; with no
  // turn it stands straight in front.
  const float distance = centre.z - camera.z;
  return {centre.x - distance * std::sin(euler.y * kDegrees), centre.y + distance * std::sin(euler.x * kDegrees),
          camera.z};
}

// The routine resumes later, so it takes a Ref and checks it again before framing the character.
void RidePicture::TakePicture(GameObject* character) { StartCoroutine(PictureRoutine(Ref<GameObject>(character))); }

Routine RidePicture::PictureRoutine(Ref<GameObject> character) {
  co_await WaitForEndOfFrame{};
  if (!RenderDevice::current()) co_return;  // nothing is drawn in a headless run: no picture
  Camera* camera = pictureCamera.get();
  if (!camera || !camera->targetTexture) {
    Log::Warning("No picture of the ride: the interface has no picture camera with a target texture");
    co_return;
  }
  camera->setEnabled(true);
  // Taking over the main camera's clear flags gives the picture the same kind of background;
  // colour and clip planes are copied only for a solid colour.
  if (const Camera* main = Camera::main()) {
    camera->clearFlags = main->clearFlags;
    if (main->clearFlags == CameraClearFlags::SolidColor) {
      camera->backgroundColor = main->backgroundColor;
      camera->farClipPlane = main->farClipPlane;
      camera->nearClipPlane = main->nearClipPlane;
    }
  }
  const UIScript* ui = GetComponent<UIScript>();
  const RideState ride = ui ? ui->ride() : RideState{};
  if (const Level* level = GameManager::level()) SetText(pictureTitleText, LevelName::GetLevelName(*level));
  const std::string abbreviation = Localization::GetText("abbr.m");
  SetText(pictureDistanceText, std::to_string(ride.meters) + (abbreviation.empty() ? "m" : abbreviation));
  SetText(pictureTimeText, RideTimeFormat::ToFormattedRideTimeWithHundredths(ride.time));

  RenderTexture* target = camera->targetTexture.get();
  const int width = target->width(), height = target->height();
  // ReadPixels is told only a rectangle, not a source, so the target has to stay active until the
  // pixels have been read.
  RenderTexture::setActive(target);
  Vec3 centre;
  // When the character is gone or has no renderers, the camera draws from where it already stands.
  if (GameObject* c = character.get(); c && Frame(*c, centre)) {
    Transform& t = camera->transform();
    t.setPosition(Placement(centre, t.position(), t.eulerAngles()));
  }
  camera->Render();
  auto texture = std::make_shared<Texture2D>(width, height, TextureFormat::RGB24, false);
  // The outcome is kept and tested only after the active target is reset and the camera disabled,
  // so a failed read leaves neither behind.
  const bool read = texture->ReadPixels({0, 0, width, height}, 0, 0);
  RenderTexture::setActive(nullptr);
  camera->setEnabled(false);
  if (!read) {
    Log::Warning("No picture of the ride: its pixels could not be read back");
    co_return;
  }
  texture->Apply();
  // Save encodes picture_, so it must be set before the call below.
  picture_ = texture;
  if (Image* image = pictureImage.get()) {
    image->sprite = Sprite::Create(texture, engine::Rect{0, 0, static_cast<float>(width), static_cast<float>(height)},
                                   {0.5f, 0.5f});
  }
  ShowObject(pictureFrame.get(), true);
  // The result is not needed here: the picture is on show even if the file could not be written,
  // and SharePicture saves once more.
  Save();
}

bool RidePicture::Save() {
  if (!picture_) return false;
  const std::vector<uint8_t> png = picture_->EncodeToPNG();
  if (png.empty()) {
    Log::Error("The picture of the ride could not be encoded as PNG");
    return false;
  }
  bool saved = false;
  // The flag is set after WriteAtomic returns, so a write that throws leaves it false.
  Utility::IO([&] {
    files::WriteAtomic(PicturePath(), png);
    saved = true;
  });
  return saved;
}

void RidePicture::SharePicture() {
  AudioManager::PlayClick();
  if (!Save()) return;  // no picture, or it could not be written
  NativeShare::Share(std::nullopt, std::string(ShareSubject), std::nullopt, PicturePath(), std::nullopt);
}

ENGINE_REGISTER_COMPONENT(RidePicture)

}  // namespace cragway
