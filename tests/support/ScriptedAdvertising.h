// An advertising service for tests: each placement is ready or not, has a
// video or not, and ends its next show as the test says (finished, skipped,
// failed) either at once or when the test calls Finish.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ads/AdvertisingService.h"

namespace cragway::test {

class ScriptedAdvertising final : public IAdvertisingService {
 public:
  struct Placement {
    bool ready = true;
    bool video = true;
    ShowResult result = ShowResult::Finished;
    bool finishAtOnce = true;  // false: the show stays open until Finish
  };

  bool supported = true;
  std::map<std::string, Placement> placements;
  // Placements shown, in order; and the initialisations asked for.
  std::vector<std::string> shown;
  std::vector<std::string> initialized;

  Placement& operator[](const std::string& name) { return placements[name]; }

  bool isSupported() const override { return supported; }
  void Initialize(const std::string& gameId, bool) override { initialized.push_back(gameId); }
  bool IsReady(const std::string& p) override { return Find(p).ready; }
  bool HasVideo(const std::string& p) override { return Find(p).video; }
  void ShowVideo(const std::string& p, std::function<void()> onStart,
                 std::function<void(ShowResult)> onFinish) override {
    shown.push_back(p);
    if (onStart) onStart();
    const Placement& how = Find(p);
    if (how.finishAtOnce) {
      if (onFinish) onFinish(how.result);
      return;
    }
    pending_ = std::move(onFinish);
  }

  // A show is open (started, not finished).
  bool open() const { return static_cast<bool>(pending_); }
  // Ends the open show with `result`.
  void Finish(ShowResult result) {
    auto done = std::move(pending_);
    pending_ = nullptr;
    if (done) done(result);
  }

 private:
  Placement Find(const std::string& p) const {
    auto it = placements.find(p);
    return it == placements.end() ? Placement{false, false, ShowResult::Failed, true} : it->second;
  }
  std::function<void(ShowResult)> pending_;
};

}  // namespace cragway::test
