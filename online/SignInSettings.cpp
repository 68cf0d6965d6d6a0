#include "online/SignInSettings.h"

#include <spawn.h>
#include <sys/wait.h>

#include <optional>

#include "engine/storage/PlayerPrefs.h"

extern char** environ;

namespace cragway {
namespace {

std::optional<SignInSettings>& Override() {
  static std::optional<SignInSettings> s;
  return s;
}

SignInSettings::BrowserOpener& Opener() {
  static SignInSettings::BrowserOpener opener;
  return opener;
}

// xdg-open in a process of its own, whose child it leaves to the desktop:
// the game neither waits for the browser nor keeps a zombie.
bool XdgOpen(const std::string& url) {
  // The address is one argument (no shell), so nothing in it is run.
  std::string program = "xdg-open";
  std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // xdg-open hands the address to the browser and ends.
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return true;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

SignInSettings SignInSettings::Stored() {
  SignInSettings s;
  using engine::PlayerPrefs;
  s.issuer = PlayerPrefs::GetString(IssuerKey, "");
  s.clientId = PlayerPrefs::GetString(ClientIdKey, s.clientId);
  if (s.clientId.empty()) s.clientId = "cragway";
  s.scopes = PlayerPrefs::GetString(ScopesKey, "");
  while (!s.issuer.empty() && s.issuer.back() == '/') s.issuer.pop_back();
  return s;
}

void SignInSettings::Store(const SignInSettings& s) {
  using engine::PlayerPrefs;
  PlayerPrefs::SetString(IssuerKey, s.issuer);
  PlayerPrefs::SetString(ClientIdKey, s.clientId);
  PlayerPrefs::SetString(ScopesKey, s.scopes);
  PlayerPrefs::Save();
}

SignInSettings SignInSettings::Current() { return Override() ? *Override() : Stored(); }
void SignInSettings::Use(SignInSettings settings) { Override() = std::move(settings); }
void SignInSettings::UseStored() { Override().reset(); }

void SignInSettings::SetBrowserOpener(BrowserOpener opener) { Opener() = std::move(opener); }

bool SignInSettings::OpenBrowser(const std::string& url) { return Opener() ? Opener()(url) : XdgOpen(url); }

}  // namespace cragway
