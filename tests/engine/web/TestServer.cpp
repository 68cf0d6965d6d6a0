/*
 * Runs a small HTTP/1.1 server on the loopback interface, plain or over TLS, whose answers come
 * from a handler the test supplies. One thread accepts connections and gives each its own worker,
 * which parses requests and calls the handler until that returns false, asks for a reset, or
 * reading fails. Waits on sockets are cut into short slices, so the loops keep checking the stop
 * flag and stopping can join the threads. A mutex guards the list of open sockets and the workers,
 * which the accepting thread, the workers and the stopping thread share.
 */
#include "tests/engine/web/TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace cragway::test {
namespace {

using Clock = std::chrono::steady_clock;

// The casts matter: std::tolower is undefined for a negative char.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// SSL_write sends without MSG_NOSIGNAL, so a client that has gone away would raise SIGPIPE and end
// the whole test process. With the signal blocked in this thread the write just fails.
void BlockSigpipe() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

constexpr double kIoBound = 10.0;  // no single read or write of the server waits longer

}  // namespace

// The first match wins. A missing header and an empty one both give an empty string; hasHeader
// tells them apart.
std::string TestRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (EqualsNoCase(n, name)) return v;
  return {};
}

bool TestRequest::hasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

// Each line in `extraHeaders` must end with its own CRLF, since the blank line follows directly.
// Content-Length counts the body as passed in, so a compressed body is declared at its compressed
// size.
std::string HttpAnswer(int status, std::string_view body, std::string_view extraHeaders, std::string_view contentType) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  out += "Content-Type: " + std::string(contentType) + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += extraHeaders;
  out += "\r\n";
  out += body;
  return out;
}

// ---- connection ----

bool TestConnection::stopping() const { return server_.stop_.load(); }

// Gives TLS and plain sockets one result: a positive byte count, 0 when the peer closed in order,
// -2 when nothing came yet and the caller should try again, -1 on an error.
int TestConnection::readSome(char* data, int size) {
  if (ssl_) {
    int n = SSL_read(ssl_, data, size);
    if (n > 0) return n;
    int err = SSL_get_error(ssl_, n);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return -2;
    if (err == SSL_ERROR_ZERO_RETURN) return 0;
    if (err == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)) return -2;
    return -1;
  }
  ssize_t n = ::recv(fd_, data, static_cast<size_t>(size), 0);
  if (n > 0) return static_cast<int>(n);
  if (n == 0) return 0;
  return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -2 : -1;
}

// Bytes read past the end of this request stay in `buffer_` for the next call. One time limit
// covers head and body together.
bool TestConnection::readRequest(TestRequest& out) {
  const auto start = Clock::now();
  char chunk[4096];
  size_t headEnd;
  while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (stopping() || buffer_.size() > 64 * 1024 || Since(start) > kIoBound) return false;
    int n = readSome(chunk, sizeof chunk);
    if (n == -2) continue;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
  std::string head = buffer_.substr(0, headEnd);
  buffer_.erase(0, headEnd + 4);

  out = TestRequest{};
  size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  // The target lies between the first and the last space. "GET /a?b HTTP/1.1" has them at 3 and 8,
  // giving the target "/a?b" and the path "/a"; with a single space both are equal and the request
  // is refused.
  size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return false;
  out.method = requestLine.substr(0, sp1);
  out.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  out.path = out.target.substr(0, out.target.find('?'));
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    // The last header line has no CRLF of its own, because the head was cut just before the blank
    // line.
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    out.headers.emplace_back(line.substr(0, colon), value);
  }
  // Without a Content-Length the body is taken as empty.
  size_t length = out.hasHeader("Content-Length") ? std::stoul(out.header("Content-Length")) : 0;
  if (length > (4u << 20)) return false;
  while (buffer_.size() < length) {
    if (stopping() || Since(start) > kIoBound) return false;
    int n = readSome(chunk, sizeof chunk);
    if (n == -2) continue;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
  out.body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  return true;
}

