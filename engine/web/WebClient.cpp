/*
 * Runs web requests on one network thread and hands their results back on the main thread. submit
 * wraps a request in a Job and puts it in the inbox; run takes the inbox, drives the transfers
 * through one libcurl multi handle and posts finished jobs to a done list, which dispatch empties
 * within a budget. Two mutexes guard the inbox and the done list, while the pending and ready
 * lists belong to the main thread and the active transfers to the network thread. Each cancelAll
 * raises a generation number that separates dropped jobs from new ones.
 */
#include "engine/web/WebClient.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/web/WebAddress.h"

#ifndef CURL_WRITEFUNC_ERROR
// For older curl headers. OnBody returns it only for a chunk of at least one byte, so 0 is a short
// count, which curl also takes as a failed write.
#define CURL_WRITEFUNC_ERROR 0
#endif

namespace engine {

// Everything one request needs on the network thread, copied or moved out of the WebRequest so
// that thread never touches the request itself. A single unique_ptr passes from inbox to transfer
// to done list, so one thread at a time owns it.
struct WebClient::Job {
  uint64_t id = 0;
  uint64_t generation = 0;
  std::string method, url, contentType, body;
  bool hasBody = false;
  std::vector<WebRequest::Header> headers;
  WebRequestOptions options;
  Clock::time_point queued;
  WebRequest::Result result;
};

// One running request with its curl handles. Its address must stay fixed, since curl holds raw
// pointers to it for the callbacks and to errorBuffer.
struct WebClient::Transfer {
  std::unique_ptr<Job> job;
  CURL* easy = nullptr;
  CURLU* address = nullptr;
  curl_slist* headers = nullptr;
  size_t cap = 0;
  long headerStatus = 0;  // status line of the answer whose headers are arriving
  bool tooLarge = false;
  bool refusedAddress = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    // The easy handle goes first because it still refers to the parsed address and the header
    // list, neither of which curl copies.
    if (easy) curl_easy_cleanup(easy);
    if (address) curl_url_cleanup(address);
    if (headers) curl_slist_free_all(headers);
  }
};

namespace {

CURLM* M(void* multi) { return static_cast<CURLM*>(multi); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The body never grows past cap, which is why the unsigned subtraction below cannot wrap. With a
// cap of 1000 and 900 bytes held, a chunk of 100 still fits and one of 101 ends the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<WebClient::Transfer*>(user);
  const size_t n = size * count;
  std::string& body = t->job->result.body;
  // The cap applies to what arrives here, which is after content decoding,
  // so a compressed answer cannot grow past it either.
  if (n > t->cap - body.size()) {
    t->tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  body.append(data, n);
  return n;
}

// Curl calls this once per header line, status lines included. Returning anything but n makes curl
// abort the transfer, and tooLarge then tells finish why.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<WebClient::Transfer*>(user);
  const size_t n = size * count;
  std::string_view line = Trim(std::string_view(data, n));
  if (line.starts_with("HTTP/")) {
    // A new answer (after a redirect or an interim 1xx): forget the last one's headers.
    t->job->result.headers.clear();
    t->headerStatus = 0;
    // In "HTTP/1.1 200 OK" the space is at 8, so the digits are at 9 to 11 and the line needs at
    // least 12 characters. Text that is not a number leaves the status at 0.
    if (size_t sp = line.find(' '); sp != std::string_view::npos && line.size() >= sp + 4)
      std::from_chars(line.data() + sp + 1, line.data() + sp + 4, t->headerStatus);
    return n;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view name = Trim(line.substr(0, colon));
  std::string_view value = Trim(line.substr(colon + 1));
  // The length of a 1xx or 3xx answer is not judged, so a redirect with a large body is not
  // refused for it. OnBody still caps whatever is delivered.
  const bool final = t->headerStatus >= 200 && (t->headerStatus < 300 || t->headerStatus >= 400);
  if (final && EqualsNoCase(name, "Content-Length")) {
    uint64_t length = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    // A number too big for 64 bits counts as too large; text that is not a number is ignored,
    // leaving OnBody to enforce the cap.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && length > t->cap)) {
      t->tooLarge = true;  // refuse before a byte of the body is read
      return 0;
    }
  }
  // Only headers the caller asked for are stored, matched without regard to case but kept under
  // the name the server sent. A header that arrives twice is stored twice.
  for (const std::string& keep : t->job->options.keepHeaders)
    if (EqualsNoCase(name, keep)) {
      t->job->result.headers.emplace_back(std::string(name), std::string(value));
      break;
    }
  return n;
}

// Plain http goes to loopback only: checked here against the address each
// connection is really opened to, whatever the name resolved to.
curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* t = static_cast<WebClient::Transfer*>(user);
  if (purpose == CURLSOCKTYPE_IPCXN && !web::IsLoopbackAddress(&address->addr)) {
    // Curl reports the missing socket as a connection failure; the flag lets finish name the real
    // reason instead.
    t->refusedAddress = true;
    return CURL_SOCKET_BAD;
  }
  // This callback replaces curl's own socket creation, so it must set close-on-exec itself to keep
  // child processes from inheriting the connection.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

bool IsTlsError(CURLcode rc) {
  switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Rounds to the nearest millisecond and turns negative times into 0; 1.2346 seconds becomes 1235.
long Millis(double seconds) { return static_cast<long>(std::max(0.0, seconds) * 1000.0 + 0.5); }

void ShutdownAtExit() {
  // Asks IfCreated rather than Get, so a program that made no request does not create a client
  // while exiting.
  if (WebClient* c = WebClient::IfCreated()) c->shutdown();
}

WebClient* g_client = nullptr;

}  // namespace

// ---- construction ----

WebClient::WebClient() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  curl_multi_setopt(M(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  curl_multi_setopt(M(multi_), CURLMOPT_MAXCONNECTS, 16L);
  curl_multi_setopt(M(multi_), CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  // Where this libcurl finds the system's CAs; an extra CA file is added to them.
  if (CURL* probe = curl_easy_init()) {
    char* path = nullptr;
    // The text belongs to the probe handle, so it is copied before that handle is cleaned up.
    if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &path) == CURLE_OK && path) defaultCaPath_ = path;
    path = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path) defaultCaFile_ = path;
    curl_easy_cleanup(probe);
  }
  // Started once the multi handle and the CA defaults are set, because the thread reads both
  // without a lock.
  thread_ = std::thread([this] { run(); });
  // Registered after curl (and OpenSSL behind it) set up their own exit
  // handlers, so it runs before them: the thread is gone before they tear down.
  std::atexit(ShutdownAtExit);
}

