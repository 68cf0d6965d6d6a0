/*
 * Turns a password into an Argon2id text with a fresh random salt, and checks a password against
 * such a text. Verification takes salt and cost from the text itself, so it needs no PasswordCost.
 */
#include "server/PasswordHash.h"

#include <argon2.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace cragway::server {

std::string HashPassword(const std::string& password, const PasswordCost& cost) {
  unsigned char salt[16];
  if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random source for a password salt");
  const size_t length = argon2_encodedlen(cost.timeCost, cost.memoryKiB, cost.lanes, sizeof salt, 32, Argon2_id);
  // The length from argon2_encodedlen counts the closing zero byte, which is where the std::string
  // built below stops.
  std::vector<char> encoded(length);
  int rc = argon2id_hash_encoded(cost.timeCost, cost.memoryKiB, cost.lanes, password.data(), password.size(), salt,
                                 sizeof salt, 32, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) throw std::runtime_error(std::string("password hash failed: ") + argon2_error_message(rc));
  return std::string(encoded.data());
}

bool VerifyPassword(const std::string& password, const std::string& encoded) {
  if (encoded.rfind("$argon2id$", 0) != 0) return false;
  return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

}  // namespace cragway::server
