#pragma once

// Signed JSON Web Tokens (RS256) for the service's own OpenID provider: the
// signing key, its public JWK, signing and checking compact tokens.
//
// The key is never built in: it comes from a PEM file (a setting), made and
// written with mode 0600 when the file does not exist yet, or — without a
// file — made for the life of the process.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cragway::server {

std::string Base64Url(std::string_view bytes);
// None for anything that is not unpadded base64url.
std::optional<std::string> FromBase64Url(std::string_view text);
std::string Sha256(std::string_view bytes);  // raw digest bytes

// A compact JWS split into its parts, decoded; none when it is not one.
struct JwsParts {
  nlohmann::json header, claims;  // objects
  std::string_view signedInput;   // header "." payload, as sent
  std::string signature;
};
std::optional<JwsParts> SplitJws(std::string_view token);
// An RS256 signature checked with a public RSA JWK ("n", "e"); false for a
// bad key or signature.
bool VerifyRs256(const nlohmann::json& jwk, std::string_view input, std::string_view signature);

class SigningKey {
 public:
  // Reads `path`, or makes a 2048-bit RSA key and stores it there (0600) when
  // the file is missing; an empty path makes a key for this process only.
  // Throws std::runtime_error naming the file on failure.
  static std::unique_ptr<SigningKey> LoadOrCreate(const std::string& path);
  ~SigningKey();

  const std::string& keyId() const { return kid_; }
  // The public key as a JWK ("kty", "use", "alg", "kid", "n", "e").
  nlohmann::ordered_json PublicJwk() const;
  // A compact JWS of `claims` with this key.
  std::string Sign(const nlohmann::ordered_json& claims) const;
  // The claims of a compact JWS made with this key (RS256, our key id, a
  // good signature); none otherwise. Claims are not judged here.
  std::optional<nlohmann::json> Verify(std::string_view token) const;

 private:
  struct Key;
  explicit SigningKey(std::unique_ptr<Key> key);
  std::unique_ptr<Key> key_;
  std::string kid_;
};

}  // namespace cragway::server