// Creation is not synchronised, so the first call has to finish before another thread calls this.
WebClient& WebClient::Get() {
  if (!g_client) g_client = new WebClient();  // lives for the process; shutdown() stops its thread
  return *g_client;
}

WebClient* WebClient::IfCreated() { return g_client; }

// ---- main thread ----

void WebClient::failLocally(const std::shared_ptr<WebRequest>& request, WebError error, std::string text) {
  // Queues the failure as if it had come back from the network, so the caller hears of it from
  // dispatch and not from inside submit.
  auto job = std::make_unique<Job>();
  job->id = request->id_;
  job->result.error = error;
  job->result.errorText = std::move(text);
  pending_.emplace(job->id, request);
  ready_.push_back(std::move(job));
}

void WebClient::submit(const std::shared_ptr<WebRequest>& request) {
  WebRequest& r = *request;
  r.id_ = ++nextId_;
  if (stopped_) return failLocally(request, WebError::Aborted, "The web layer has shut down");
  auto job = std::make_unique<Job>();
  job->id = r.id_;
  job->generation = generation_;
  job->method = r.method_;
  job->url = r.url_;
  // Content type, body and headers are moved out, leaving the request without them; method and
  // address are copied and stay readable there.
  job->contentType = std::move(r.contentType_);
  job->body = std::move(r.body_);
  job->hasBody = r.hasBody_;
  job->headers = std::move(r.headers_);
  job->options = r.options_;
  job->queued = Clock::now();
  pending_.emplace(job->id, request);
  bool wake;
  {
    std::lock_guard lock(inboxMutex_);
    wake = inbox_.jobs.empty();  // otherwise a wake-up is already on its way
    inbox_.jobs.push_back(std::move(job));
  }
  // Woken after the lock is released, so the network thread does not wake only to wait for this
  // mutex.
  if (wake) curl_multi_wakeup(M(multi_));
}

// Only asks for the abort; the request completes later through dispatch. If its answer is already
// on the way back, the network thread no longer finds the id and that answer stands. Unknown or
// completed ids are ignored.
void WebClient::abort(uint64_t id) {
  if (stopped_ || !pending_.contains(id)) return;
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.aborts.push_back(id);
  }
  curl_multi_wakeup(M(multi_));
}

size_t WebClient::pendingCompletions() {
  std::lock_guard lock(doneMutex_);
  return ready_.size() + done_.size();
}

// At least one completion per dispatch is allowed whatever is passed, so the queue keeps moving. A
// time budget of 0 means one per call.
void WebClient::setBudget(int maxCount, double seconds) {
  budgetCount_ = std::max(1, maxCount);
  budgetSeconds_ = std::max(0.0, seconds);
}

