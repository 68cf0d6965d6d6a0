// Requests no game sends: each gets a clear 4xx and leaves nothing behind.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "tests/server/ServerTestSupport.h"

namespace cragway::server::test {
namespace {

// Sends the service requests that are wrong in one chosen way and checks both the refusal and that
// the profile stayed unbound. The parameterized tests go through the service's call helpers on
// each storage engine: valid bodies are taken apart field by field, spoiled and sent, and headers
// are spoiled likewise. One test goes the other way and expects odd but legal texts to come back
// unchanged. The transport tests write HTTP by hand on raw sockets, to control framing and to hold
// connections open.
json DeviceKeys(const Identity& who) {
  return json{{"player", who.profile}, {"playerUuid", who.profile}, {"version", who.version},
              {"platform", who.platform}, {"deviceModel", "Test Machine"}, {"osVersion", "Linux 6.1"}};
}

// One valid body per call, holding every field the game sends.
std::vector<std::pair<std::string, json>> ValidBodies(const Identity& who) {
  // The start body has to stay the first entry of the returned list, because
  // WrongTypeInAnyFieldIsRefused takes element 0 as its default body. Its nested state gives that
  // test paths several levels deep.
  json start{{"tzOffset", 3600}, {"language", "en"}, {"preferredLanguage", "en-GB"}, {"device", "d"},
             {"url", "https://example.invalid/x"}, {"oneSignalId", "o"}, {"msgId", "m"},
             {"state",
              {{"jams", 70},
               {"coins", 100},
               {"vehicles", {{"rover", {1, 2, 3, 4}}}},
               {"scores", {{"forest01", {{"progress", 0.5}, {"completed", true}, {"distance", 10}, {"time", 2.5}}}}}}}};
  start.update(DeviceKeys(who));
  json gift = DeviceKeys(who);
  gift["action"] = "delete";
  json event{{"uuid", NewGuidText()}, {"event", "rate.rated"}, {"value", 4}};
  event.update(DeviceKeys(who));
  // "buy" appears twice since a vehicle and a level purchase have different fields. Code that
  // looks up a body by endpoint must therefore also look at the field it wants.
  return {{"start", start},
          {"refresh", json{{"url", "https://example.invalid/x"}}},
          {"buy", json{{"type", "vehicle"}, {"vehicle", "crystal"}}},
          {"buy", json{{"type", "level"}, {"level", "forest02"}, {"price", {{"jams", 0}, {"coins", 1500}}}}},
          {"gift", gift},
          {"event", event},
          {"register_device", json{{"oneSignalId", "o"}, {"msgId", "m"}}}};
}

// Every JSON pointer below the root of `j`.
void Pointers(const json& j, const json::json_pointer& at, std::vector<json::json_pointer>& out) {
  // A container's own pointer is recorded before those of its children, so {"price": {"jams": 0}}
  // yields /price and then /price/jams. Scalars end the recursion and add nothing themselves.
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) {
      out.push_back(at / k);
      Pointers(v, at / k, out);
    }
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) {
      out.push_back(at / i);
      Pointers(j[i], at / i, out);
    }
  }
}

enum class Kind { Text, Integer, Fraction, Boolean, Null, Array, Object };
Kind KindOf(const json& j) {
  if (j.is_string()) return Kind::Text;
  // Must come before is_number, which is true for integers as well: 4 is an Integer, 0.5 a
  // Fraction.
  if (j.is_number_integer()) return Kind::Integer;
  if (j.is_number()) return Kind::Fraction;
  if (j.is_boolean()) return Kind::Boolean;
  if (j.is_null()) return Kind::Null;
  return j.is_array() ? Kind::Array : Kind::Object;
}

class HostileClientTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string database;
    if (GetParam() == "postgresql") {
      CRAGWAY_REQUIRE_POSTGRES(url);
      database = *url;
    }
    service = std::make_unique<RunningService>(database);
  }

  // Nothing was stored for `who`: the profile is still unbound (another
  // device may take it) and no event exists.
  void ExpectNothingStored(const Identity& who, const std::string& what) {
    // Same profile, new device: the refresh can only succeed if the refused request did not bind
    // the profile to its own device. The refresh may itself claim the profile, so callers bring a
    // fresh identity for each case.
    Identity other{who.profile, NewGuidText()};
    EXPECT_EQ(service->Call("refresh", json::object(), other).status, 200) << what << " bound the profile";
    // The count is not limited to `who`, so an event left by an earlier case fails the later ones
    // too.
    EXPECT_EQ(service->storage().CountEvents(), 0) << what;
  }

  std::unique_ptr<RunningService> service;
};