// Returns true only once all bytes are handed over. After a retryable error `bytes` is unchanged,
// so SSL_write is repeated with the same arguments, as OpenSSL requires.
bool TestConnection::write(std::string_view bytes) {
  const auto start = Clock::now();
  while (!bytes.empty()) {
    if (stopping() || Since(start) > kIoBound) return false;
    if (ssl_) {
      int n = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      int err = SSL_get_error(ssl_, n);
      if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) continue;
      if (err == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return false;
    }
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    return false;
  }
  return true;
}

// True means the full time passed; false means the server is stopping or the client closed, so a
// handler can end its stream on it.
bool TestConnection::idle(double seconds) {
  const auto start = Clock::now();
  while (Since(start) < seconds) {
    if (stopping()) return false;
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 20) > 0) {
      // The client sends nothing after its request: anything now is its
      // close (a FIN, a reset or a TLS close notice).
      ++server_.peerCloses_;
      return false;
    }
  }
  return true;
}

// Only sets a mark: serve() closes the socket with a reset after the handler has returned.
void TestConnection::reset() { reset_ = true; }

// ---- server ----

TestServer::TestServer(SSL_CTX* tls, Handler handler, bool speaks)
    : tls_(tls), handler_(std::move(handler)), speaks_(speaks) {
  // Takes a reference of its own, so the caller may free its context while the server lives.
  if (tls_) SSL_CTX_up_ref(tls_);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
    throw std::runtime_error("test server cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, when the socket is listening and the port is known.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestServer::~TestServer() {
  stop();
  if (tls_) SSL_CTX_free(tls_);
}

std::string TestServer::url(std::string_view path, std::string_view host) const {
  return std::string(tls_ ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port_) +
         std::string(path);
}

// The accepting thread is joined first, so no socket or worker can be added afterwards. Shutting
// the sockets down wakes workers blocked on them, but closing stays with serve(). The joins happen
// outside the lock because each worker needs it to take its socket off the list. A second call
// returns at once.
void TestServer::stop() {
  if (stop_.exchange(true)) return;
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    workers = std::move(workers_);
  }
  for (auto& w : workers) w.join();
}

void TestServer::acceptLoop() {
  BlockSigpipe();
  while (!stop_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    std::lock_guard lock(mutex_);
    // Listed before its worker starts, so the worker finds the entry when it removes it.
    openFds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void TestServer::serve(int fd) {
  BlockSigpipe();
  // 100 ms: a blocked read or write returns with EAGAIN, and the loops get to check the stop flag
  // and their time limit.
  timeval tv{0, 100 * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  SSL* ssl = nullptr;
  bool ok = true;
  TestConnection conn(fd, nullptr, *this);
  if (!speaks_) {
    // Swallow the client's hello and never answer, until it gives up.
    const auto start = Clock::now();
    char sink[4096];
    while (!stop_.load() && Since(start) < kIoBound) {
      ssize_t n = ::recv(fd, sink, sizeof sink, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
    }
    ok = false;
  } else if (tls_) {
    ssl = SSL_new(tls_);
    SSL_set_fd(ssl, fd);
    const auto start = Clock::now();
    for (;;) {
      int r = SSL_accept(ssl);
      if (r == 1) break;
      int err = SSL_get_error(ssl, r);
      bool retry = err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE ||
                   (err == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK));
      if (!retry || stop_.load() || Since(start) > kIoBound) {
        ok = false;  // e.g. the client refused our certificate
        break;
      }
    }
    // The error queue belongs to the thread, and a stale entry would make a later SSL_get_error
    // misreport.
    ERR_clear_error();
    conn.ssl_ = ssl;
  }
  while (ok) {
    TestRequest request;
    if (!conn.readRequest(request)) break;
    ++requests_;
    bool keep = handler_(conn, request);
    if (!keep || conn.reset_) break;
  }
  {
    // Taken off the list before the close: afterwards the kernel may give the same number to a new
    // connection, and stop() would shut down the wrong one.
    std::lock_guard lock(mutex_);
    std::erase(openFds_, fd);
  }
  if (conn.reset_) {
    linger l{1, 0};  // close with a reset, not a FIN
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  } else if (ssl && ok) {
    // Sends our close notice without waiting for the client's. After a failed handshake it must
    // not be called, hence the check of `ok`.
    SSL_shutdown(ssl);
  }
  if (ssl) SSL_free(ssl);
  ERR_clear_error();
  ::close(fd);
}

}  // namespace cragway::test