void WebClient::dispatch() {
  // An idle frame costs this one atomic read and no lock. The acquire pairs with the release in
  // post, and a flag seen too late is picked up on the next call.
  if (hasDone_.load(std::memory_order_acquire)) {
    {
      std::lock_guard lock(doneMutex_);
      // Swapping keeps the lock short and lets the two lists reuse their storage.
      swap_.swap(done_);
      hasDone_.store(false, std::memory_order_relaxed);
    }
    for (auto& job : swap_) ready_.push_back(std::move(job));
    swap_.clear();
  }
  if (ready_.empty()) return;
  const auto start = Clock::now();
  int handled = 0;
  while (!ready_.empty()) {
    std::unique_ptr<Job> job = std::move(ready_.front());
    ready_.pop_front();
    auto it = pending_.find(job->id);
    if (it == pending_.end()) continue;  // dropped by a reset: its answer goes nowhere
    // The request leaves pending_ before complete runs, and both it and the job are held locally.
    // A callback may therefore submit, abort or cancel everything without pulling data from under
    // this loop.
    std::shared_ptr<WebRequest> request = std::move(it->second);
    pending_.erase(it);
    request->complete(std::move(job->result), /*dropped=*/false);
    job.reset();
    // The budget is checked after a completion, so one slow callback can overrun it but cannot
    // block progress. What remains stays in ready_, in order, for the next call.
    if (++handled >= budgetCount_) break;
    if (std::chrono::duration<double>(Clock::now() - start).count() >= budgetSeconds_) break;
  }
}

void WebClient::cancelAll() {
  // Jobs stamped with the old number are now out of date. Going from 3 to 4, jobs with 3 are
  // dropped, while a request submitted from a completion callback below is stamped 4 and goes
  // ahead.
  ++generation_;
  // Taken into a local first, because the callbacks at the end may add new requests to pending_.
  // Late answers for old ids find no entry there, as ids are not reused.
  auto dropped = std::move(pending_);
  pending_.clear();
  ready_.clear();
  {
    std::lock_guard lock(inboxMutex_);
    std::erase_if(inbox_.jobs, [this](const auto& j) { return j->generation < generation_; });
    inbox_.aborts.clear();
    // Jobs already running are out of reach from here; this tells the network thread to abort
    // those older than the new generation.
    inbox_.cancelBefore = generation_;
  }
  {
    std::lock_guard lock(doneMutex_);
    done_.clear();
    hasDone_.store(false, std::memory_order_relaxed);
  }
  if (!stopped_) curl_multi_wakeup(M(multi_));
  WebRequest::Result aborted;
  aborted.error = WebError::Aborted;
  aborted.errorText = "Dropped by a reset";
  for (auto& [id, request] : dropped) request->complete(aborted, /*dropped=*/true);
}

void WebClient::shutdown() {
  if (stopped_) return;
  cancelAll();
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.stop = true;
  }
  curl_multi_wakeup(M(multi_));
  // The multi handle may be freed only after the thread has left it. On its way out, run aborts
  // the remaining transfers, which takes their easy handles off the multi handle, as libcurl wants
  // before the cleanup.
  if (thread_.joinable()) thread_.join();
  curl_multi_cleanup(M(multi_));
  stopped_ = true;
}

// ---- network thread ----

void WebClient::post(std::unique_ptr<Job> job) {
  // Counted from submit, so waiting in the inbox is included.
  job->result.elapsed = std::chrono::duration<double>(Clock::now() - job->queued).count();
  std::lock_guard lock(doneMutex_);
  done_.push_back(std::move(job));
  // Set under the same mutex dispatch holds when it clears the flag, so a job added around that
  // moment cannot be left behind with the flag down.
  hasDone_.store(true, std::memory_order_release);
}

// Discards a partly received body so a failed request never delivers half an answer; status and
// stored headers stay.
void WebClient::fail(std::unique_ptr<Job> job, WebError error, std::string text) {
  job->result.error = error;
  job->result.errorText = std::move(text);
  job->result.body.clear();
  post(std::move(job));
}

