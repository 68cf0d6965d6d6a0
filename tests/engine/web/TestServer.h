// A small HTTP/1.1 server on a raw loopback socket, over TLS or plain, whose
// answers a test writes byte by byte, so it can misbehave in every way a
// real server could (stall, drip, lie about lengths, reset, redirect).
//
// It listens on 127.0.0.1 with an ephemeral port, serves each connection on
// its own thread, and stops (closing every connection) when destroyed.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace cragway::test {

struct TestRequest {
  std::string method, target, path;  // path: target without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first header of that name (case-insensitive), or empty.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

class TestServer;

class TestConnection {
 public:
  // Writes everything; false once the peer is gone or the server stops.
  bool write(std::string_view bytes);
  // Waits, returning early (false) when the peer closes or the server stops.
  bool idle(double seconds);
  // Ends the connection with a TCP reset instead of an orderly close.
  void reset();
  bool stopping() const;

 private:
  friend class TestServer;
  TestConnection(int fd, SSL* ssl, TestServer& server) : fd_(fd), ssl_(ssl), server_(server) {}
  bool readRequest(TestRequest& out);
  int readSome(char* data, int size);  // >0 bytes, 0 closed, -1 failed, -2 nothing yet
  int fd_;
  SSL* ssl_;
  TestServer& server_;
  std::string buffer_;
  bool reset_ = false;
};

class TestServer {
 public:
  // Returns whether the connection stays open for another request.
  using Handler = std::function<bool(TestConnection&, const TestRequest&)>;

  // `tls` null: plain HTTP. The server takes a reference on `tls`.
  // `speaks` false: accepts connections and never says a word (a stalled
  // handshake).
  TestServer(SSL_CTX* tls, Handler handler, bool speaks = true);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  // "https://<host>:<port><path>" (or http for a plain server).
  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;
  int connections() const { return connections_.load(); }
  int requests() const { return requests_.load(); }
  // Connections whose peer went away while the handler waited on them.
  int peerCloses() const { return peerCloses_.load(); }

  void stop();

 private:
  void acceptLoop();
  void serve(int fd);

  SSL_CTX* tls_;
  Handler handler_;
  bool speaks_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0}, requests_{0}, peerCloses_{0};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<int> openFds_;

  friend class TestConnection;
};

// Status line, headers and body of a complete answer with a Content-Length.
std::string HttpAnswer(int status, std::string_view body, std::string_view extraHeaders = {},
                       std::string_view contentType = "application/json");

}  // namespace cragway::test
