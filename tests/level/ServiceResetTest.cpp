// Runtime::Reset puts every service the game reaches back to its stand-in:
// whatever a run or a test set is gone with the world.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DefaultServices.h"
#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/SceneLoader.h"
#include "core/Utility.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "ghosts/FileDownload.h"
#include "level/RefuelOffers.h"
#include "services/AudioManager.h"
#include "services/NullAudioManagerImpl.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

// Installs a replacement in every slot of one table, resets the runtime once and checks that no
// replacement is left. The small fakes exist only to be recognised: some slots ask the registry
// whether a service of that type is set, others look for an answer that the fake gives and the
// default does not. All slots are filled before the single reset, so it has to clear them
// together.
struct Downloads final : IFileDownload {
  void DownloadFile(const std::string&, std::function<void(std::optional<std::string>)> done) override { done("x"); }
};
struct Offers final : IRideOffers {
  bool IsRewardedReady(const std::string&) override { return true; }
  void ShowRewarded(const std::string&, std::function<void(bool)> done) override { done(true); }
  void CustomEvent(const std::string&) override {}
};
struct Texts final : ITextSource {
  std::string GetText(const std::string&) override { return "fake"; }
};
// One field is enough here: the slot compares the whole record with a default RemoteConfiguration,
// and coinsPerGem = 1 makes the two unequal.
struct Configuration final : IRemoteConfigurationSource {
  RemoteConfiguration remoteConfiguration() const override {
    RemoteConfiguration c;
    c.coinsPerGem = 1;
    return c;
  }
};
struct Audio final : IAudioService {
  void UseTemplate(const engine::PrefabRef&) override {}
};

// A clock standing at 0 marks itself, because a running clock does not return the timestamp 0 that
// the slot looks for.
int64_t Epoch() { return 0; }

using ServiceResetTest = WorldTest;

TEST_F(ServiceResetTest, ResetRestoresEveryStandIn) {
  // set installs the replacement and isSet looks for its trace, so isSet must be true before the
  // reset and false after it.
  struct Slot {
    const char* name;
    std::function<void()> set;
    std::function<bool()> isSet;
  };
  using engine::Services;
  const std::vector<Slot> slots = {
      {"online client", [] { GameServices::SetOnline(std::make_shared<OfflineClient>()); },
       [] { return Services::IsSet<IOnlineClient>(); }},
      {"games service", [] { GameServices::SetGamesService(std::make_shared<NoGamesService>()); },
       [] { return Services::IsSet<IGamesService>(); }},
      {"device", [] { GameServices::SetDevice(std::make_shared<DesktopDeviceQueries>()); },
       [] { return Services::IsSet<IDeviceQueries>(); }},
      {"remote configuration", [] { GameServices::SetRemoteConfiguration(std::make_shared<Configuration>()); },
       [] { return GameServices::remoteConfiguration() != RemoteConfiguration{}; }},
      {"texts", [] { GameServices::SetTexts(std::make_shared<Texts>()); },
       [] { return GameServices::texts().GetText("key") == "fake"; }},
      {"audio at start-up", [] { Services::Set<IAudioService>(std::make_shared<Audio>()); },
       [] { return Services::IsSet<IAudioService>(); }},
      {"clock", [] { DateTimeExtenstions::SetClock(&Epoch); },
       [] { return DateTimeExtenstions::GetUnixTimestamp() == 0; }},
      {"ride offers", [] { RefuelOffers::Set(std::make_shared<Offers>()); },
       [] { return RefuelOffers::Get().IsRewardedReady("refuel"); }},
      {"file downloads", [] { FileDownloads::Set(std::make_shared<Downloads>()); },
       [] { return Services::IsSet<IFileDownload>(); }},
      {"audio manager template", [] { AudioManager::SetPrefab(engine::PrefabRef{AudioManager::kTemplate}); },
       [] { return dynamic_cast<NullAudioManagerImpl*>(&AudioManager::Instance()) == nullptr; }},
      {"scene load failures", [] {
         // The probe reads pendingFailure, so a failed level has to be reported as well; the
         // report is expected to stay pending even with a listener in place.
         SceneLoader::SetFailureListener([](const std::string&) {});
         SceneLoader::ReportFailedLevel("Hostile");
       },
       [] { return !SceneLoader::pendingFailure().empty(); }},
  };
  for (const Slot& s : slots) s.set();
  // Without this pass a setter that did nothing would go unnoticed, since its slot would also read
  // as not set after the reset.
  for (const Slot& s : slots) EXPECT_TRUE(s.isSet()) << s.name << " was not set";
  engine::Runtime::Reset();
  for (const Slot& s : slots) EXPECT_FALSE(s.isSet()) << s.name << " outlived the reset";
}

}  // namespace
}  // namespace cragway::test
