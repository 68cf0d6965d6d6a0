// Web requests: built and sent on the main thread, carried out by libcurl on
// the one network thread, completed on the main thread at the start of a
// frame.
//
//   auto request = co_await WebRequest::Post(url, body, "application/json")->Send();
//   if (!request->isNetworkError() && request->responseCode() == 200) ...
//
// Pictures and ghosts are fetched as WebRequestKind::Download and their
// bytes (data()) handed to the decoder that wants them (a texture's
// LoadImage for pictures).
//
// A request is a shared object: the caller, a routine awaiting it and the
// web layer (while it is in flight) each hold it. Everything here is called
// on the main thread only. Nothing throws: every failure (bad address,
// refused address, time-out, oversize answer, TLS, network) ends as a done
// request with isNetworkError() and an error text.
//
// Every request has deadlines and a size cap (see WebRequestOptions);
// plain http is allowed only to loopback addresses; TLS peers and host names
// are always verified.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {

// What a request is for; picks its defaults.
enum class WebRequestKind {
  Api,       // service calls: 15 s deadline, 1 MiB answers, no redirects
  Download,  // files at addresses a service gave: 60 s, 256 KiB, up to 3 https redirects
};

// Per-request limits. Zero (or negative) values take the defaults, so no
// limit can be switched off by mistake; tests shorten them.
struct WebRequestOptions {
  WebRequestKind kind = WebRequestKind::Api;
  double timeoutSeconds = 0;          // whole transfer, connect included (15 / 60)
  double connectTimeoutSeconds = 0;   // TCP connect and TLS handshake (5)
  long lowSpeedBytesPerSecond = 0;    // slower than this ... (10)
  long lowSpeedSeconds = 0;           // ... for this long is a time-out (20)
  size_t maxBodyBytes = 0;            // decoded body bytes accepted (1 MiB / 256 KiB)
  // A PEM file of further trusted certificate authorities, used besides the
  // system's (self-hosted services, tests). Empty: system CAs only.
  std::string extraCaFile;
  // Response headers to keep, by case-insensitive name; all others are dropped.
  std::vector<std::string> keepHeaders;

  static constexpr double kApiTimeout = 15, kDownloadTimeout = 60, kConnectTimeout = 5;
  static constexpr long kLowSpeedBytesPerSecond = 10, kLowSpeedSeconds = 20;
  static constexpr size_t kApiMaxBody = 1 << 20, kDownloadMaxBody = 256 << 10;
  double effectiveTimeout() const;
  double effectiveConnectTimeout() const { return connectTimeoutSeconds > 0 ? connectTimeoutSeconds : kConnectTimeout; }
  long effectiveLowSpeedBytesPerSecond() const {
    return lowSpeedBytesPerSecond > 0 ? lowSpeedBytesPerSecond : kLowSpeedBytesPerSecond;
  }
  long effectiveLowSpeedSeconds() const { return lowSpeedSeconds > 0 ? lowSpeedSeconds : kLowSpeedSeconds; }
  size_t effectiveMaxBody() const;
};

// Why a request failed; None when it got an answer (of any status).
enum class WebError {
  None,
  Aborted,    // Abort(), a world reset, or shutdown
  Refused,    // the layer would not send it: bad address, plain http off loopback, bad header
  Resolve,    // the host name did not resolve
  Connect,    // no connection
  Tls,        // certificate or handshake failure
  Timeout,    // a deadline or the low-speed limit ran out
  TooLarge,   // the body grew past the size cap
  Redirect,   // too many redirects, or a redirect to a refused scheme
  Transfer,   // anything else that broke the transfer
};
const char* WebErrorName(WebError e);

class WebRequest final : public AsyncOperation, public std::enable_shared_from_this<WebRequest> {
 public:
  using Header = std::pair<std::string, std::string>;
  using Callback = std::function<void(WebRequest&)>;

