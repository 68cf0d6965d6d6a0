// The web layer's machinery behind WebRequest: one libcurl multi handle
// owned by one network thread, an inbox the main thread fills (then wakes
// the thread), and a completion queue the main thread drains each frame.
//
// Only the network thread touches curl handles; only the main thread touches
// WebRequest objects. Jobs (plain data: address, headers, body, result)
// travel between the two, so no game state is ever reached or destroyed off
// the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/web/WebRequest.h"

namespace engine {

class WebClient {
 public:
  // The process's client, made (and its thread started) on first use.
  static WebClient& Get();
  // The client if one was made, else null (resets and frames never make one).
  static WebClient* IfCreated();

  // ---- main thread ----
  void submit(const std::shared_ptr<WebRequest>& request);
  void abort(uint64_t id);
  void dispatch();
  void cancelAll();
  void shutdown();
  void setBudget(int maxCount, double seconds);
  size_t inFlight() const { return pending_.size(); }
  size_t pendingCompletions();

  struct Job;
  struct Transfer;

 private:
  WebClient();
  void run();  // the network thread
  void start(std::unique_ptr<Job> job);
  void finish(Transfer* t, int curlCode);
  void fail(std::unique_ptr<Job> job, WebError error, std::string text);
  void abortTransfer(Transfer* t);
  void post(std::unique_ptr<Job> job);
  void failLocally(const std::shared_ptr<WebRequest>& request, WebError error, std::string text);

  using Clock = std::chrono::steady_clock;

  void* multi_ = nullptr;  // CURLM*, network thread only (plus curl_multi_wakeup)
  std::string defaultCaPath_, defaultCaFile_;
  std::thread thread_;
  bool stopped_ = false;  // main thread

  // main thread → network thread
  struct Inbox {
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<uint64_t> aborts;
    uint64_t cancelBefore = 0;  // abort every job of an older generation
    bool stop = false;
  };
  std::mutex inboxMutex_;
  Inbox inbox_;

  // network thread → main thread
  std::mutex doneMutex_;
  std::vector<std::unique_ptr<Job>> done_;
  std::atomic<bool> hasDone_{false};

  // main thread only
  std::unordered_map<uint64_t, std::shared_ptr<WebRequest>> pending_;
  std::deque<std::unique_ptr<Job>> ready_;
  std::vector<std::unique_ptr<Job>> swap_;
  uint64_t nextId_ = 0;
  uint64_t generation_ = 1;
  int budgetCount_ = 32;
  double budgetSeconds_ = 0.001;

  // network thread only
  std::unordered_map<uint64_t, Transfer*> active_;
};

}  // namespace engine
