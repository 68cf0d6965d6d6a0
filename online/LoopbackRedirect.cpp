/*
 * Waits on a loopback port for the browser to come back from a sign-in and keeps the query
 * parameters it brings. The constructor opens the socket and starts a thread; Serve accepts one
 * connection at a time and hands it to Answer, which replies and, for the right path and state,
 * stores the parameters and sets done_. The owner polls result() from its own thread, so result_
 * is guarded by mutex_. The destructor wakes and joins the thread before it closes the
 * descriptors.
 */
#include "online/LoopbackRedirect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace cragway {
namespace {

constexpr size_t kMaxRequest = 8192;

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A percent sign without two hex digits after it is kept as it stands: "%41+b%2" gives "A b%2".
std::string Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') out.push_back(' ');
    else if (s[i] == '%' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// send may take only part of the text, hence the loop. MSG_NOSIGNAL keeps a browser that has
// already closed the connection from raising SIGPIPE, which would end the game.
void SendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string Reply(int status, const char* reason, const std::string& html) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
         "Content-Length: " + std::to_string(html.size()) + "\r\n\r\n" + html;
}

std::string Page(const std::string& title, const std::string& text) {
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>body{font-family:'DejaVu Sans',sans-serif;background:#f6b042;display:flex;"
         "align-items:center;justify-content:center;min-height:100vh;margin:0}main{background:#fffaf2;"
         "border-radius:18px;padding:32px 36px;max-width:340px}</style></head><body><main><h1 id=\"result\">" +
         title + "</h1><p>" + text + "</p></main></body></html>";
}

// Goes through all bytes even after a difference, so the time taken does not tell how much of the
// state matched; only unequal lengths return early.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

LoopbackRedirect::Params LoopbackRedirect::ParseQuery(const std::string& query) {
  Params out;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(start, end - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      // emplace keeps the first value of a repeated key, so "a=1&a=2" gives a = 1. A key without
      // "=" gets an empty value.
      out.emplace(Decode(pair.substr(0, eq)), eq == std::string::npos ? "" : Decode(pair.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

LoopbackRedirect::LoopbackRedirect(std::string path, std::string expectedState)
    : path_(std::move(path)), state_(std::move(expectedState)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  // pipe2 comes last in the chain, so after any failure only the listener needs closing. port_
  // then stays 0, which open() reports as not listening.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(listener_);
    listener_ = -1;
    return;
  }
  // Binding to port 0 let the system pick a free port, and getsockname read it back. The thread
  // starts last because Serve uses the descriptors set up above.
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackRedirect::~LoopbackRedirect() {
  // One byte in the pipe ends the poll in Serve, which has no timeout of its own. If a connection
  // is being answered, the join waits until Answer returns.
  if (wake_[1] >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

std::string LoopbackRedirect::redirectUri() const { return "http://127.0.0.1:" + std::to_string(port_) + path_; }

std::optional<LoopbackRedirect::Params> LoopbackRedirect::result() {
  std::lock_guard lock(mutex_);
  return result_;
}

void LoopbackRedirect::Serve() {
  while (!done_) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Answer(fd);
    ::close(fd);
  }
  // Answered: the port is given back at once, so nothing else can reach
  // this sign-in (or wait on it).
  ::close(listener_);
  listener_ = -1;
}

void LoopbackRedirect::Answer(int fd) {
  // One request line and its headers, within a size and a time bound: a
  // client that sends nothing does not hold the listener.
  std::string request;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The limit is tested before each read, so a request can grow to at most 8191 + 2048 = 10239
  // bytes. Reaching it just ends the reading, as only the first line is used.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequest) {
    // The time left is counted from one fixed deadline, so a client sending a byte now and then
    // cannot stretch the five seconds.
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) return;
    char buf[2048];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  const size_t lineEnd = request.find("\r\n");
  const std::string line = request.substr(0, lineEnd);
  // "GET /path?query HTTP/1.1"
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string::npos || line.substr(0, sp1) != "GET") {
    SendAll(fd, Reply(400, "Bad Request", Page("Bad request", "")));
    return;
  }
  const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const size_t q = target.find('?');
  if (target.substr(0, q) != path_) {
    SendAll(fd, Reply(404, "Not Found", Page("Not found", "")));
    return;
  }
  Params params = ParseQuery(q == std::string::npos ? "" : target.substr(q + 1));
  auto state = params.find("state");
  if (state == params.end() || !SameText(state->second, state_)) {
    SendAll(fd, Reply(400, "Bad Request", Page("Sign-in not recognised", "This sign-in was not started by the game.")));
    return;
  }
  const bool ok = params.count("code") && !params.count("error");
  SendAll(fd, Reply(200, "OK",
                    ok ? Page("Back to Cragway", "Cragway finishes signing you in. You can close this tab.")
                       : Page("Sign-in cancelled", "Nothing was changed. You can close this tab and return to Cragway.")));
  // Any query with the right state becomes the result, also one with an error or without a code;
  // telling them apart is left to the caller. done_ then ends the loop in Serve.
  std::lock_guard lock(mutex_);
  result_ = std::move(params);
  done_ = true;
}

}  // namespace cragway
