#pragma once

// The picture of the ride, beside UIScript on the interface object. Once
// the ride has stopped for good, the picture camera frames the driver, draws
// the moment into its target texture and the pixels are read back: shown in
// the result's picture frame with the level's name, distance and time, and
// saved as "Cragway.png" in the cache directory (written whole beside it,
// then renamed over the old picture). The share button hands that file to
// the device's share (NativeShare).

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Routine.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace cragway {

class RidePicture final : public engine::Component {
  ENGINE_COMPONENT(RidePicture)

  static constexpr const char* FileName = "Cragway.png";
  static constexpr const char* ShareSubject = "Get Cragway!";

  // ---- authored (objects of the interface scene) ----
  engine::Ref<engine::Camera> pictureCamera;  // disabled; has a target texture
  engine::Ref<engine::GameObject> pictureFrame;
  engine::Ref<engine::Image> pictureImage;
  engine::Ref<engine::Text> pictureTitleText, pictureDistanceText, pictureTimeText;
  engine::Ref<engine::GameObject> pictureShareImage, pictureShareiOSImage, pictureDownloadImage;
  engine::Ref<engine::Button> pictureShareButton;

  // Where the picture is saved: the temporary cache directory + "/Cragway.png".
  static std::string PicturePath();

  // Takes the picture of the ride with the driver `character` at the end of this frame.
  void TakePicture(engine::GameObject* character);
  // Saves the picture again and shares the file.
  void SharePicture();
  // The picture as read back; null until it is taken (or without a renderer).
  const std::shared_ptr<engine::Texture2D>& picture() const { return picture_; }

  // The box around every renderer of `character` and its children, and its
  // middle at depth 0; none when nothing of it is drawn.
  static bool Frame(const engine::GameObject& character, engine::Vec3& centre);
  // Where a camera at `camera` turned by `euler` (degrees) stands to look
  // at `centre`, keeping its depth.
  static engine::Vec3 Placement(engine::Vec3 centre, engine::Vec3 camera, engine::Vec3 euler);

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  engine::Routine PictureRoutine(engine::Ref<engine::GameObject> character);
  bool Save();

  std::shared_ptr<engine::Texture2D> picture_;
};

}  // namespace cragway
