/*
 * Turns the operator's JSON text into a checked OperatorConfig and answers country lookups from
 * it. Load reads and parses the file, then hands the document to Parse, which goes through it
 * section by section and stops at the first fault by throwing, so a half-filled config is not
 * returned. Level names are checked against the catalog passed in. Address ranges are stored as
 * 16-byte networks with a prefix counted over 128 bits, and CountryOf converts the caller's
 * address the same way, so one bit comparison serves both IPv4 and IPv6.
 */
#include "server/OperatorConfig.h"

#include <arpa/inet.h>

#include <cctype>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace cragway::server {
namespace {

using nlohmann::json;

[[noreturn]] void Fault(const std::string& what) { throw std::runtime_error(what); }

// Accepts whole JSON numbers only: 5 passes, 5.0 and "5" do not. Callers raise `min` to 0 or 1
// where a negative or zero amount makes no sense.
int64_t Int32(const json& v, const std::string& where, int64_t min = std::numeric_limits<int32_t>::min()) {
  if (!v.is_number_integer()) Fault(where + " must be an integer");
  // Read as 64 bits so that 3000000000 is seen as too large below instead of being cut down to 32
  // bits.
  int64_t i = v.get<int64_t>();
  if (i < min || i > std::numeric_limits<int32_t>::max()) Fault(where + " is out of range");
  return i;
}

std::string Str(const json& o, const char* key, const std::string& where, bool required = true) {
  auto it = o.find(key);
  // An optional key may be left out and then reads as empty text, but a key that is present must
  // hold a text, so null is a fault here.
  if (it == o.end()) {
    if (required) Fault(where + "." + key + " is missing");
    return {};
  }
  if (!it->is_string()) Fault(where + "." + key + " must be a text");
  return it->get<std::string>();
}

// An address as 16 bytes: IPv6 as it is, IPv4 as IPv4-mapped IPv6.
std::optional<std::array<uint8_t, 16>> AddressBytes(const std::string& text) {
  std::array<uint8_t, 16> out{};
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    out[10] = out[11] = 0xff;
    std::memcpy(out.data() + 12, &v4, 4);
    return out;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(out.data(), &v6, 16);
    return out;
  }
  return std::nullopt;
}

// Compares the leading `prefix` bits, highest bit of each byte first; later bits of the network
// are ignored. Prefix 0 matches every address. The prefix must not exceed 128, or the index leaves
// the array; ReadRange ensures that.
bool InRange(const std::array<uint8_t, 16>& a, const CountryRange& r) {
  for (int bit = 0; bit < r.prefix; ++bit) {
    const int i = bit / 8, shift = 7 - bit % 8;
    if (((a[static_cast<size_t>(i)] >> shift) & 1) != ((r.network[static_cast<size_t>(i)] >> shift) & 1)) return false;
  }
  return true;
}