TEST_P(HostileClientTest, WrongTypeInAnyFieldIsRefused) {
  // One sample for each Kind; a kind added to the enum needs a sample here to be tried.
  const json wrongs = json::array({"text", 7, 1.5, true, nullptr, json::array({1}), json::object({{"a", 1}})});
  int cases = 0;
  for (const auto& [endpoint, valid] : ValidBodies(NewIdentity())) {
    std::vector<json::json_pointer> pointers;
    Pointers(valid, json::json_pointer(), pointers);
    for (const auto& p : pointers) {
      const Kind kind = KindOf(valid[p]);
      for (const json& wrong : wrongs) {
        Kind w = KindOf(wrong);
        // A value of the field's own kind is no error. The exception works one way only: 7 in the
        // fractional progress is skipped, while 1.5 in the integer tzOffset is sent and must be
        // refused.
        if (w == kind || (kind == Kind::Fraction && w == Kind::Integer)) continue;  // numbers take integers
        if (endpoint == "register_device" && w == Kind::Null) continue;             // null is allowed there
        Identity who = NewIdentity();
        // The bodies are built anew for this identity, because `valid` carries the profile of
        // another one in its player fields.
        json body = ValidBodies(who)[0].second;
        // Picks the body by the pointer's first token: /price/jams gives "price", and /type,
        // having no second slash, gives everything after the first. If several bodies fit, the
        // last wins, so /type is tried on the level purchase.
        for (const auto& [e, b] : ValidBodies(who))
          if (e == endpoint && b.contains(p.to_string().substr(1, p.to_string().find('/', 1) - 1))) body = b;
        // Assigning through a pointer that is absent would create the field instead of spoiling
        // one.
        if (!body.contains(p)) continue;
        body[p] = wrong;
        Reply r = service->Call(endpoint, body, who);
        EXPECT_EQ(r.status, 400) << endpoint << " " << p.to_string() << " = " << wrong.dump() << ": " << r.body.dump();
        EXPECT_TRUE(r.body.contains("error"));
        ExpectNothingStored(who, endpoint + " " + p.to_string());
        ++cases;
      }
    }
  }
  // Guards against the skips above: if they swallowed nearly every combination, the loops would
  // pass without testing much.
  EXPECT_GT(cases, 100);
}

TEST_P(HostileClientTest, MalformedBodiesAreRefused) {
  // The 100000 brackets are expected to fail with 400 for their content, not with 413 for their
  // size. Neither this text nor the nested objects below are ever closed.
  const std::string deep(100000, '[');
  std::string deepObject = R"({"state": )";
  for (int i = 0; i < 40; ++i) deepObject += R"({"a": )";
  // The bad UTF-8 bytes go out as they are, whereas the NUL stays a JSON escape that only appears
  // once the text is decoded. Both 415 rows carry {}, which parses as an object, so there the
  // content type is what gets refused.
  const struct {
    const char* name;
    std::string body, contentType;
    int status;
  } cases[] = {
      {"empty", "", "application/json", 400},
      {"cut", R"({"tzOffset": 1)", "application/json", 400},
      {"array", "[]", "application/json", 400},
      {"number", "12", "application/json", 400},
      {"not JSON", "hello", "application/json", 400},
      {"invalid UTF-8", "{\"language\": \"\xff\xfe\"}", "application/json", 400},
      {"NUL in a text", R"({"language": "e\u0000n"})", "application/json", 400},
      {"deep arrays", deep, "application/json", 400},
      {"deep objects", deepObject, "application/json", 400},
      {"text content", "{}", "text/plain", 415},
      {"form content", "{}", "application/x-www-form-urlencoded", 415},
      {"too long text", R"({"deviceModel": ")" + std::string(300, 'x') + "\"}", "application/json", 400},
  };
  for (const auto& c : cases) {
    Identity who = NewIdentity();
    // Sent as text, since a json value could not hold a cut or otherwise unparsable body.
    Reply r = service->CallRaw("start", c.body, c.contentType, who);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.dump();
    EXPECT_TRUE(r.body.is_object() && r.body.contains("error")) << c.name;
    ExpectNothingStored(who, c.name);
  }
}

