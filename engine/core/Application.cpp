/*
 * Keeps the process-wide application state and turns outside events into engine calls. Focus,
 * pause and quit notices go through Broadcast, which collects components under the scene roots and
 * calls one hook on them. Quitting only records a flag and an exit code to be polled, and
 * RequestQuit consults the optional question first. Path getters combine overrides set in code,
 * environment variables and built-in defaults.
 */
#include "engine/core/Application.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {
namespace {
std::string g_dataDir, g_cacheDir, g_assetsDir;

std::string XdgDir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  // A relative value counts as unset: with XDG_DATA_HOME=data and HOME=/home/u the result is
  // /home/u/.local/share/cragway.
  if (v && *v && v[0] == '/') return std::string(v) + "/cragway";
  const char* home = std::getenv("HOME");
  std::string h = home && *home ? home : "/tmp";
  return h + "/" + fallback + "/cragway";
}

const std::string& Ensure(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A failure is only logged; the caller still gets the path and meets the error when it uses the
  // directory.
  if (ec) Log::Error("Cannot create directory " + dir + ": " + ec.message());
  return dir;
}

void Broadcast(Hook hook, const std::function<void(Component&)>& call) {
  // Targets are collected as Refs before the first call, because a handler may destroy or disable
  // others; each is resolved and checked again just before its turn.
  std::vector<Ref<Component>> targets;
  SceneManager::ForEachRoot([&](GameObject& root) {
    for (Component* c : root.GetComponentsInChildren<Component>())
      if (c->type().has(hook)) targets.emplace_back(c);
  });
  for (auto& r : targets)
    if (Component* c = r.get(); c && c->isActiveAndEnabled()) {
      try {
        call(*c);
      } catch (const std::exception& e) {
        Log::Error(c->type().name() + " failed: " + e.what());
      }
    }
}
}  // namespace

std::string Application::version() { return CRAGWAY_VERSION; }

void Application::setHeadless(bool h) {
  headless_ = h;
  Time::simulatedClock_ = h;
}
std::string Application::platformName() { return "Linux"; }

void Application::Quit(int code) {
  quitRequested_ = true;
  exitCode_ = code;
}

namespace {
struct QuitQuestion {
  const void* owner = nullptr;
  std::function<bool()> ask;
};
QuitQuestion& TheQuitQuestion() {
  static QuitQuestion q;
  return q;
}
}  // namespace

void Application::RequestQuit() {
  // A copy: the question may replace itself while it runs.
  std::function<bool()> ask = TheQuitQuestion().ask;
  if (ask && ask()) return;
  Quit(0);
}

void Application::SetQuitQuestion(const void* owner, std::function<bool()> ask) {
  TheQuitQuestion() = {owner, std::move(ask)};
}

void Application::ClearQuitQuestion(const void* owner) {
  // Setting a question replaces the owner too, so a late clear from the previous owner leaves the
  // newer question in place.
  if (TheQuitQuestion().owner == owner) TheQuitQuestion() = {};
}

void Application::NotifyFocus(bool focused) {
  // Repeated reports are dropped, so handlers see changes only. The flag is stored before the
  // broadcast, so isFocused() already gives the new value inside a handler.
  if (focused_ == focused) return;
  focused_ = focused;
  Broadcast(HookApplicationFocus, [focused](Component& c) { c.OnApplicationFocus(focused); });
}

void Application::NotifyPause(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  Broadcast(HookApplicationPause, [paused](Component& c) { c.OnApplicationPause(paused); });
}

void Application::NotifyQuit() {
  Broadcast(HookApplicationQuit, [](Component& c) { c.OnApplicationQuit(); });
}

std::string Application::persistentDataPath() {
  return Ensure(g_dataDir.empty() ? XdgDir("XDG_DATA_HOME", ".local/share") : g_dataDir);
}

std::string Application::temporaryCachePath() {
  return Ensure(g_cacheDir.empty() ? XdgDir("XDG_CACHE_HOME", ".cache") : g_cacheDir);
}

void Application::setPersistentDataPath(std::string dir) { g_dataDir = std::move(dir); }
void Application::setTemporaryCachePath(std::string dir) { g_cacheDir = std::move(dir); }

namespace {
// <prefix>/share/cragway/<folder> beside an installed executable, else the
// build's own folder. Looked up once: the executable does not move.
std::string InstalledOr(const char* folder, const char* fallback) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // For example, /usr/bin/game leads to /usr/share/cragway/assets when the folder is "assets".
    auto installed = exe.parent_path().parent_path() / "share" / "cragway" / folder;
    if (std::filesystem::is_directory(installed, ec)) return installed.string();
  }
  return fallback;
}
}  // namespace

std::string Application::assetsPath() {
  // The override beats the environment variable here. Both are looked at on each call, while the
  // installed or build folder is fixed at first use.
  if (!g_assetsDir.empty()) return g_assetsDir;
  if (const char* v = std::getenv("CRAGWAY_ASSETS"); v && *v) return v;
  static const std::string found = InstalledOr("assets", CRAGWAY_SOURCE_ASSETS);
  return found;
}

void Application::setAssetsPath(std::string dir) { g_assetsDir = std::move(dir); }

std::string Application::generatedAssetsPath() {
  if (const char* v = std::getenv("CRAGWAY_GENERATED_ASSETS"); v && *v) return v;
  static const std::string found = InstalledOr("generated-assets", CRAGWAY_GENERATED_ASSETS);
  return found;
}

std::string Application::AssetPath(const std::string& relative) {
  std::error_code ec;
  std::string generated = generatedAssetsPath() + "/" + relative;
  // Checked on each call, so a file generated later is picked up. The data folder's path is
  // returned without a check and may name nothing.
  if (std::filesystem::exists(generated, ec)) return generated;
  return assetsPath() + "/" + relative;
}

bool Application::OpenURL(const std::string& url) {
  // Only web and mail addresses; handed to xdg-open as one argument, never through a shell.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0 && url.rfind("mailto:", 0) != 0) {
    Log::Warning("Not opening address: " + url);
    return false;
  }
  if (headless_) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Double fork so the browser is not our child.
    if (fork() == 0) {
      execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
    }
    // Reached by the middle process at once, and by the grandchild if execlp fails. _exit skips
    // the exit handlers and stream flushing copied from the parent.
    _exit(0);
  }
  int status = 0;
  // Reaps the middle process so that no zombie stays. The status is not examined: true means a
  // launch was tried, not that a browser opened.
  waitpid(pid, &status, 0);
  return true;
}

}  // namespace engine
