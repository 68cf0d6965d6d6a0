// Web requests against a real local HTTPS server: methods, headers, bodies,
// awaiting from routines, connection reuse, the address rules, logging,
// aborts, world resets and the per-frame completion budget.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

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

// An empty component; the tests need one only as the owner that StartCoroutine runs on.
class WebHost : public Component {
  ENGINE_COMPONENT(WebHost)
};
ENGINE_REGISTER_COMPONENT(WebHost)

struct Awaited {
  // Filled in once the routine resumes, so a null request means the await has not returned yet.
  std::shared_ptr<WebRequest> request;
  std::thread::id thread;
};

// The request is taken by value so that the suspended routine keeps it alive. `out` is a plain
// pointer and must outlive the routine.
Routine SendAndAwait(std::shared_ptr<WebRequest> r, Awaited* out) {
  auto done = co_await r->Send();
  out->thread = std::this_thread::get_id();
  out->request = done;
}

// Answers with what it received; a few paths misbehave on purpose.
bool Echo(TestConnection& c, const TestRequest& r) {
  // The handler's result decides whether the connection stays open, so passing on the result of
  // write keeps it open for as long as the peer is there.
  if (r.path == "/hop") return c.write(HttpAnswer(302, "", "Location: /ok\r\n"));
  if (r.path == "/error") return c.write(HttpAnswer(500, R"({"error":"no"})"));
  if (r.path == "/stall") {
    // Promises ten bytes and sends none, which leaves the client waiting for the body. The idle
    // ends early when the client leaves; otherwise its 30 seconds outlast the default 10-second
    // bound of RunFrames.
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    c.idle(30);
    return false;
  }
  // "empty" and "expect" report presence, not value, because header() returns an empty string both
  // for a missing header and for one sent empty. The body must be valid UTF-8, or dump() throws.
  nlohmann::json j = {{"method", r.method},
                      {"target", r.target},
                      {"contentType", r.header("Content-Type")},
                      {"test", r.header("X-Test")},
                      {"empty", r.hasHeader("X-Empty")},
                      {"expect", r.hasHeader("Expect")},
                      {"body", r.body}};
  return c.write(HttpAnswer(200, j.dump(), "X-Reply: kept\r\nX-Other: dropped\r\n"));
}

// Gives each test its own HTTPS server running Echo, so the request and connection counts start at
// zero.
class WebRequests_ : public cragway::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    ctx_ = GoodContext();
    server_ = std::make_unique<TestServer>(ctx_, Echo);
  }
  void TearDown() override {
    // The server goes first, which closes its connections before the world is torn down. It took
    // its own reference on the context, so the one from GoodContext is still released here.
    server_.reset();
    SSL_CTX_free(ctx_);
    WebTest::TearDown();
  }
  WebHost* host() {
    // Created on first use, so tests that await nothing add no object to the world.
    if (!host_) host_ = GameObject::Create("Host")->AddComponent<WebHost>();
    return host_;
  }
  SSL_CTX* ctx_ = nullptr;
  std::unique_ptr<TestServer> server_;
  WebHost* host_ = nullptr;
};

