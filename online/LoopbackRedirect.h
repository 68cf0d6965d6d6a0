#pragma once

// The redirect end of a browser sign-in (RFC 8252): a one-shot HTTP
// listener on 127.0.0.1 with an ephemeral port, on a thread of its own. It
// takes the first request to its path whose "state" is the expected one,
// answers the browser with a short page and stops; any other request is
// answered 404 (or 400) and changes nothing, so another program on the
// machine cannot end or steer the sign-in without the state.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace cragway {

class LoopbackRedirect {
 public:
  using Params = std::map<std::string, std::string>;

  // Listens at once; `open()` tells whether that worked.
  LoopbackRedirect(std::string path, std::string expectedState);
  ~LoopbackRedirect();
  LoopbackRedirect(const LoopbackRedirect&) = delete;
  LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

  bool open() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port><path>"
  std::string redirectUri() const;
  // The query parameters of the accepted redirect, once it came.
  std::optional<Params> result();

  // The parameters of "a=b&c=d" (percent and "+" decoded).
  static Params ParseQuery(const std::string& query);

 private:
  void Serve();
  void Answer(int fd);

  std::string path_, state_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // the destructor ends the thread through it
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::optional<Params> result_;
  std::atomic<bool> done_{false};
};

}  // namespace cragway
