/*
 * Carries a request from its builders to its result on the main thread. The setters fill the
 * object until Send marks it sent and passes it to the client; later the client hands a Result to
 * complete, which stores it, logs a failure and runs the callback. A small system ties this to the
 * frame loop, draining completions on each poll and cancelling on reset. Apart from Send and
 * SetDispatchBudget, the calls here use IfCreated, so they don't start the network thread.
 */
#include "engine/web/WebRequest.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/web/WebAddress.h"
#include "engine/web/WebClient.h"
#include "engine/web/Register.h"

namespace engine {
namespace {

// Sizes are compared first because std::equal reads as many characters from b as a has. The casts
// matter too: tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Hands finished requests to the main thread at the start of each frame
// (before Update, so routines waiting on them resume in the same frame) and
// drops everything in flight when the world is reset.
class WebSystem final : public System {
 public:
  int order() const override { return -90; }  // right after input
  void OnPoll() override {
    if (WebClient* c = WebClient::IfCreated()) c->dispatch();
  }
  void OnReset() override {
    if (WebClient* c = WebClient::IfCreated()) c->cancelAll();
  }
};

}  // namespace

void RegisterWebSystem() {
  Runtime::RegisterSystem([] { return std::make_unique<WebSystem>(); });
}

const char* WebErrorName(WebError e) {
  switch (e) {
    case WebError::None: return "none";
    case WebError::Aborted: return "aborted";
    case WebError::Refused: return "refused";
    case WebError::Resolve: return "resolve";
    case WebError::Connect: return "connect";
    case WebError::Tls: return "tls";
    case WebError::Timeout: return "timeout";
    case WebError::TooLarge: return "too large";
    case WebError::Redirect: return "redirect";
    case WebError::Transfer: return "transfer";
  }
  return "?";
}

double WebRequestOptions::effectiveTimeout() const {
  // A Download left at 0 gets 60 seconds and an Api request 15, while 2.5 is used as given for
  // either kind.
  if (timeoutSeconds > 0) return timeoutSeconds;
  return kind == WebRequestKind::Download ? kDownloadTimeout : kApiTimeout;
}

size_t WebRequestOptions::effectiveMaxBody() const {
  if (maxBodyBytes > 0) return maxBodyBytes;
  return kind == WebRequestKind::Download ? kDownloadMaxBody : kApiMaxBody;
}

WebRequest::WebRequest(Token, std::string method, std::string url, WebRequestOptions options)
    : method_(std::move(method)), url_(std::move(url)), options_(std::move(options)) {}

std::shared_ptr<WebRequest> WebRequest::Create(std::string method, std::string url, WebRequestOptions options) {
  // make_shared needs a public constructor; the private Token keeps outside code from calling it,
  // so shared_from_this in Send has an owner to find.
  return std::make_shared<WebRequest>(Token{}, std::move(method), std::move(url), std::move(options));
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url, WebRequestOptions options) {
  return Create("GET", std::move(url), std::move(options));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType,
                                             WebRequestOptions options) {
  auto r = Create("POST", std::move(url), std::move(options));
  r->SetBody(std::move(body), std::move(contentType));
  return r;
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  if (sent_) return;
  headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::SetBody(std::string bytes, std::string contentType) {
  if (sent_) return;
  body_ = std::move(bytes);
  contentType_ = std::move(contentType);
  hasBody_ = true;
}

std::shared_ptr<WebRequest> WebRequest::Send() {
  auto self = shared_from_this();
  if (sent_) return self;
  // From here on the setters and a second Send return early, so the request can't change once
  // submitted.
  sent_ = true;
  WebClient::Get().submit(self);
  return self;
}

void WebRequest::Abort() {
  // An unsent or finished request is left alone. Otherwise done_ stays false here until complete
  // runs.
  if (!sent_ || done_) return;
  if (WebClient* c = WebClient::IfCreated()) c->abort(id_);
}

std::string_view WebRequest::GetResponseHeader(std::string_view name) const {
  // The first match wins when a header repeats. The returned view points into responseHeaders_, so
  // it must not outlive the request.
  for (const auto& [n, v] : responseHeaders_)
    if (EqualsNoCase(n, name)) return v;
  return {};
}

void WebRequest::complete(Result result, bool dropped) {
  // The first result wins; a later one is ignored, so the callback can't run twice.
  if (done_) return;
  done_ = true;
  status_ = result.status;
  // body_ held the outgoing bytes until now; from here it is the answer.
  body_ = std::move(result.body);
  responseHeaders_ = std::move(result.headers);
  errorKind_ = result.error;
  error_ = std::move(result.errorText);
  elapsed_ = result.elapsed;
  if (errorKind_ != WebError::None) body_.clear();

  // Method, path, and status or error with the time: never the query,
  // headers or bodies, which carry identifiers.
  if (dropped) {
    // Letting go of the callback also frees its captures, which may include a pointer back to this
    // request.
    onComplete_ = nullptr;
    return;
  }
  // A 404 is logged as a failure here, yet errorKind_ stays None, so isNetworkError() is still
  // false.
  const bool failed = errorKind_ != WebError::None || status_ < 200 || status_ >= 300;
  if (failed) {
    std::string line = "Web request failed: " + web::ForLog(method_) + " " + web::PathForLog(url_) + ": ";
    line += errorKind_ != WebError::None ? web::ForLog(error_) : "status " + std::to_string(status_);
    // Seconds become rounded milliseconds: 0.0124 gives "(12 ms)".
    line += " (" + std::to_string(std::lround(elapsed_ * 1000.0)) + " ms)";
    if (errorKind_ == WebError::Aborted) Log::Info(line);
    else Log::Warning(line);
  }

  if (!onComplete_) return;
  // Moved to a local so that its captures die when this call ends, and so that the callback can
  // set a new one without destroying itself while running. The member is nulled because a
  // moved-from std::function has an unspecified state.
  Callback callback = std::move(onComplete_);
  onComplete_ = nullptr;
  try {
    callback(*this);
  } catch (const std::exception& e) {
    Log::Error(std::string("Web request callback failed: ") + e.what());
  } catch (...) {
    Log::Error("Web request callback failed");
  }
}

// ---- WebRequests ----

void WebRequests::SetDispatchBudget(int maxCount, double seconds) { WebClient::Get().setBudget(maxCount, seconds); }

size_t WebRequests::inFlight() {
  WebClient* c = WebClient::IfCreated();
  return c ? c->inFlight() : 0;
}

size_t WebRequests::pendingCompletions() {
  WebClient* c = WebClient::IfCreated();
  return c ? c->pendingCompletions() : 0;
}

void WebRequests::Dispatch() {
  if (WebClient* c = WebClient::IfCreated()) c->dispatch();
}

void WebRequests::CancelAll() {
  if (WebClient* c = WebClient::IfCreated()) c->cancelAll();
}

void WebRequests::Shutdown() {
  if (WebClient* c = WebClient::IfCreated()) c->shutdown();
}

}  // namespace engine