CountryRange ReadRange(const std::string& cidr, const json& country) {
  const std::string where = "countries." + cidr;
  if (!country.is_string()) Fault(where + " must be a text");
  const std::string code = country.get<std::string>();
  if (code.size() != 2 || !std::isupper(static_cast<unsigned char>(code[0])) ||
      !std::isupper(static_cast<unsigned char>(code[1])))
    Fault(where + " must be a country code of two capital letters");
  const size_t slash = cidr.find('/');
  if (slash == std::string::npos) Fault(where + ": the range must be ADDRESS/BITS");
  auto bytes = AddressBytes(cidr.substr(0, slash));
  if (!bytes) Fault(where + ": no address before the '/'");
  const std::string bitsText = cidr.substr(slash + 1);
  const bool v4 = cidr.find(':') == std::string::npos;
  // Stays -1 unless the text is one to three digits, so an empty, signed or overlong length falls
  // into the range fault below, and std::stoi cannot overflow.
  int bits = -1;
  if (!bitsText.empty() && bitsText.size() <= 3 &&
      std::all_of(bitsText.begin(), bitsText.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    bits = std::stoi(bitsText);
  if (bits < 0 || bits > (v4 ? 32 : 128)) Fault(where + ": the prefix length is out of range");
  CountryRange r;
  r.network = *bytes;
  r.prefix = v4 ? 96 + bits : bits;
  r.country = code;
  return r;
}

}  // namespace

std::optional<std::string> OperatorConfig::CountryOf(const std::string& address) const {
  auto bytes = AddressBytes(address);
  if (!bytes) return std::nullopt;
  const CountryRange* best = nullptr;
  for (const CountryRange& r : countries)
    if ((!best || r.prefix > best->prefix) && InRange(*bytes, r)) best = &r;
  if (!best) return std::nullopt;
  return best->country;
}

OperatorConfig OperatorConfig::Parse(const json& doc, const Catalog& catalog) {
  if (!doc.is_object()) Fault("the operator file must hold one JSON object");
  OperatorConfig config;
  // An unknown top-level name is refused, so a misspelt section is reported instead of being
  // silently ignored.
  for (const auto& [key, value] : doc.items()) {
    if (key != "configuration" && key != "levels" && key != "gift" && key != "message" && key != "countries")
      Fault("unknown entry \"" + key + "\"");
  }
  if (auto it = doc.find("configuration"); it != doc.end()) {
    if (!it->is_object()) Fault("configuration must be an object");
    // Only the values the game takes from the service; the rest keep the
    // game's built-in values whatever is sent.
    for (const auto& [key, value] : it->items()) {
      const std::string where = "configuration." + key;
      if (key == "adsGameOverReward" || key == "freeGiftInterval" || key == "freeGift" ||
          key == "ratingThreshold" || key == "postRollInterval") {
        // No minimum is passed, so negative values are accepted for these keys.
        config.configuration[key] = Int32(value, where);
      } else if (key == "ratingAsk") {
        if (!value.is_boolean()) Fault(where + " must be true or false");
        config.configuration[key] = value.get<bool>();
      } else if (key == "levelCoins") {
        if (!value.is_object()) Fault(where + " must be an object");
        json coins = json::object();
        for (const auto& [level, amount] : value.items()) {
          if (!catalog.HasLevel(level)) Fault(where + " names unknown level \"" + level + "\"");
          coins[level] = Int32(amount, where + "." + level, 0);
        }
        config.configuration[key] = coins;
      } else {
        Fault(where + " is not a value the service sets");
      }
    }
  }
  if (auto it = doc.find("countries"); it != doc.end()) {
    if (!it->is_object()) Fault("countries must be an object");
    for (const auto& [cidr, country] : it->items()) config.countries.push_back(ReadRange(cidr, country));
  }
  if (auto it = doc.find("levels"); it != doc.end()) {
    if (!it->is_object()) Fault("levels must be an object");
    for (const auto& [level, price] : it->items()) {
      const std::string where = "levels." + level;
      if (!catalog.HasLevel(level)) Fault(where + " is not a level of the catalog");
      if (!price.is_object()) Fault(where + " must be an object");
      LevelPrice p;
      // The presence test must come first: operator[] on a const JSON object may not be asked for
      // a missing key. An absent currency keeps its default of 0.
      if (price.contains("jams")) p.jams = Int32(price["jams"], where + ".jams", 0);
      if (price.contains("coins")) p.coins = Int32(price["coins"], where + ".coins", 0);
      // One of the two may be 0 or absent, as in {"coins": 1500}, but not both.
      if (p.jams <= 0 && p.coins <= 0) Fault(where + " needs a positive price in jams or coins");
      config.levels[level] = p;
    }
  }
  // null counts as no gift, the same as leaving the entry out; "message" below follows this rule
  // too.
  if (auto it = doc.find("gift"); it != doc.end() && !it->is_null()) {
    if (!it->is_object()) Fault("gift must be an object");
    OperatorGift g;
    g.id = Str(*it, "id", "gift");
    if (g.id.empty()) Fault("gift.id must not be empty");
    g.message = Str(*it, "message", "gift", false);
    if (!it->contains("jams")) Fault("gift.jams is missing");
    g.jams = Int32((*it)["jams"], "gift.jams", 1);
    config.gift = g;
  }
  if (auto it = doc.find("message"); it != doc.end() && !it->is_null()) {
    if (!it->is_object()) Fault("message must be an object");
    OperatorMessage m;
    m.id = Str(*it, "id", "message");
    if (m.id.empty()) Fault("message.id must not be empty");
    m.title = Str(*it, "title", "message");
    auto lines = it->find("messages");
    if (lines == it->end() || !lines->is_array()) Fault("message.messages must be an array of texts");
    for (const auto& line : *lines) {
      if (!line.is_string()) Fault("message.messages must be an array of texts");
      m.messages.push_back(line.get<std::string>());
    }
    // Tested separately so that a missing url leaves the optional unset rather than holding an
    // empty text.
    if (it->contains("url")) m.url = Str(*it, "url", "message");
    config.message = m;
  }
  return config;
}

OperatorConfig OperatorConfig::Load(const std::string& path, const Catalog& catalog) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  // With exceptions turned off, malformed text gives a discarded value, which the next line turns
  // into an error naming the file.
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded()) throw std::runtime_error(path + ": not valid JSON");
  try {
    return Parse(doc, catalog);
  } catch (const std::runtime_error& e) {
    // Parse does not know the path, so it is put in front here. The two errors above already carry
    // it and are thrown outside the try, so it is not added twice.
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace cragway::server