  // Any method (upper-case, as sent) to a full address.
  static std::shared_ptr<WebRequest> Create(std::string method, std::string url, WebRequestOptions options = {});
  static std::shared_ptr<WebRequest> Get(std::string url, WebRequestOptions options = {});
  // A POST whose body is `body` (any bytes) with the given content type.
  static std::shared_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType,
                                          WebRequestOptions options = {});

  // ---- before Send ----
  // Adds a request header. A name that is not an HTTP token or a value with
  // control characters makes the request fail as Refused when sent.
  void SetRequestHeader(std::string name, std::string value);
  void SetBody(std::string bytes, std::string contentType);
  // Called once on the main thread when the request completes (also on
  // failure and Abort; not when a world reset drops it). Exceptions it
  // throws are logged.
  void SetOnComplete(Callback callback) { onComplete_ = std::move(callback); }
  WebRequestOptions& options() { return options_; }

  // Queues the request and returns at once (the shared request itself, so it
  // can be awaited). Sending twice does nothing.
  std::shared_ptr<WebRequest> Send();
  // Stops a request in flight; it completes as Aborted at the next frame.
  void Abort();

  // ---- results, valid once done ----
  bool isDone() const override { return done_; }
  bool isSent() const { return sent_; }
  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }
  // HTTP status of the last answer; 0 when none came.
  long responseCode() const { return status_; }
  bool isNetworkError() const { return errorKind_ != WebError::None; }
  WebError errorKind() const { return errorKind_; }
  // curl's or the layer's text for the failure; empty on success.
  const std::string& error() const { return error_; }
  // The body (empty after a network error: a cut-off body is never handed on).
  const std::string& text() const { return body_; }
  std::span<const uint8_t> data() const {
    return {reinterpret_cast<const uint8_t*>(body_.data()), body_.size()};
  }
  std::string takeText() { return std::move(body_); }
  // A kept response header (see WebRequestOptions::keepHeaders); empty when absent.
  std::string_view GetResponseHeader(std::string_view name) const;
  // From Send to completion, in seconds.
  double elapsedSeconds() const { return elapsed_; }

  // What the network thread found (used by the layer itself).
  struct Result {
    long status = 0;
    std::string body;
    std::vector<Header> headers;
    WebError error = WebError::None;
    std::string errorText;
    double elapsed = 0;
  };

 private:
  struct Token {
    explicit Token() = default;
  };

 public:
  // Only through Create/Get/Post: a request always lives in a shared object.
  WebRequest(Token, std::string method, std::string url, WebRequestOptions options);

 private:
  std::string method_, url_;
  WebRequestOptions options_;
  std::vector<Header> headers_;
  std::string body_, contentType_;
  bool hasBody_ = false;
  Callback onComplete_;
  uint64_t id_ = 0;
  bool sent_ = false, done_ = false;
  long status_ = 0;
  WebError errorKind_ = WebError::None;
  std::string error_;
  std::vector<Header> responseHeaders_;
  double elapsed_ = 0;

  // Takes the result; a dropped request (world reset, shutdown) is neither
  // logged nor reported to its callback.
  void complete(Result result, bool dropped);
  friend class WebClient;
};

// Main-thread controls of the web layer.
class WebRequests {
 public:
  // Completions handled per frame: at most `maxCount`, and no more once
  // `seconds` have been spent (always at least one). Defaults: 32, 1 ms.
  static void SetDispatchBudget(int maxCount, double seconds);
  // Requests sent and not yet completed.
  static size_t inFlight();
  // Completions waiting for the next frame's dispatch.
  static size_t pendingCompletions();
  // Handles waiting completions now (the frame loop does this on its own).
  static void Dispatch();
  // Drops every request in flight (they read as Aborted, their callbacks are
  // not called) and discards their late answers. Runtime::Reset does this.
  static void CancelAll();
  // Stops the network thread for good (process end); later requests fail as Aborted.
  static void Shutdown();
};

}  // namespace engine
