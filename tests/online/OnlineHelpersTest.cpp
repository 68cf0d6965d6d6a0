// The online client's small helpers: typed reads of the service's maps,
// the message parser, the service address rules and the desktop's device
// identifier.
#include <gtest/gtest.h>

#include "engine/nrbf/Guid.h"
#include "engine/storage/PlayerPrefs.h"
#include "online/DeviceInfo.h"
#include "online/DictionaryExtention.h"
#include "online/Entities.h"
#include "online/ServiceSettings.h"

namespace cragway {
namespace {

using json = nlohmann::ordered_json;
using D = DictionaryExtention;

// Calls the helpers directly, without a server or a view, mostly through tables of inputs and
// expected results. The emphasis is on odd input: wrong types, nulls, missing keys, numbers out of
// range and malformed addresses must end in a default, an empty result or a refusal. The stored
// address is the one piece of state that outlives a call, so the test that writes it also removes
// it.
TEST(DictionaryExtentionTest, ConversionsFollowTheirRules) {
  const json m = json::parse(R"({"i": 7, "big": 9999999999, "neg": -9999999999, "f": 2.5, "f3": 3.5,
      "t": true, "s": "12", "bad": "12x", "n": null, "o": {}, "list": ["a", 1, false], "mixed": ["a", {}]})");
  struct IntCase {
    const char* key;
    int32_t expected;
  };
  // Numbers beyond 32 bits stop at the nearest limit, and halves go to the even neighbour: 2.5
  // gives 2, 3.5 gives 4. Text must be a number throughout, so "12x" yields the default rather
  // than 12. The lowest value is written as a subtraction because 2147483648 does not fit an int.
  for (IntCase c : {IntCase{"i", 7}, IntCase{"big", 2147483647}, IntCase{"neg", -2147483647 - 1}, IntCase{"f", 2},
                    IntCase{"f3", 4}, IntCase{"t", 1}, IntCase{"s", 12}, IntCase{"bad", -1}, IntCase{"n", -1},
                    IntCase{"o", -1}, IntCase{"missing", -1}}) {
    EXPECT_EQ(D::GetInt(m, c.key, -1), c.expected) << c.key;
  }
  EXPECT_TRUE(D::GetBoolean(m, "i"));
  EXPECT_TRUE(D::GetBoolean(m, "t"));
  EXPECT_TRUE(D::GetBoolean(m, "n", true));  // null: the default
  EXPECT_FALSE(D::GetBoolean(m, "o"));