void WebClient::run() {
  // A peer that closes while TLS writes to it raises SIGPIPE in the writing
  // thread; curl is told not to touch signals (NOSIGNAL), so this thread
  // blocks it and the write just fails.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  // Woken by the frame thread, this thread must not take that thread's CPU
  // there and then (the scheduler would run it at once on the waker's CPU,
  // costing the frame tens of microseconds per request). A batch thread
  // keeps its full share of time but never preempts on wake-up.
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);

  for (;;) {
    Inbox in;
    {
      std::lock_guard lock(inboxMutex_);
      in = std::move(inbox_);
      // Moving copies plain members such as stop and cancelBefore, so the shared inbox is reset by
      // hand or the same cancel would be seen again on each round.
      inbox_ = Inbox{};
    }
    if (in.stop) break;
    // Jobs start before aborts are handled, so an abort that arrives in the same batch as its job
    // finds it in active_.
    for (auto& job : in.jobs) start(std::move(job));
    if (in.cancelBefore) {
      std::vector<Transfer*> old;
      // Collected first, because abortTransfer erases from active_ and would break this iteration.
      for (auto& [id, t] : active_)
        if (t->job->generation < in.cancelBefore) old.push_back(t);
      for (Transfer* t : old) abortTransfer(t);
    }
    for (uint64_t id : in.aborts)
      if (auto it = active_.find(id); it != active_.end()) abortTransfer(it->second);

    int running = 0;
    curl_multi_perform(M(multi_), &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(M(multi_), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      // The result code is passed by value, since finish removes the handle and the message is not
      // valid after that.
      if (t) finish(t, msg->data.result);
    }
    // Sleeps until a socket is ready, a curl timer is due, a wake-up arrives or a second passes. A
    // wake-up sent while this thread was busy makes the next poll return at once, so work queued
    // after the inbox was taken does not wait.
    curl_multi_poll(M(multi_), nullptr, 0, 1000, nullptr);
  }

  std::vector<Transfer*> all;
  for (auto& [id, t] : active_) all.push_back(t);
  for (Transfer* t : all) abortTransfer(t);
}

// The handle leaves the multi handle before the Transfer is destroyed, and active_ is cleared
// while the job still holds its id.
void WebClient::abortTransfer(Transfer* t) {
  curl_multi_remove_handle(M(multi_), t->easy);
  active_.erase(t->job->id);
  std::unique_ptr<Transfer> owned(t);
  fail(std::move(owned->job), WebError::Aborted, "Aborted");
}

