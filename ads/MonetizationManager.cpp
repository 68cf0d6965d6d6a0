/*
 * Stands between the game's placements and whichever advertising service is in force. A show
 * request first asks the service for a video, then hands it two handlers: the start mutes the
 * audio, notes the time and counts the video as on show, and the finish undoes the mute and the
 * count. The start time feeds the pacing of the post-roll; the count and the finishing frame
 * decide who owns the keys.
 */
#include "ads/MonetizationManager.h"

#include "core/GameServices.h"
#include "engine/core/Time.h"
#include "engine/storage/PlayerPrefs.h"
#include "services/AudioManager.h"

namespace cragway {

namespace {

class NoAdvertising final : public IAdvertisingService {
 public:
  bool isSupported() const override { return false; }
  void Initialize(const std::string&, bool) override {}
  bool IsReady(const std::string&) override { return false; }
  bool HasVideo(const std::string&) override { return false; }
  void ShowVideo(const std::string&, std::function<void()>, std::function<void(ShowResult)> onFinish) override {
    // Fails at once, so a caller still gets its answer; onStart does not run.
    if (onFinish) onFinish(ShowResult::Failed);
  }
};

double Now() { return engine::Time::realtimeSinceStartup(); }

}  // namespace

std::shared_ptr<IAdvertisingService> IAdvertisingService::BuiltIn() { return std::make_shared<NoAdvertising>(); }

ENGINE_REGISTER_COMPONENT(MonetizationManagerImpl)

void MonetizationManagerImpl::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("gameId", gameId);
}

void MonetizationManagerImpl::Initialize() {
  IAdvertisingService& ads = MonetizationManager::service();
  // An unsupported service leaves the flag unset, so a later call can still start a supported one.
  if (initialized_ || !ads.isSupported()) return;
  initialized_ = true;
  ads.Initialize(engine::PlayerPrefs::GetString(kGameIdSetting, gameId), false);
}

bool MonetizationManagerImpl::Pace(const std::string& placement) const {
  if (placement != MonetizationManager::PlacementEndOfLevelPostRoll) return false;
  int32_t interval = GameServices::remoteConfiguration().postRollInterval;
  // A negative interval turns the post-roll off. With 30, a start at second 100 allows the next
  // from second 130.
  if (interval < 0) return false;
  // Both times as the float lastImpression holds: a double "now" against a
  // rounded-up impression would make an interval of 0 miss right after a start.
  return static_cast<float>(Now()) - lastImpression >= static_cast<float>(interval);
}

bool MonetizationManagerImpl::keysTaken() const {
  // An advertisement that ends in frame 41 stores 42, which matches only while the frame count is
  // still 41.
  return showing_ > 0 || finishFrame_ == engine::Time::frameCount() + 1;
}

bool MonetizationManagerImpl::IsReady(const std::string& placement) const {
  return MonetizationManager::service().IsReady(placement);
}

void MonetizationManagerImpl::Show(const std::string& placement, std::function<void(bool)> callback) {
  IAdvertisingService& ads = MonetizationManager::service();
  if (!ads.HasVideo(placement)) {
    if (callback) callback(false);
    return;
  }
  engine::Ref<MonetizationManagerImpl> self(this);
  ads.ShowVideo(
      placement,
      [self, placement] {
        GameServices::online().LogEvent("ad.show", 0, nlohmann::json{{"placement", placement}});
        AudioManager::setMute(true);
        if (MonetizationManagerImpl* m = self.get()) {
          m->lastImpression = static_cast<float>(Now());
          ++m->showing_;
        }
      },
      [self, callback = std::move(callback)](ShowResult result) {
        if (MonetizationManagerImpl* m = self.get()) {
          // A video can fail before it started; the check keeps the count from dropping below
          // zero.
          if (m->showing_ > 0) --m->showing_;
          m->finishFrame_ = engine::Time::frameCount() + 1;  // 0 stays "never"
        }
        // Unmuting and the callback do not depend on the component still being there.
        AudioManager::setMute(false);
        if (callback) callback(result == ShowResult::Finished);
      });
}

}  // namespace cragway
