#pragma once

// Passwords of the sign-in accounts, kept only as Argon2id hashes in their
// encoded form (salt and cost inside the text, so the cost can be raised
// for new hashes without breaking the old ones).

#include <string>

namespace cragway::server {

struct PasswordCost {
  unsigned timeCost = 2;
  unsigned memoryKiB = 19 * 1024;  // memory-hard: 19 MiB per hash
  unsigned lanes = 1;
};

// Throws std::runtime_error when no hash could be made (no random source,
// no memory).
std::string HashPassword(const std::string& password, const PasswordCost& cost = {});
// False for a wrong password and for a text that is not an Argon2id hash.
bool VerifyPassword(const std::string& password, const std::string& encoded);

}  // namespace cragway::server
