#pragma once

// Shared pieces of the online client's tests: a scripted HTTPS service on
// loopback (answers chosen per path, every request kept) and a fixture that
// makes a ServerManager talking to it.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "online/ServerManager.h"
#include "online/ServiceSettings.h"
#include "tests/engine/web/WebTestSupport.h"

namespace cragway::test {

using json = nlohmann::ordered_json;

class ScriptedService {
 public:
  explicit ScriptedService(SSL_CTX* tls)
      : server_(tls, [this](TestConnection& c, const TestRequest& r) { return Answer(c, r); }) {}

  // What "/api/simple" + `path` answers from now on (200 with an empty
  // object until set).
  void Script(const std::string& path, int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = {status, std::move(body)};
  }
  void Script(const std::string& path, const json& body) { Script(path, 200, body.dump()); }

  std::vector<TestRequest> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  size_t count(const std::string& path) {
    size_t n = 0;
    for (const auto& r : received())
      if (r.path == "/api/simple" + path) ++n;
    return n;
  }
  // The body of the last request to `path` (null when there was none).
  json lastBody(const std::string& path) {
    json body;
    for (const auto& r : received())
      if (r.path == "/api/simple" + path) body = json::parse(r.body, nullptr, false);
    return body;
  }
  TestRequest last(const std::string& path) {
    TestRequest out;
    for (const auto& r : received())
      if (r.path == "/api/simple" + path) out = r;
    return out;
  }
  std::string base() const { return server_.url("/api/simple"); }

 private:
  bool Answer(TestConnection& c, const TestRequest& r) {
    std::pair<int, std::string> answer{200, "{}"};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(r);
      const std::string prefix = "/api/simple";
      if (r.path.rfind(prefix, 0) == 0) {
        auto it = answers_.find(r.path.substr(prefix.size()));
        if (it != answers_.end()) answer = it->second;
      }
    }
    return c.write(HttpAnswer(answer.first, answer.second));
  }

  std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> answers_;
  std::vector<TestRequest> received_;
  TestServer server_;
};

class OnlineTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    ctx_ = GoodContext();
    service_ = std::make_unique<ScriptedService>(ctx_);
    UseService(ServiceSettings::Address(service_->base(), tls().caFile()));
  }
  void TearDown() override {
    engine::Runtime::Reset();
    ServiceSettings::Use(ServiceSettings::Offline());
    service_.reset();
    SSL_CTX_free(ctx_);
    WebTest::TearDown();
  }
  static void UseService(ServiceSettings s) { ServiceSettings::Use(std::move(s)); }

  // A new client (the one start-up would make).
  ServerManager* MakeClient() {
    engine::GameObject* o = engine::GameObject::Create("ServerManager");
    return o->AddComponent<ServerManager>();
  }
  // Runs frames until `done` (bounded); false when it never held.
  static bool Until(const std::function<bool()>& done, double seconds = 10) {
    return RunFrames(done, seconds).finished;
  }

  ScriptedService& service() { return *service_; }

 private:
  SSL_CTX* ctx_ = nullptr;
  std::unique_ptr<ScriptedService> service_;
};

}  // namespace cragway::test