  EXPECT_EQ(D::Get<std::string>(m, "missing", std::string("d")), "d");
  // An explicit null gives no value even though a default was passed; only a missing key uses the
  // default. GetInt and GetBoolean differ here and return their default for null.
  EXPECT_EQ(D::Get<std::string>(m, "n", std::string("d")), std::nullopt);
  EXPECT_EQ(D::Get<std::string>(m, "i"), "7");  // the text form
  EXPECT_EQ(D::Get<std::string>(m, "o"), std::nullopt);
  EXPECT_EQ(D::Get<std::vector<std::string>>(m, "list"), (std::vector<std::string>{"a", "1", "false"}));
  // One element without a text form, here an object, voids the whole list instead of being
  // skipped.
  EXPECT_EQ(D::Get<std::vector<std::string>>(m, "mixed"), std::nullopt);
  EXPECT_EQ(D::Get<json>(m, "o"), json::object());
  EXPECT_EQ(D::GetText(m, "i"), std::nullopt);  // protocol texts are JSON strings only
  EXPECT_EQ(D::GetValue(m, "missing", 5), 5);
  EXPECT_EQ(D::GetInt(json::array({1}), "i", -1), -1);  // not a map
}

TEST(EntityParserTest, MessageTakesItsThreeEntriesOrNone) {
  // The numeric url arrives as the text "4", and the title checks that text outside ASCII
  // survives.
  Message m = EntityParser::ToMessage(json::parse(R"({"title": "नमस्ते", "messages": ["one"], "url": 4})"));
  EXPECT_EQ(m.title, "नमस्ते");
  EXPECT_EQ(m.messages, std::vector<std::string>{"one"});
  EXPECT_EQ(m.url, "4");
  Message empty = EntityParser::ToMessage(json::object());
  EXPECT_EQ(empty, Message{});
}

TEST(ServiceSettingsTest, AddressesAreCheckedAndGetTheServicePath) {
  struct Case {
    const char* url;
    const char* base;  // null: refused
  };
  // An address without a path gets the service path, a path of its own is kept, and a trailing
  // slash is dropped. Plain http is accepted for loopback hosts only, and the whole host is
  // compared, so a name that merely begins like a loopback address is refused. User names,
  // queries, spaces and an empty host are refused too.
  for (Case c : {Case{"https://play.example.org", "https://play.example.org/api/simple"},
                 Case{"https://play.example.org/", "https://play.example.org/api/simple"},
                 Case{"https://h.example:8443/api/simple/", "https://h.example:8443/api/simple"},
                 Case{"https://h.example/custom", "https://h.example/custom"},
                 Case{"http://127.0.0.1:9000", "http://127.0.0.1:9000/api/simple"},
                 Case{"http://[::1]:9000", "http://[::1]:9000/api/simple"},
                 Case{"http://localhost", "http://localhost/api/simple"},
                 Case{"http://example.org", nullptr}, Case{"http://127.0.0.1.example.org", nullptr},
                 Case{"ftp://example.org", nullptr}, Case{"https://", nullptr},
                 Case{"https://user@example.org", nullptr}, Case{"https://example.org/?q=1", nullptr},
                 Case{"https://exa mple.org", nullptr}, Case{"", nullptr}}) {
    std::string error;
    auto base = ServiceSettings::BaseAddress(c.url, error);
    if (c.base) {
      EXPECT_EQ(base, c.base) << c.url;
    } else {
      EXPECT_FALSE(base) << c.url;
      // A refusal must also give a reason.
      EXPECT_FALSE(error.empty()) << c.url;
    }
  }
}

TEST(ServiceSettingsTest, StoredAddressRoundTripsAndDefaultForgetsIt) {
  ServiceSettings::Store(ServiceSettings::Address("https://h.example/api/simple", "/etc/ca.pem"));
  ServiceSettings s = ServiceSettings::Stored();
  EXPECT_EQ(s.mode, ServiceSettings::Mode::Address);
  EXPECT_EQ(s.baseAddress, "https://h.example/api/simple");
  EXPECT_EQ(s.extraCaFile, "/etc/ca.pem");
  ServiceSettings::Store(ServiceSettings::Embedded());
  EXPECT_EQ(ServiceSettings::Stored().mode, ServiceSettings::Mode::Embedded);
  EXPECT_FALSE(engine::PlayerPrefs::HasKey(ServiceSettings::AddressKey));
  // A hand-edited address that is not allowed falls back to the default.
  engine::PlayerPrefs::SetString(ServiceSettings::AddressKey, "http://example.org");
  EXPECT_EQ(ServiceSettings::Stored().mode, ServiceSettings::Mode::Embedded);
  // Leaves no address behind for tests that run later in the same process.
  engine::PlayerPrefs::DeleteKey(ServiceSettings::AddressKey);
}

TEST(DeviceInfoTest, DeviceIdentifierIsAKeyedHashOfTheMachineId) {
  const std::string machine = "0123456789abcdef0123456789abcdef";
  const std::string id = DeviceInfo::AppSpecificIdentifier(machine);
  auto guid = engine::nrbf::Guid::Parse(id);
  ASSERT_TRUE(guid) << id;
  // Index 14 is the first digit of the third group: eight digits, a dash, four digits and a dash
  // come before it.
  EXPECT_EQ(id[14], '4');  // version 4 form
  EXPECT_EQ(DeviceInfo::AppSpecificIdentifier(machine), id);  // stable
  // The input differs from `machine` in its first digit only.
  EXPECT_NE(DeviceInfo::AppSpecificIdentifier("1123456789abcdef0123456789abcdef"), id);
  // Without its dashes the identifier has the same form as the machine id; with them the two could
  // never be equal and the check would prove nothing.
  std::string plain = id;
  plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
  EXPECT_NE(plain, machine);  // the machine id itself never leaves
  // This text has the right length, 32 characters, but is not hexadecimal; the next is hexadecimal
  // but too short.
  EXPECT_EQ(DeviceInfo::AppSpecificIdentifier("not hex at all, not hex at all!!"), "");
  EXPECT_EQ(DeviceInfo::AppSpecificIdentifier("0123"), "");
  // These values depend on the machine running the test, so only their presence is checked.
  EXPECT_FALSE(DeviceInfo::platform().empty());
  EXPECT_FALSE(DeviceInfo::deviceModel().empty());
  EXPECT_FALSE(DeviceInfo::osVersion().empty());
}

}  // namespace
}  // namespace cragway
