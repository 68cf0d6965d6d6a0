// Shared pieces of the web tests: the test CA, request options that trust
// it, and a headless frame loop that runs until a condition holds while
// timing every frame on the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "engine/storage/Files.h"
#include "engine/web/WebRequest.h"
#include "tests/engine/web/TestServer.h"
#include "tests/engine/web/TestTls.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {

class WebTest : public WorldTest {
 protected:
  static void SetUpTestSuite() {
    engine::files::CreateDirectories(engine::Application::temporaryCachePath());
    tls_ = std::make_unique<TestTls>(engine::Application::temporaryCachePath());
  }
  static void TearDownTestSuite() { tls_.reset(); }

  static TestTls& tls() { return *tls_; }
  // A trusted server for localhost and 127.0.0.1.
  static SSL_CTX* GoodContext() { return tls_->ServerContext({"DNS:localhost", "IP:127.0.0.1"}); }

  static engine::WebRequestOptions Trusting(engine::WebRequestOptions o = {}) {
    o.extraCaFile = tls_->caFile();
    return o;
  }

  struct Loop {
    bool finished = false;     // the condition held before the bound
    double longestFrameMs = 0;
    int frames = 0;
  };
  // Runs headless frames (with a short sleep between them) until `done` or
  // `boundSeconds` of real time.
  static Loop RunFrames(const std::function<bool()>& done, double boundSeconds = 10) {
    using Clock = std::chrono::steady_clock;
    Loop loop;
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < boundSeconds) {
      const auto before = Clock::now();
      engine::Runtime::Get().Frame(1.0 / 60.0);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
      loop.longestFrameMs = std::max(loop.longestFrameMs, ms);
      ++loop.frames;
      if (done()) {
        loop.finished = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return loop;
  }
  static Loop RunUntilDone(const std::shared_ptr<engine::WebRequest>& r, double boundSeconds = 10) {
    return RunFrames([&] { return r->isDone(); }, boundSeconds);
  }

 private:
  static inline std::unique_ptr<TestTls> tls_;
};

}  // namespace cragway::test
