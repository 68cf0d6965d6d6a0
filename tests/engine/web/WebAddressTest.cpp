// The address rules (loopback, reserved names, what a log line may show of
// an address) and the guarded JSON reader for answers from the network.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "engine/web/WebAddress.h"
#include "engine/web/WebJson.h"

using namespace engine::web;

namespace {

TEST(WebAddress, LoopbackHosts) {
  struct Case {
    const char* host;
    bool loopback;
  } cases[] = {
      {"localhost", true},     {"LOCALHOST", true},     {"localhost.", true},    {"127.0.0.1", true},
      {"127.255.3.4", true},   {"[::1]", true},         {"::1", true},           {"128.0.0.1", false},
      {"0.0.0.0", false},      {"10.0.0.1", false},     {"[::]", false},         {"localhost.example", false},
      {"mylocalhost", false},  {"127.0.0.1.evil", false}, {"", false},         {"[::ffff:10.0.0.1]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

TEST(WebAddress, LoopbackSocketAddresses) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "127.9.9.9", &v4.sin_addr);
  EXPECT_TRUE(IsLoopbackAddress(reinterpret_cast<sockaddr*>(&v4)));
  inet_pton(AF_INET, "192.0.2.1", &v4.sin_addr);
  EXPECT_FALSE(IsLoopbackAddress(reinterpret_cast<sockaddr*>(&v4)));
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  for (auto [text, loopback] : {std::pair{"::1", true}, {"::ffff:127.0.0.1", true}, {"2001:db8::1", false},
                                {"::ffff:192.0.2.1", false}}) {
    inet_pton(AF_INET6, text, &v6.sin6_addr);
    EXPECT_EQ(IsLoopbackAddress(reinterpret_cast<sockaddr*>(&v6)), loopback) << text;
  }
  // A missing address counts as not loopback and must not be dereferenced.
  EXPECT_FALSE(IsLoopbackAddress(nullptr));
}

// The last label decides, ignoring case and one trailing dot. "notinvalid" ends in the same
// letters but is a different label.
TEST(WebAddress, ReservedInvalidNames) {
  EXPECT_TRUE(IsReservedInvalidName("invalid"));
  EXPECT_TRUE(IsReservedInvalidName("nothing.invalid"));
  EXPECT_TRUE(IsReservedInvalidName("a.b.INVALID."));
  EXPECT_FALSE(IsReservedInvalidName("invalid.example"));
  EXPECT_FALSE(IsReservedInvalidName("notinvalid"));
}

// User info, host, port, query and fragment are all dropped, and an empty path becomes "/". CR and
// LF each turn into "?", so an address cannot start a second log line.
TEST(WebAddress, LogLinesShowOnlyThePath) {
  struct Case {
    const char* url;
    const char* path;
  } cases[] = {
      {"https://user:pw@host:8443/api/simple/start?token=abc#frag", "/api/simple/start"},
      {"https://host", "/"},
      {"https://host?x=1", "/"},
      {"https://host/ride/7/ghost", "/ride/7/ghost"},
      {"https://host/a\r\nInjected: 1", "/a??Injected: 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathForLog(c.url), c.path) << c.url;
}

TEST(WebJson, ObjectsOnlyWithBoundedNesting) {
  EXPECT_TRUE(ParseJsonObject(R"({"a":[1,2,{"b":null}]})"));
  EXPECT_FALSE(ParseJsonObject("[1,2]"));
  EXPECT_FALSE(ParseJsonObject("\"text\""));
  EXPECT_FALSE(ParseJsonObject("<html>"));
  EXPECT_FALSE(ParseJsonObject(R"({"a":1} trailing)"));
  EXPECT_FALSE(ParseJsonObject(""));
  EXPECT_FALSE(ParseJsonObject("{\"a\":\"\xff\"}"));  // not UTF-8

  // The outer object counts as one level: nested(3) gives {"a":[[]]}. The two checks below
  // therefore sit exactly on the limit and one past it.
  auto nested = [](int depth) { return std::string(depth - 1, '[').insert(0, "{\"a\":") + std::string(depth - 1, ']') + "}"; };
  EXPECT_TRUE(ParseJsonObject(nested(kMaxJsonDepth)));
  EXPECT_FALSE(ParseJsonObject(nested(kMaxJsonDepth + 1)));
  EXPECT_FALSE(ParseJsonObject(nested(200000)));  // deep enough to hurt anything recursive
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(ParseJsonObject("{\"a\":\"" + std::string(1000, '[') + "\"}"));
}

// A container sorted by key would give alpha, mid, zeta here.
TEST(WebJson, KeysKeepTheirOrderOnTheWire) {
  auto j = ParseJsonObject(R"({"zeta":1,"alpha":2,"mid":3})");
  ASSERT_TRUE(j);
  std::vector<std::string> keys;
  for (auto it = j->begin(); it != j->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

}  // namespace