// Checks a job, sets up its curl handle and adds it to the multi handle. Each early return posts
// the job as failed, and the unique_ptr frees what the Transfer holds so far.
void WebClient::start(std::unique_ptr<Job> job) {
  auto t = std::make_unique<Transfer>();
  // Refers into the Job, which stays where it is when its unique_ptr is moved, so it remains valid
  // to the end.
  const WebRequestOptions& o = job->options;
  t->cap = o.effectiveMaxBody();

  // The address, parsed once and handed to curl as parsed, so the checks
  // below and the transfer see the same host.
  t->address = curl_url();
  if (!t->address || curl_url_set(t->address, CURLUPART_URL, job->url.c_str(), 0) != CURLUE_OK)
    return fail(std::move(job), WebError::Refused, "Malformed address");
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(t->address, CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(t->address, CURLUPART_HOST, &host, 0);
  // Curl allocates both parts, so they are copied and then released with curl_free; a missing part
  // becomes empty text.
  const std::string schemeText = scheme ? scheme : "";
  const std::string hostText = host ? host : "";
  curl_free(scheme);
  curl_free(host);
  if (web::IsReservedInvalidName(hostText))
    return fail(std::move(job), WebError::Resolve, "Could not resolve host: " + hostText);
  const bool plain = schemeText == "http";
  if (schemeText != "https" && !plain) return fail(std::move(job), WebError::Refused, "Only https addresses are allowed");
  if (plain && !web::IsLoopbackHost(hostText))
    return fail(std::move(job), WebError::Refused, "Plain http is allowed only to loopback addresses");

  // Method and headers: tokens and values without control characters only,
  // so nothing a caller passes can add a header or a request line.
  auto isToken = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c);
    });
  };
  auto isValue = [](std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  };
  if (!isToken(job->method) || job->method.size() > 16)
    return fail(std::move(job), WebError::Refused, "Invalid method");
  for (const auto& [name, value] : job->headers) {
    if (!isToken(name) || !isValue(value)) return fail(std::move(job), WebError::Refused, "Invalid request header");
    // Curl reads a name with a bare colon as an order to remove that header. An empty value is
    // therefore written with a semicolon: X-Flag becomes "X-Flag;", which sends the header with no
    // value.
    t->headers = curl_slist_append(t->headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
  }
  if (!isValue(job->contentType)) return fail(std::move(job), WebError::Refused, "Invalid content type");
  if (job->hasBody)
    t->headers = curl_slist_append(t->headers, ("Content-Type: " + job->contentType).c_str());
  t->headers = curl_slist_append(t->headers, "Expect:");  // no 100-continue round trip

  CURL* e = t->easy = curl_easy_init();
  if (!e) return fail(std::move(job), WebError::Transfer, "Out of memory");
  Transfer* raw = t.get();
  curl_easy_setopt(e, CURLOPT_PRIVATE, raw);
  curl_easy_setopt(e, CURLOPT_CURLU, t->address);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
  // Redirects may lead to https only, even when the first address was plain loopback; finish
  // reports any other target as a Redirect error.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Loopback is never sent through a proxy from the environment.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
  if (plain) {
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, raw);
  }

  // Deadlines: connect (TCP + TLS), the whole transfer, and a floor on speed.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Millis(o.effectiveConnectTimeout()));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Millis(o.effectiveTimeout()));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, o.effectiveLowSpeedBytesPerSecond());
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, o.effectiveLowSpeedSeconds());

  // TLS: peer and host name always verified; an extra CA file adds to the
  // system's authorities rather than replacing them.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!o.extraCaFile.empty()) {
    // With a CA directory, curl can use it together with the extra file. Otherwise both files are
    // joined in memory, with a newline so that the last line of one does not run into the first of
    // the other. The blob is copied because bundle ends with this block.
    if (!defaultCaPath_.empty()) {
      curl_easy_setopt(e, CURLOPT_CAINFO, o.extraCaFile.c_str());
      curl_easy_setopt(e, CURLOPT_CAPATH, defaultCaPath_.c_str());
    } else {
      std::string bundle = (defaultCaFile_.empty() ? std::string() : ReadFileText(defaultCaFile_)) + "\n" +
                           ReadFileText(o.extraCaFile);
      curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
      curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }
  }

  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // Waits to share a connection being set up to the same host, if it can multiplex, rather than
  // opening another.
  curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  // Only downloads follow redirects, up to three. For other kinds a 3xx answer is itself the
  // result.
  if (o.kind == WebRequestKind::Download) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 3L);
  } else {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  }

  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->cap));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, raw);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, raw);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  const std::string& method = job->method;
  // HEAD must be announced as having no body, or curl would wait for one. A GET with a body takes
  // the last branch, where the post fields carry the body and the custom request restores the
  // method name.
  if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && !job->hasBody) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    if (job->hasBody || method == "POST") {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job->body.size()));
      // Curl keeps this pointer without copying, so the body must stay unchanged until the
      // transfer is removed; the size is given explicitly so that zero bytes inside it are sent.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, job->body.data());
    }
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // The callbacks reach the job through the Transfer, so it has to be in place before the handle
  // can run.
  t->job = std::move(job);
  if (curl_multi_add_handle(M(multi_), e) != CURLM_OK) {
    std::unique_ptr<Job> j = std::move(t->job);
    return fail(std::move(j), WebError::Transfer, "Could not start the transfer");
  }
  active_.emplace(t->job->id, raw);
  // From here active_ refers to the Transfer by raw pointer, and finish or abortTransfer takes
  // ownership back.
  t.release();
}

void WebClient::finish(Transfer* t, int curlCode) {
  std::unique_ptr<Transfer> owned(t);
  const auto rc = static_cast<CURLcode>(curlCode);
  curl_multi_remove_handle(M(multi_), t->easy);
  active_.erase(t->job->id);
  std::unique_ptr<Job> job = std::move(t->job);
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  job->result.status = status;
  // Curl's success means an answer arrived, whatever its status; a 404 is posted here with no
  // error set.
  if (rc == CURLE_OK) return post(std::move(job));

  WebError kind = WebError::Transfer;
  std::string text = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(rc);
  // The flags are tested before curl's code, because a transfer stopped by a callback shows only a
  // general write or connect error.
  if (t->tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    kind = WebError::TooLarge;
    text = "Response body larger than " + std::to_string(t->cap) + " bytes";
  } else if (t->refusedAddress) {
    kind = WebError::Refused;
    text = "Plain http is allowed only to loopback addresses";
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    kind = WebError::Timeout;
  } else if (rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY) {
    kind = WebError::Resolve;
  } else if (rc == CURLE_COULDNT_CONNECT) {
    kind = WebError::Connect;
  } else if (IsTlsError(rc)) {
    kind = WebError::Tls;
  } else if (rc == CURLE_TOO_MANY_REDIRECTS || (rc == CURLE_UNSUPPORTED_PROTOCOL && status >= 300 && status < 400)) {
    // A 302 that points to a plain http address ends as an unsupported protocol with the status
    // still 302, which sets it apart from a bad scheme elsewhere.
    kind = WebError::Redirect;
  }
  fail(std::move(job), kind, std::move(text));
}

}  // namespace engine
