#pragma once

// The advertising service the game's placements are shown through. The game
// asks it whether a placement is ready, whether the placement has a video to
// show now, and shows that video with a start and a finish handler.

#include <functional>
#include <memory>
#include <string>

namespace cragway {

// How a shown advertisement ended.
enum class ShowResult { Finished, Skipped, Failed };

class IAdvertisingService {
 public:
  virtual ~IAdvertisingService() = default;
  // The service runs on this platform.
  virtual bool isSupported() const = 0;
  // Starts the service for the game `gameId`.
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  // An advertisement is ready for the placement.
  virtual bool IsReady(const std::string& placement) = 0;
  // The placement has a video content that can be shown now.
  virtual bool HasVideo(const std::string& placement) = 0;
  // Shows the placement's video. `onStart` runs when it starts, `onFinish`
  // once, with the result, when it ends; both on the main thread.
  virtual void ShowVideo(const std::string& placement, std::function<void()> onStart,
                         std::function<void(ShowResult)> onFinish) = 0;

  // No advertising service: unsupported, never ready, nothing to show.
  static std::shared_ptr<IAdvertisingService> BuiltIn();
};

}  // namespace cragway