TEST_P(HostileClientTest, MalformedOrMissingIdentityHeadersAreRefused) {
  const std::string good = NewGuidText();
  // Each function spoils one header value of an otherwise valid identity.
  const std::vector<std::pair<const char*, std::function<void(Identity&)>>> cases = {
      {"no profile", [](Identity& w) { w.profile.clear(); }},
      {"no device", [](Identity& w) { w.device.clear(); }},
      {"no version", [](Identity& w) { w.version.clear(); }},
      {"no platform", [](Identity& w) { w.platform.clear(); }},
      {"profile not a GUID", [](Identity& w) { w.profile = "not-a-guid"; }},
      {"profile in braces", [](Identity& w) { w.profile = "{" + w.profile + "}"; }},
      {"profile without dashes", [](Identity& w) { w.profile = "0123456789abcdef0123456789abcdef"; }},
      {"profile too long", [](Identity& w) { w.profile += "0"; }},
      {"nil profile", [](Identity& w) { w.profile = "00000000-0000-0000-0000-000000000000"; }},
      {"SQL as profile", [](Identity& w) { w.profile = "' OR '1'='1' --"; }},
      {"path as device", [](Identity& w) { w.device = "../../../../etc/passwd"; }},
      {"non-hex device", [](Identity& w) { w.device = "zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz"; }},
      {"nil device", [](Identity& w) { w.device = "00000000-0000-0000-0000-000000000000"; }},
      {"version too long", [](Identity& w) { w.version = std::string(100, '1'); }},
  };
  for (const auto& [name, spoil] : cases) {
    Identity who = NewIdentity();
    // `who` keeps the intact profile for the check afterwards. If the service stripped the braces
    // or cut off the extra digit instead of refusing, it would bind exactly that profile, and the
    // check would notice.
    Identity sent = who;
    spoil(sent);
    json body{{"tzOffset", 0}};
    Reply r = service->Call("start", body, sent);
    EXPECT_EQ(r.status, 400) << name << ": " << r.body.dump();
    ExpectNothingStored(who, name);
  }
}

