// Servers that misbehave: each request must end by itself within its
// deadline, hand nothing usable to the routine waiting on it, and never hold
// up the frame loop. All rows run at once, each against its own local
// server, while headless frames are timed on the main thread.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/web/WebJson.h"
#include "tests/engine/web/WebTestSupport.h"

using namespace engine;
using cragway::test::HttpAnswer;
using cragway::test::TestConnection;
using cragway::test::TestRequest;
using cragway::test::TestServer;

namespace {

class HostileHost : public Component {
  ENGINE_COMPONENT(HostileHost)
};
ENGINE_REGISTER_COMPONENT(HostileHost)

// What a service client does with an answer: apply it only when the
// request succeeded with status 200, a body, and that body is a JSON object.
Routine SendAndApply(std::shared_ptr<WebRequest> r, int* applied) {
  co_await r->Send();
  if (r->isNetworkError() || r->responseCode() != 200 || r->text().empty()) co_return;
  if (web::ParseJsonObject(r->text())) ++*applied;
}

// 64 MiB of zeros, gzip-compressed to a few tens of kilobytes.
const std::string& GzipBomb() {
  static const std::string bomb = [] {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(1 << 20, '\0'), out;
    char buf[1 << 16];
    for (int i = 0; i < 64; ++i) {
      zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
      zs.avail_in = static_cast<uInt>(zeros.size());
      const int flush = i == 63 ? Z_FINISH : Z_NO_FLUSH;
      do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        deflate(&zs, flush);
        out.append(buf, sizeof buf - zs.avail_out);
      } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return out;
  }();
  return bomb;
}

std::atomic<int> g_plainPort{0};

// Every way of misbehaving, chosen by path. Streams stop when the client
// goes away, and are bounded anyway.
bool Hostile(TestConnection& c, const TestRequest& r) {
  const std::string& p = r.path;
  if (p == "/stall") {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n");
    c.idle(30);
  } else if (p == "/drip") {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{");
    for (int i = 0; i < 60 && c.idle(1.0) && c.write(" "); ++i) {
    }
  } else if (p == "/chunked") {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "4000\r\n" + std::string(0x4000, ' ') + "\r\n";
    for (int i = 0; i < 4096 && c.write(chunk); ++i) {
    }
  } else if (p == "/huge") {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000000000\r\n\r\n");
    const std::string block(1 << 20, ' ');
    for (int i = 0; i < 64 && c.write(block); ++i) {
    }
  } else if (p == "/loop") {
    return c.write(HttpAnswer(302, "", "Location: /loop\r\n"));
  } else if (p == "/to-http") {
    return c.write(HttpAnswer(302, "", "Location: http://127.0.0.1:" + std::to_string(g_plainPort) + "/ok\r\n"));
  } else if (p == "/gzip") {
    return c.write(HttpAnswer(200, GzipBomb(), "Content-Encoding: gzip\r\n"));
  } else if (p == "/text") {
    return c.write(HttpAnswer(200, "<html>Service unavailable</html>", "", "text/html"));
  } else if (p == "/array") {
    return c.write(HttpAnswer(200, R"([{"profile":{"nick":"x"}}])"));
  } else if (p == "/500") {
    return c.write(HttpAnswer(500, R"({"profile":{"nick":"x"}})"));
  } else if (p == "/reset") {
    c.reset();
  } else {
    return c.write(HttpAnswer(200, R"({"profile":{"nick":"x"}})"));
  }
  return false;
}

enum class Peer { Good, SelfSigned, WrongHost, Silent, Nobody };

struct Row {
  const char* name;
  Peer peer;
  std::string path;
  WebRequestOptions options;
  WebError error;     // how it must end
  long status;        // the status it must report (0: none came)
  double deadline;    // it must be over by then (seconds from Send)
  bool applied = false;  // the routine applied the answer (only a well-behaved one)
  bool trustTestCa = true;
};

WebRequestOptions With(std::function<void(WebRequestOptions&)> f) {
  WebRequestOptions o;
  f(o);
  return o;
}

class HostileServers : public cragway::test::WebTest {};

TEST_F(HostileServers, EveryRowEndsInTimeChangesNothingAndNeverStallsAFrame) {
  const auto download = [](WebRequestOptions& o) { o.kind = WebRequestKind::Download; };
  const std::vector<Row> rows = {
      {"well-behaved answer (control)", Peer::Good, "/ok", {}, WebError::None, 200, 15, true},
      {"stall after the headers", Peer::Good, "/stall", With([](auto& o) { o.timeoutSeconds = 2; }),
       WebError::Timeout, 200, 2},
      // curl judges the speed over a window of a few seconds that still holds
      // the headers' burst, so the limit fires a little after its 2 s.
      {"1 byte per second", Peer::Good, "/drip", With([](auto& o) { o.lowSpeedSeconds = 2; }), WebError::Timeout,
       200, 5},
      {"endless chunked body", Peer::Good, "/chunked", {}, WebError::TooLarge, 200, 15},
      {"huge Content-Length", Peer::Good, "/huge", {}, WebError::TooLarge, 200, 15},
      {"redirect loop", Peer::Good, "/loop", With(download), WebError::Redirect, 302, 60},
      {"redirect to http", Peer::Good, "/to-http", With(download), WebError::Redirect, 302, 60},
      {"bad certificate", Peer::SelfSigned, "/ok", {}, WebError::Tls, 0, 15},
      {"wrong host name", Peer::WrongHost, "/ok", {}, WebError::Tls, 0, 15},
      {"gzip bomb", Peer::Good, "/gzip", {}, WebError::TooLarge, 200, 15},
      {"non-JSON body", Peer::Good, "/text", {}, WebError::None, 200, 15},
      {"JSON array", Peer::Good, "/array", {}, WebError::None, 200, 15},
      {"status 500", Peer::Good, "/500", {}, WebError::None, 500, 15},
      {"reset connection", Peer::Good, "/reset", {}, WebError::Transfer, 0, 15},
      {"unresolvable host", Peer::Nobody, "", {}, WebError::Resolve, 0, 15},
      {"handshake never answered", Peer::Silent, "/ok", With([](auto& o) { o.connectTimeoutSeconds = 1; }),
       WebError::Timeout, 0, 1},
      {"trusted CA not given", Peer::Good, "/ok", {}, WebError::Tls, 0, 15, false, /*trustTestCa=*/false},
  };

  SSL_CTX* good = GoodContext();
  SSL_CTX* selfSigned = tls().ServerContext({"DNS:localhost", "IP:127.0.0.1"}, /*trusted=*/false);
  SSL_CTX* wrongHost = tls().ServerContext({"DNS:wrong.test"});
  TestServer plain(nullptr, Hostile);
  g_plainPort = plain.port();
  GzipBomb();  // made before the clock starts

  auto* host = GameObject::Create("Host")->AddComponent<HostileHost>();
  std::vector<std::unique_ptr<TestServer>> servers;
  std::vector<std::shared_ptr<WebRequest>> requests;
  std::vector<int> applied(rows.size(), 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SSL_CTX* ctx = row.peer == Peer::SelfSigned ? selfSigned : row.peer == Peer::WrongHost ? wrongHost : good;
    std::string url = "https://nothing.invalid/api/simple/start";
    if (row.peer != Peer::Nobody) {
      servers.push_back(std::make_unique<TestServer>(ctx, Hostile, row.peer != Peer::Silent));
      url = servers.back()->url(row.path);
    } else {
      servers.push_back(nullptr);
    }
    WebRequestOptions o = row.options;
    if (row.trustTestCa) o.extraCaFile = tls().caFile();
    auto r = WebRequest::Post(url, R"({"state":{}})", "application/json", o);
    if (o.kind == WebRequestKind::Download) r = WebRequest::Get(url, o);
    requests.push_back(r);
    host->StartCoroutine(SendAndApply(r, &applied[i]));
  }

  LogCapture log;
  auto loop = RunFrames(
      [&] { return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); }); }, 30);
  Frames(1);  // the routines resume in the frame after the last completion at the latest
  std::printf("[ hostile  ] longest frame %.3f ms over %d frames\n", loop.longestFrameMs, loop.frames);
  RecordProperty("longest_frame_ms", std::to_string(loop.longestFrameMs));
  ASSERT_TRUE(loop.finished);

  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const WebRequest& r = *requests[i];
    SCOPED_TRACE(row.name);
    std::printf("[ hostile  ] %-30s %-9s status %3ld after %5.2f s  %s\n", row.name, WebErrorName(r.errorKind()),
                r.responseCode(), r.elapsedSeconds(), r.error().c_str());
    EXPECT_EQ(r.errorKind(), row.error) << WebErrorName(r.errorKind()) << ": " << r.error();
    EXPECT_EQ(r.responseCode(), row.status);
    EXPECT_LE(r.elapsedSeconds(), row.deadline + 1.5);
    EXPECT_EQ(applied[i], row.applied ? 1 : 0);
    if (r.isNetworkError()) {
      EXPECT_TRUE(r.text().empty());  // nothing cut off is handed on
      EXPECT_TRUE(log.contains(LogLevel::Warning, "Web request failed: "));
    }
  }
  // The size cap counts decoded bytes: the bomb's few compressed kilobytes
  // were accepted as such, its expansion was not.
  EXPECT_LT(GzipBomb().size(), WebRequestOptions::kApiMaxBody);
  // A redirect loop is followed three times and no further; the redirect to
  // plain http is never taken.
  const auto loopRow = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.path == "/loop"; });
  EXPECT_EQ(servers[static_cast<size_t>(loopRow - rows.begin())]->requests(), 4);
  EXPECT_EQ(plain.connections(), 0);

  servers.clear();
  SSL_CTX_free(good);
  SSL_CTX_free(selfSigned);
  SSL_CTX_free(wrongHost);
}

}  // namespace
