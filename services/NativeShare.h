#pragma once

// Sharing on the desktop: what a phone's share sheet would send is copied
// to the clipboard, a short message says so, and a picture is saved in the
// user's pictures folder (Pictures/Cragway) with a button to open it.
// Nothing leaves the computer unless the player pastes it somewhere.
// One instance, made on the first share on an object named "NativeShare"
// that is kept across scene loads.

#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "services/Toast.h"

namespace cragway {

class NativeShare final : public engine::Component {
  ENGINE_COMPONENT(NativeShare)

 public:
  static inline engine::Ref<NativeShare> instance;

  // The player's invitation link (GameManager::invite under the online
  // service's link base), copied as a share titled "friends.invite".
  static void Invite();
  // Copies the address when it is not empty, else the text; saves the
  // picture at `imagePath` when given. Each argument may be none.
  static void Share(const std::optional<std::string>& title, const std::optional<std::string>& subject,
                    const std::optional<std::string>& text, const std::optional<std::string>& imagePath,
                    const std::optional<std::string>& url);

  // The invitation address: the bare link base without a code, else the
  // base + "i/" + the code.
  static std::string InviteAddress(const std::string& linkBase, const std::optional<std::string>& code);
  // The folder pictures are saved in: `xdg-user-dir PICTURES` + "/Cragway"
  // ($HOME/Pictures/Cragway when that tool is missing).
  static std::string PicturesFolder();

  // The message shown last (tests and the screenshot look at it).
  Toast& toast();
  // Where the last picture was saved; empty when none was.
  const std::string& savedPicture() const { return savedPicture_; }

  void Awake() override;
  void OnDestroy() override;

 private:
  static NativeShare& Instance();
  void DoShare(const std::string& content, bool isAddress, const std::optional<std::string>& imagePath);
  std::string SavePicture(const std::string& imagePath);

  engine::Ref<Toast> toast_;
  std::string savedPicture_;
};

}  // namespace cragway
