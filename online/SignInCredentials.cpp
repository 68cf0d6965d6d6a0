/*
 * Keeps one sign-in between runs as a JSON text, in the keyring or in a file of the data
 * directory. CredentialStore runs each load or save on its single worker thread and joins the
 * previous one first, so the operations never overlap and take effect in call order. The worker
 * hands its results over under the mutex, and the ready flag tells the main thread when a load is
 * done. Save does not touch the loaded value; only a load replaces it.
 */
#include "online/SignInCredentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <libsecret/secret.h>
#include <nlohmann/json.hpp>

#include <utility>

namespace cragway {
namespace {

// The schema name and the "application" attribute together identify the entry, so look-up, store
// and clear must pass the same ones; a changed name or value would no longer find a sign-in kept
// before.
const SecretSchema* Schema() {
  static const SecretSchema schema = {"org.cragway.SignIn",
                                      SECRET_SCHEMA_NONE,
                                      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// A session bus to ask; without one GLib would try to start a bus of its
// own (autolaunch), which is no keyring either.
bool SessionBusKnown() {
  // A bus counts as known by its address variable or, failing that, by a "bus" entry in the
  // runtime directory. The error_code overload makes a failed look-up read as no bus instead of
  // throwing.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && *runtime && std::filesystem::exists(std::string(runtime) + "/bus", ec);
}

// Why the keyring did not answer, for the log (never the secret).
thread_local std::string t_note;
// Takes ownership of the error and frees it. A null error is accepted and leaves the note as it
// was, so callers can pass theirs on without a test.
void Note(GError* error) {
  if (!error) return;
  t_note = std::string("No keyring answered; the sign-in is kept in the data directory: ") + error->message;
  g_error_free(error);
}

// Has three outcomes: no value when no keyring answered, an empty text when it answered but holds
// nothing, and otherwise the kept text.
std::optional<std::string> KeyringRead() {
  if (!SessionBusKnown()) return std::nullopt;
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "application", "cragway", nullptr);
  if (error) {
    Note(error);
    return std::nullopt;
  }
  if (!secret) return std::string();  // the keyring answered: nothing kept
  std::string out = secret;
  secret_password_free(secret);
  return out;
}

// True when the keyring took the change.
bool KeyringWrite(const std::optional<std::string>& text) {
  if (!SessionBusKnown()) return false;
  GError* error = nullptr;
  if (text) {
    gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "Cragway sign-in", text->c_str(),
                                             nullptr, &error, "application", "cragway", nullptr);
    Note(error);
    return ok;
  }
  secret_password_clear_sync(Schema(), nullptr, &error, "application", "cragway", nullptr);
  if (error) {
    Note(error);
    return false;
  }
  return true;
}

std::optional<std::string> FileRead(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, which then
  // reads as no file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 65536) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// Written as a new file of mode 0600 renamed over the old one.
bool FileWrite(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  // With O_EXCL the open succeeds only if it creates the file itself, which is why a leftover of
  // an interrupted write is unlinked first.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure. The fsync comes before the rename so that the final name
  // does not point to contents that have not reached the disk.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

std::string SignInCredentials::ToText() const {
  return nlohmann::json{{"issuer", issuer},   {"clientId", clientId}, {"userId", userId},
                        {"nickname", nickname}, {"idToken", idToken},   {"expiresAt", expiresAt},
                        {"refreshToken", refreshToken}, {"tokenEndpoint", tokenEndpoint}}
      .dump();
}

std::optional<SignInCredentials> SignInCredentials::FromText(const std::string& text) {
  // With exceptions turned off, a broken text gives a discarded value, which is not an object and
  // so ends at the next test.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  SignInCredentials c;
  auto text_ = [&](const char* key, std::string& out) {
    if (!j.contains(key) || !j[key].is_string()) return false;
    out = j[key].get<std::string>();
    return true;
  };
  // These fields must be present with the right type; the three read after them may be missing and
  // then stay empty.
  if (!text_("issuer", c.issuer) || !text_("clientId", c.clientId) || !text_("userId", c.userId) ||
      !text_("idToken", c.idToken) || !j.contains("expiresAt") || !j["expiresAt"].is_number_integer())
    return std::nullopt;
  text_("nickname", c.nickname);
  text_("refreshToken", c.refreshToken);
  text_("tokenEndpoint", c.tokenEndpoint);
  c.expiresAt = j["expiresAt"].get<int64_t>();
  if (c.userId.empty() || c.idToken.empty()) return std::nullopt;
  return c;
}

CredentialStore::CredentialStore(std::string dataDir) : dataDir_(std::move(dataDir)) {}

CredentialStore::~CredentialStore() { Join(); }

void CredentialStore::Join() {
  if (worker_.joinable()) worker_.join();
}

void CredentialStore::Flush() { Join(); }

void CredentialStore::BeginLoad() {
  // Assigning to a std::thread that is still joinable ends the program, so the earlier work must
  // be joined before a new worker starts.
  Join();
  ready_.store(false, std::memory_order_release);
  worker_ = std::thread([this] {
    std::optional<std::string> text = KeyringRead();
    std::string place = text && !text->empty() ? "keyring" : "";
    // The file is tried both when no keyring answered and when it answered with nothing, so a
    // sign-in saved to the file in a run without a keyring is still found.
    if (!text || text->empty()) {
      text = FileRead(filePath());
      if (text) place = "file";
    }
    std::optional<SignInCredentials> c = text ? SignInCredentials::FromText(*text) : std::nullopt;
    {
      std::lock_guard lock(mutex_);
      // The note is thread-local and would be lost with the worker, so it moves to the shared list
      // here.
      if (!t_note.empty()) notes_.push_back(std::exchange(t_note, {}));
      loaded_ = std::move(c);
      lastPlace_ = loaded_ ? place : "";
    }
    // Set last and with release order: a thread that sees ready() true also sees the loaded value.
    ready_.store(true, std::memory_order_release);
  });
}

std::optional<SignInCredentials> CredentialStore::loaded() {
  std::lock_guard lock(mutex_);
  return loaded_;
}

void CredentialStore::Save(std::optional<SignInCredentials> credentials) {
  Join();
  worker_ = std::thread([this, credentials = std::move(credentials)] {
    std::optional<std::string> text;
    if (credentials) text = credentials->ToText();
    std::string place;
    // The keyring is tried first for a removal as well. If it does not take the change, a text
    // goes to the file and a removal deletes the file.
    if (KeyringWrite(text)) {
      // Kept in the keyring: no copy stays in a file.
      ::unlink(filePath().c_str());
      place = text ? "keyring" : "";
    } else if (text) {
      if (FileWrite(filePath(), *text)) place = "file";
      else t_note = "The sign-in could not be kept in " + filePath();
    } else {
      ::unlink(filePath().c_str());
    }
    std::lock_guard lock(mutex_);
    if (!t_note.empty()) notes_.push_back(std::exchange(t_note, {}));
    lastPlace_ = place;
  });
}

std::vector<std::string> CredentialStore::TakeNotes() {
  std::lock_guard lock(mutex_);
  return std::exchange(notes_, {});
}

std::string CredentialStore::lastPlace() {
  std::lock_guard lock(mutex_);
  return lastPlace_;
}

}  // namespace cragway