TEST_P(HostileClientTest, SqlAndPathLikeTextsAreStoredVerbatim) {
  const std::vector<std::string> texts = {
      "'; DROP TABLE profiles; --", "Robert'); DELETE FROM events;--", "../../../../etc/passwd",
      "..\\..\\windows\\system32", "%2e%2e%2f%00", "$1 $2 ?1 :name @x", "\"quoted\" `tick` \\back"};
  Identity who = NewIdentity();
  json vehicles = json::object(), scores = json::object();
  // The texts also serve as object keys, so they are tested as vehicle and level names and not
  // only as values.
  for (const auto& t : texts) {
    vehicles[t] = {1, 1, 1, 1};
    scores[t] = {{"progress", 0}, {"completed", false}, {"distance", 1}, {"time", 1}};
  }
  for (const auto& t : texts) {
    json start = DeviceKeys(who);
    // These assignments replace the model and system that DeviceKeys filled in, so they have to
    // follow it.
    start["deviceModel"] = t;
    start["osVersion"] = t;
    start["language"] = t;
    start["url"] = t;
    start["state"] = {{"jams", 1}, {"coins", 2}, {"vehicles", vehicles}, {"scores", scores}};
    Reply r = service->Call("start", start, who);
    ASSERT_EQ(r.status, 200) << t << ": " << r.body.dump();
    // A new uuid per round makes each event a separate one, which the final count relies on.
    json event{{"uuid", NewGuidText()}, {"event", t}, {"value", 1}, {"placement", t}};
    event.update(DeviceKeys(who));
    ASSERT_EQ(service->Call("event", event, who).status, 200) << t;
    auto stored = service->storage().FindEvent(event["uuid"]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->event, t);
    // The placement is read back out of the event's stored JSON data, so it has also survived
    // being escaped and parsed.
    EXPECT_EQ(json::parse(stored->data)["placement"], t);
    // Owning a vehicle of this name through the sent state does not make it purchasable; the text
    // must simply be not found.
    EXPECT_EQ(service->Call("buy", json{{"type", "vehicle"}, {"vehicle", t}}, who).status, 404) << t;
    EXPECT_EQ(service->Call("register_device", json{{"oneSignalId", t}, {"msgId", t}}, who).status, 200) << t;
  }
  // Stored state is looked up by the player id, which differs from the profile GUID sent in the
  // headers, so a refresh has to supply it.
  MirrorState m = service->storage().LoadState(service->Call("refresh", json::object(), who).body["profile"]["playerId"]);
  ASSERT_EQ(m.vehicles.size(), texts.size());
  // Compared by index: the vehicles must come back in the order of `texts`, and repeating the same
  // state with every start must not multiply them.
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(m.vehicles[i].vehicle, texts[i]);
  EXPECT_EQ(m.scores.size(), texts.size());
  EXPECT_EQ(service->storage().CountEvents(), static_cast<int64_t>(texts.size()));
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileClientTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// --- the transport, with raw sockets ---------------------------------------

int Connect(int port) {
  // Returns a connected blocking socket that the caller must close, or -1 when the connection
  // fails, in which case it is already closed here.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The text is the raw reply, status line and headers included. After a failed connect it stays
// empty and `closed` stays false.
struct RawAnswer {
  std::string text;
  bool closed = false;  // the service closed the connection
};

// Sends `request` (and then `tail`, if the service still reads) and collects
// the answer for at most `seconds`.
RawAnswer SendRaw(int port, const std::string& request, const std::string& tail = {}, double seconds = 3) {
  RawAnswer out;
  int fd = Connect(port);
  if (fd < 0) return out;
  (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // The service may refuse and close while this is still being sent. MSG_NOSIGNAL turns that into
  // an error return instead of a SIGPIPE that would end the test program, and the result is
  // ignored because an early refusal is expected.
  if (!tail.empty()) (void)!send(fd, tail.data(), tail.size(), MSG_NOSIGNAL);
  // The clock starts after the sends, so `seconds` limits only the reading.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Short waits let the loop look at the deadline again. On a connection the service keeps open,
    // the loop runs for the full time even after the answer is in.
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // Zero is an orderly close; an error, such as a reset over unread bytes, counts as closed too.
    if (n <= 0) {
      out.closed = true;
      break;
    }
    out.text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// Each line in `extra` must end in CRLF itself, as the last CRLF added here is the blank line that
// ends the headers. The body is sent separately.
std::string Headers(const Identity& who, const std::string& extra) {
  return "POST /api/simple/start HTTP/1.1\r\nHost: 127.0.0.1\r\nCW-Profile-UUID: " + who.profile +
         "\r\nCW-Device-UUID: " + who.device + "\r\nCW-Version: 0.1.0\r\nCW-Platform: Linux\r\n" + extra + "\r\n";
}

std::string GhostHeaders(const Identity& who, const std::string& extra) {
  // The first match is the path in the request line, so the headers after it stay untouched.
  std::string h = Headers(who, extra);
  const std::string start = "/api/simple/start";
  return h.replace(h.find(start), start.size(), "/api/simple/ride/" + NewGuidText() + "/ghost");
}

TEST(HostileTransportTest, OversizedChunkedAndUnframedBodiesAreRefusedBeforeReading) {
  // Plain HTTP on loopback: the same checks as behind TLS, readable on the wire.
  RunningService service("", /*plain=*/true);
  Identity who = NewIdentity();
  const std::string big(600 * 1024, ' ');
  // The huge length is declared with only two bytes following, so the refusal has to come from the
  // header alone. The ghost length 262145 is 256 * 1024 + 1, one byte above the limit.
  const struct {
    const char* name;
    std::string request, tail;
    const char* status;
  } cases[] = {
      {"oversized body",
       Headers(who, "Content-Type: application/json\r\nContent-Length: " + std::to_string(big.size()) + "\r\n"), big,
       "HTTP/1.1 413"},
      {"huge Content-Length", Headers(who, "Content-Type: application/json\r\nContent-Length: 999999999999999\r\n"),
       "{}", "HTTP/1.1 413"},
      {"chunked body", Headers(who, "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"),
       "2\r\n{}\r\n0\r\n\r\n", "HTTP/1.1 411"},
      {"endless chunks", Headers(who, "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"),
       std::string(200000, 'a'), "HTTP/1.1 411"},
      {"no length", Headers(who, "Content-Type: application/json\r\n"), "", "HTTP/1.1 411"},
      {"bad length", Headers(who, "Content-Type: application/json\r\nContent-Length: 12abc\r\n"), "{}",
       "HTTP/1.1 400"},
      {"no content type", Headers(who, "Content-Length: 2\r\n"), "{}", "HTTP/1.1 415"},
      // Ghost uploads: at most 256 KiB, and only as binary bodies.
      {"oversized ghost", GhostHeaders(who, "Content-Type: application/binary\r\nContent-Length: 262145\r\n"),
       std::string(262145, 'g'), "HTTP/1.1 413"},
      {"ghost as JSON", GhostHeaders(who, "Content-Type: application/json\r\nContent-Length: 2\r\n"), "{}",
       "HTTP/1.1 415"},
  };
  for (const auto& c : cases) {
    auto started = std::chrono::steady_clock::now();
    RawAnswer a = SendRaw(service.port(), c.request, c.tail);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Twelve characters cover the version and status code, as in "HTTP/1.1 413", and leave the
    // reason phrase open.
    EXPECT_EQ(a.text.substr(0, 12), c.status) << c.name << ": " << a.text.substr(0, 200);
    EXPECT_NE(a.text.find("\"error\""), std::string::npos) << c.name;
    // Only rows with a tail leave bytes behind that could be read as a next request. SendRaw would
    // wait 3 seconds on an open connection, so staying under 2.5 also shows that the close came
    // promptly.
    if (!c.tail.empty()) {
      EXPECT_TRUE(a.closed) << c.name << ": the unread body must not be taken for a request";
      EXPECT_LT(seconds, 2.5) << c.name;
    }
  }
  // No close is demanded here, so the wait is cut to half a second.
  RawAnswer wrongMethod = SendRaw(service.port(), "GET /api/simple/start HTTP/1.1\r\nHost: x\r\n\r\n", {}, 0.5);
  EXPECT_EQ(wrongMethod.text.substr(0, 12), "HTTP/1.1 405");
  RawAnswer unknown = SendRaw(service.port(), "GET /etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", {}, 0.5);
  EXPECT_EQ(unknown.text.substr(0, 12), "HTTP/1.1 404");
  // All cases above share one profile, so a single refresh from a new device covers them together.
  EXPECT_EQ(service.Call("refresh", json::object(), Identity{who.profile, NewGuidText()}).status, 200)
      << "the refused requests bound nothing";
}

TEST(HostileTransportTest, NormalRequestGetsThroughWhile200SlowClientsHoldConnections) {
  RunningService service("");  // TLS, default worker limit
  std::vector<int> slow;
  // The sockets are kept in `slow` and closed only after the timed request, so all 200 are still
  // held open on this side while it runs.
  for (int i = 0; i < 200; ++i) {
    int fd = Connect(service.port());
    ASSERT_GE(fd, 0);
    // Half say nothing, half stall inside the TLS handshake.
    if (i % 2) (void)!send(fd, "\x16\x03\x01\x02\x00\x01", 6, MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  Identity who = NewIdentity();
  auto started = std::chrono::steady_clock::now();
  Reply r = service.Call("refresh", json::object(), who);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(r.status, 200);
  // The time is reported and recorded but has no limit of its own; the test judges only the
  // status.
  std::printf("normal request beside 200 slow clients answered in %.1f ms\n", ms);
  ::testing::Test::RecordProperty("normal_request_ms", static_cast<int>(ms));
  for (int fd : slow) close(fd);
}

}  // namespace
}  // namespace cragway::server::test