// Sends the five cases one after another, each finished before the next starts, which is what lets
// a single connection serve them all.
TEST_F(WebRequests_, MethodsHeadersAndBodiesRoundTripOverOneConnection) {
  struct Case {
    const char* method;
    bool hasBody;
    std::string body;
    const char* contentType;
  };
  // The binary body passes its length explicitly because it contains a zero byte, where a plain C
  // string would end after two bytes.
  const Case cases[] = {
      {"GET", false, "", nullptr},
      {"POST", true, R"({"jams":3})", "application/json"},
      {"POST", true, std::string("\x01\x02\x00\x03", 4), "application/binary"},
      {"PUT", true, "put-body", "text/plain"},
      {"DELETE", false, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    WebRequestOptions o = Trusting();
    // Written in lower case while the server sends "X-Reply", so this also covers matching without
    // regard to case.
    o.keepHeaders = {"x-reply"};
    auto r = WebRequest::Create(c.method, server_->url("/ok?q=1"), o);
    r->SetRequestHeader("X-Test", "value 1");
    r->SetRequestHeader("X-Empty", "");
    if (c.hasBody) r->SetBody(c.body, c.contentType);
    Awaited got;
    host()->StartCoroutine(SendAndAwait(r, &got));
    ASSERT_TRUE(RunUntilDone(r).finished);
    Frames(1);  // the awaiting routine resumes in the frame that handled the completion
    ASSERT_EQ(got.request, r);
    EXPECT_EQ(got.thread, std::this_thread::get_id());
    ASSERT_FALSE(r->isNetworkError()) << r->error();
    EXPECT_EQ(r->responseCode(), 200);
    auto echo = web::ParseJsonObject(r->text());
    ASSERT_TRUE(echo);
    EXPECT_EQ((*echo)["method"], c.method);
    EXPECT_EQ((*echo)["target"], "/ok?q=1");
    EXPECT_EQ((*echo)["test"], "value 1");
    EXPECT_EQ((*echo)["empty"], true);
    EXPECT_EQ((*echo)["expect"], false);
    EXPECT_EQ((*echo)["body"].get<std::string>(), c.body);
    // A case without a body must send no Content-Type at all; Echo then reports an empty string.
    EXPECT_EQ((*echo)["contentType"], c.contentType ? c.contentType : "");
    EXPECT_EQ(r->GetResponseHeader("X-Reply"), "kept");
    EXPECT_EQ(r->GetResponseHeader("X-Other"), "");  // not asked for
    EXPECT_GT(r->elapsedSeconds(), 0);
  }
  EXPECT_EQ(server_->connections(), 1);  // the connection was kept and reused
  EXPECT_EQ(server_->requests(), 5);
}

// A 302 is an ordinary answer for a service call, not a network error. The request counts prove
// who followed: the first call adds one, and the download adds two (/hop, then /ok), making three.
TEST_F(WebRequests_, ServiceCallsDoNotFollowRedirectsDownloadsDo) {
  auto api = WebRequest::Get(server_->url("/hop"), Trusting())->Send();
  ASSERT_TRUE(RunUntilDone(api).finished);
  EXPECT_FALSE(api->isNetworkError());
  EXPECT_EQ(api->responseCode(), 302);
  EXPECT_EQ(server_->requests(), 1);

  WebRequestOptions o = Trusting();
  o.kind = WebRequestKind::Download;
  auto download = WebRequest::Get(server_->url("/hop"), o)->Send();
  ASSERT_TRUE(RunUntilDone(download).finished);
  ASSERT_FALSE(download->isNetworkError()) << download->error();
  EXPECT_EQ(download->responseCode(), 200);
  EXPECT_EQ(server_->requests(), 3);
}

// No extra CA is needed here, as the server is plain. The table separates addresses refused by
// rule from those that are tried and then fail to connect or resolve.
TEST_F(WebRequests_, PlainHttpReachesLoopbackOnlyAndBadRequestsAreRefusedUnsent) {
  TestServer plain(nullptr, Echo);
  struct Case {
    std::string url;
    WebError expected;
  };
  const Case cases[] = {
      {plain.url("/ok"), WebError::None},
      {plain.url("/ok", "localhost"), WebError::None},
      {"HTTP://127.0.0.1:" + std::to_string(plain.port()) + "/ok", WebError::None},
      {plain.url("/ok", "127.0.0.2"), WebError::Connect},  // loopback, nobody listens there
      {plain.url("/ok", "0.0.0.0"), WebError::Refused},     // would reach this machine, but is not loopback
      {"ftp://127.0.0.1/file", WebError::Refused},
      {"file:///etc/passwd", WebError::Refused},
      {"not an address", WebError::Refused},
      {"https://nothing.invalid/api", WebError::Resolve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = WebRequest::Get(c.url)->Send();
    ASSERT_TRUE(RunUntilDone(r).finished);
    EXPECT_EQ(r->errorKind(), c.expected) << r->error();
    // Refused requests count as network errors too, and they complete through the frame loop like
    // the others.
    EXPECT_EQ(r->isNetworkError(), c.expected != WebError::None);
    if (c.expected == WebError::None) {
      EXPECT_EQ(r->responseCode(), 200);
    }
  }
  EXPECT_EQ(plain.requests(), 3);

  // Values that would add a header or a request line are never sent.
  auto injected = WebRequest::Get(server_->url("/ok"), Trusting());
  injected->SetRequestHeader("X-Test", "a\r\nX-Evil: 1");
  auto badName = WebRequest::Get(server_->url("/ok"), Trusting());
  badName->SetRequestHeader("X Test", "a");
  auto badMethod = WebRequest::Create("GET /x HTTP/1.1\r\n", server_->url("/ok"), Trusting());
  // One line break in a header value, one space in a header name, one whole request line as the
  // method. The count of zero after the loop shows that they were stopped before reaching the
  // server.
  for (auto& r : {injected, badName, badMethod}) {
    r->Send();
    ASSERT_TRUE(RunUntilDone(r).finished);
    EXPECT_EQ(r->errorKind(), WebError::Refused);
  }
  EXPECT_EQ(server_->requests(), 0);
}

// Puts a marked secret in the query, the body and a header value, then searches the log for the
// mark. A 500 is logged as a warning although it is not a network error.
TEST_F(WebRequests_, FailureLogShowsMethodPathOutcomeAndTimeOnly) {
  LogCapture log;
  auto r = WebRequest::Post(server_->url("/error?token=SECRET-TOKEN"), R"({"device":"SECRET-BODY"})",
                            "application/json", Trusting());
  r->SetRequestHeader("CW-Device-UUID", "SECRET-DEVICE");
  r->Send();
  ASSERT_TRUE(RunUntilDone(r).finished);
  EXPECT_FALSE(r->isNetworkError());
  EXPECT_EQ(r->responseCode(), 500);
  auto unreachable = WebRequest::Get("https://nothing.invalid/x?token=SECRET-TOKEN")->Send();
  ASSERT_TRUE(RunUntilDone(unreachable).finished);

  // One warning for each of the two failures, so neither is logged twice.
  ASSERT_EQ(log.count(LogLevel::Warning), 2u);
  EXPECT_TRUE(log.contains("POST /error: status 500 ("));
  EXPECT_TRUE(log.contains("GET /x: Could not resolve host: nothing.invalid ("));
  // Covers all captured entries, not just the two warnings, so an entry of another level would
  // also need its time and no secret.
  for (const auto& e : log.entries()) {
    EXPECT_EQ(e.text.find("SECRET"), std::string::npos) << e.text;
    EXPECT_NE(e.text.find(" ms)"), std::string::npos) << e.text;
  }
}

// Resets the world at two points in a request's life, while it waits for a body and after its
// answer is queued, then checks that a new request still works.
TEST_F(WebRequests_, ResetDropsRequestsInFlightAndTheLayerStaysUsable) {
  int called = 0;
  auto r = WebRequest::Get(server_->url("/stall"), Trusting());
  r->SetOnComplete([&](WebRequest&) { ++called; });
  r->Send();
  // Waits until the server has read the request, so that the reset hits a transfer that is really
  // under way.
  ASSERT_TRUE(RunFrames([&] { return server_->requests() == 1; }).finished);

  Runtime::Reset();
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->errorKind(), WebError::Aborted);
  EXPECT_EQ(WebRequests::inFlight(), 0u);
  // The transfer itself is torn down: the server sees its client leave.
  ASSERT_TRUE(RunFrames([&] { return server_->peerCloses() == 1; }).finished);
  EXPECT_EQ(called, 0);

  // An answer that already arrived but was not handed out yet is dropped too.
  auto answered = WebRequest::Get(server_->url("/ok"), Trusting());
  answered->SetOnComplete([&](WebRequest&) { ++called; });
  answered->Send();
  const auto start = std::chrono::steady_clock::now();
  // Polls without running frames, since a frame would hand the answer out. The request is thus
  // caught between arrival and completion.
  while (WebRequests::pendingCompletions() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(WebRequests::pendingCompletions(), 1u);
  Runtime::Reset();
  Frames(2);
  EXPECT_EQ(answered->errorKind(), WebError::Aborted);
  // The server did answer 200, but the result of a dropped request must not show through.
  EXPECT_EQ(answered->responseCode(), 0);

  auto after = WebRequest::Get(server_->url("/ok"), Trusting())->Send();
  ASSERT_TRUE(RunUntilDone(after).finished);
  EXPECT_EQ(after->responseCode(), 200);
  // Still zero after both resets: unlike Abort, a reset ends requests without calling their
  // callbacks, which may belong to the world that is gone.
  EXPECT_EQ(called, 0);
}

// An abort by the caller does run the callback, which sees the Aborted kind.
TEST_F(WebRequests_, AbortCompletesAsAbortedWithItsCallback) {
  WebError seen = WebError::None;
  auto r = WebRequest::Get(server_->url("/stall"), Trusting());
  r->SetOnComplete([&](WebRequest& done) { seen = done.errorKind(); });
  r->Send();
  ASSERT_TRUE(RunFrames([&] { return server_->requests() == 1; }).finished);
  r->Abort();
  // The 5-second bound is far below the 30 seconds /stall idles, so finishing in time must come
  // from the abort and not from the server.
  ASSERT_TRUE(RunUntilDone(r, 5).finished);
  EXPECT_EQ(seen, WebError::Aborted);
  EXPECT_TRUE(r->text().empty());
}

TEST_F(WebRequests_, CompletionsAreSpreadOverFramesByTheBudget) {
  // Two completions per frame, with a second value large enough that the count is the limit. Five
  // queued answers then finish as 2, 4 and 5 over three frames.
  WebRequests::SetDispatchBudget(2, 1.0);
  std::vector<std::shared_ptr<WebRequest>> sent;
  for (int i = 0; i < 5; ++i) sent.push_back(WebRequest::Get(server_->url("/ok"), Trusting())->Send());
  // No frames yet: the answers wait in the queue, none is handed out.
  const auto start = std::chrono::steady_clock::now();
  while (WebRequests::pendingCompletions() < 5 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(WebRequests::pendingCompletions(), 5u);
  auto doneCount = [&] { return std::count_if(sent.begin(), sent.end(), [](auto& r) { return r->isDone(); }); };
  EXPECT_EQ(doneCount(), 0);
  Frames(1);
  EXPECT_EQ(doneCount(), 2);
  Frames(1);
  EXPECT_EQ(doneCount(), 4);
  Frames(1);
  EXPECT_EQ(doneCount(), 5);
  // The budget belongs to the whole web layer and not to one request, so the small limit is lifted
  // again.
  WebRequests::SetDispatchBudget(32, 0.001);
}

TEST_F(WebRequests_, ACallbackThatThrowsIsLoggedAndDoesNotStopOthers) {
  LogCapture log;
  auto a = WebRequest::Get(server_->url("/ok"), Trusting());
  a->SetOnComplete([](WebRequest&) { throw std::runtime_error("listener broke"); });
  bool bCalled = false;
  auto b = WebRequest::Get(server_->url("/ok"), Trusting());
  b->SetOnComplete([&](WebRequest&) { bCalled = true; });
  a->Send();
  b->Send();
  // Waits for both because the answers may arrive in either order. The request whose callback
  // throws must still count as done.
  ASSERT_TRUE(RunFrames([&] { return a->isDone() && b->isDone(); }).finished);
  EXPECT_TRUE(bCalled);
  EXPECT_TRUE(log.contains(LogLevel::Error, "listener broke"));
}

}  // namespace
