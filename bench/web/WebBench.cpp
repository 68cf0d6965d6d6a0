// Main-thread cost of web requests: building and queueing one, and handing
// its completion back (the request's callback, then dropping it). The
// network work runs on the web layer's own thread and is not counted; the
// clock is stopped while the answer travels. Requests go over plain HTTP to
// a small keep-alive responder on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "engine/web/WebRequest.h"

using namespace engine;

namespace {

using Clock = std::chrono::steady_clock;

// Answers every request on every connection with a small JSON object.
class Responder {
 public:
  Responder() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 128);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_ = std::thread([this] { acceptLoop(); });
  }
  ~Responder() {
    stop_ = true;
    accept_.join();
    ::close(fd_);
    std::lock_guard lock(m_);
    for (int c : conns_) ::shutdown(c, SHUT_RDWR);
    for (auto& t : workers_) t.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/simple/event"; }

 private:
  void acceptLoop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard lock(m_);
      conns_.push_back(c);
      workers_.emplace_back([this, c] { serve(c); });
    }
  }
  void serve(int c) {
    static const std::string body = R"({"ok":true,"profile":{"nick":"bench"}})";
    static const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string in;
    char buf[16384];
    while (!stop_) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      for (;;) {
        size_t head = in.find("\r\n\r\n");
        if (head == std::string::npos) break;
        size_t length = 0;
        if (size_t cl = in.find("Content-Length: "); cl != std::string::npos && cl < head)
          length = std::stoul(in.substr(cl + 16));
        if (in.size() < head + 4 + length) break;
        in.erase(0, head + 4 + length);
        if (::send(c, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return;
      }
    }
  }
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_;
  std::mutex m_;
  std::vector<int> conns_;
  std::vector<std::thread> workers_;
};

const std::string& Body() {
  static const std::string b = [] {
    std::string s = R"({"name":"level_end","uuid":"8d6f1c0e-5b7a-4c1e-9a43-2f7d9a1b3c5d","parameters":{)";
    for (int i = 0; i < 12; ++i) s += "\"p" + std::to_string(i) + "\":" + std::to_string(i * 37) + ",";
    s += R"("player":"0f8fad5b-d9cb-469f-a165-70867728950e","version":"0.1.0","platform":"Linux"}})";
    return s;
  }();
  return b;
}

void WaitForCompletions(size_t n) {
  const auto start = Clock::now();
  while (WebRequests::pendingCompletions() < n && Clock::now() - start < std::chrono::seconds(10))
    std::this_thread::yield();
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One request at a time: build + header + Send, then the completion's
// dispatch (callback included) and the request's release.
void BM_WebRequestMainThreadCost(benchmark::State& state) {
  Application::setHeadless(true);
  Runtime::Reset();
  Responder server;
  const std::string url = server.url();
  int completed = 0;
  double sendSeconds = 0, dispatchSeconds = 0, roundTrip = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto r = WebRequest::Post(url, Body(), "application/json");
    r->SetRequestHeader("CW-Profile-UUID", "0f8fad5b-d9cb-469f-a165-70867728950e");
    r->SetRequestHeader("CW-Version", "0.1.0");
    r->SetOnComplete([&completed](WebRequest& done) { completed += done.responseCode() == 200; });
    r->Send();
    auto t1 = Clock::now();
    WaitForCompletions(1);
    auto t2 = Clock::now();
    WebRequests::Dispatch();
    roundTrip += r->elapsedSeconds();
    r.reset();
    auto t3 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1) + Seconds(t2, t3));
    sendSeconds += Seconds(t0, t1);
    dispatchSeconds += Seconds(t2, t3);
  }
  if (completed != static_cast<int>(state.iterations())) state.SkipWithError("a request failed");
  const double n = static_cast<double>(state.iterations());
  state.counters["send_us"] = sendSeconds * 1e6 / n;
  state.counters["dispatch_us"] = dispatchSeconds * 1e6 / n;
  state.counters["round_trip_us"] = roundTrip * 1e6 / n;  // off the main thread; for scale
  Runtime::Reset();
}
// The clock counts only the main thread's few microseconds while every
// iteration also waits a round trip, so the count is fixed.
BENCHMARK(BM_WebRequestMainThreadCost)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);

// 64 requests in flight at once, their completions handed out together:
// the time reported is per batch, the counter per request.
void BM_WebRequestBatchOf64(benchmark::State& state) {
  Application::setHeadless(true);
  Runtime::Reset();
  WebRequests::SetDispatchBudget(64, 1.0);
  Responder server;
  const std::string url = server.url();
  constexpr int kBatch = 64;
  int completed = 0;
  double mainSeconds = 0;
  std::vector<std::shared_ptr<WebRequest>> batch;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      auto r = WebRequest::Post(url, Body(), "application/json");
      r->SetRequestHeader("CW-Profile-UUID", "0f8fad5b-d9cb-469f-a165-70867728950e");
      r->SetOnComplete([&completed](WebRequest& done) { completed += done.responseCode() == 200; });
      batch.push_back(r->Send());
    }
    auto t1 = Clock::now();
    WaitForCompletions(kBatch);
    auto t2 = Clock::now();
    WebRequests::Dispatch();
    batch.clear();
    auto t3 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1) + Seconds(t2, t3));
    mainSeconds += Seconds(t0, t1) + Seconds(t2, t3);
  }
  if (completed != kBatch * static_cast<int>(state.iterations())) state.SkipWithError("a request failed");
  state.counters["us_per_request"] = mainSeconds * 1e6 / (static_cast<double>(state.iterations()) * kBatch);
  WebRequests::SetDispatchBudget(32, 0.001);
  Runtime::Reset();
}
BENCHMARK(BM_WebRequestBatchOf64)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// The web layer's share of a frame with nothing to hand out.
void BM_IdleDispatch(benchmark::State& state) {
  for (auto _ : state) WebRequests::Dispatch();
}
BENCHMARK(BM_IdleDispatch);

}  // namespace
