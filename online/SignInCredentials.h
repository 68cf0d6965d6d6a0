#pragma once

// Where a sign-in is kept between runs: the Secret Service keyring
// (libsecret) and, when no keyring answers, the file "signin" (mode 0600) in
// the data directory. Both are read and written on a thread of their own:
// a keyring that is slow to answer (or asks the user to unlock it) never
// holds a frame, and start-up never waits for it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cragway {

struct SignInCredentials {
  std::string issuer, clientId;
  std::string userId;    // the token's subject
  std::string nickname;  // may be empty
  std::string idToken;   // what the service checks
  int64_t expiresAt = 0;  // Unix seconds
  // For a new ID token once this one has expired (both may be empty).
  std::string refreshToken, tokenEndpoint;

  // The JSON text kept in the keyring or the file; none for a damaged text.
  std::string ToText() const;
  static std::optional<SignInCredentials> FromText(const std::string& text);
};

class CredentialStore {
 public:
  // `dataDir`: where the fallback file lives.
  explicit CredentialStore(std::string dataDir);
  ~CredentialStore();  // waits for a write in progress

  // Starts reading; `ready()` turns true once done (found or not).
  void BeginLoad();
  bool ready() const { return ready_.load(std::memory_order_acquire); }
  std::optional<SignInCredentials> loaded();

  // Replaces (none: removes) the kept sign-in, in the background.
  void Save(std::optional<SignInCredentials> credentials);
  // Waits for the background work (tests, shutdown).
  void Flush();

  // "keyring", "file" or "" (nothing kept): where the last write went.
  std::string lastPlace();

  // What the background work has to say, for the main thread to log.
  std::vector<std::string> TakeNotes();

  std::string filePath() const { return dataDir_ + "/signin"; }

 private:
  void Join();
  std::string dataDir_;
  std::thread worker_;
  std::mutex mutex_;
  std::optional<SignInCredentials> loaded_;
  std::string lastPlace_;
  std::vector<std::string> notes_;
  std::atomic<bool> ready_{false};
};

}  // namespace cragway
