/*
 * Answers the device queries from Linux system files, the launch options and stored preferences.
 * Path puts root_ before the system files' paths, so another directory tree can stand in for them.
 * The launch options are shared by the whole process. SetLaunch has to run before the first
 * isAndroidTV call, which keeps its answer, while lastUrl looks for a newly handed address on each
 * call.
 */
#include "services/DesktopDevice.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <fstream>
#include <system_error>
#include <filesystem>

#include "engine/core/Application.h"
#include "engine/storage/PlayerPrefs.h"

namespace cragway {
namespace {

// Built on first use, so it is ready whenever it is first asked for.
LaunchOptions& Launch() {
  static LaunchOptions options;
  return options;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The first line of a small file, trimmed; empty when unreadable.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  return Trim(line);
}

// A value of an os-release file with its quotes removed.
std::string OsReleaseValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (in && std::getline(in, line)) {
    // The key must start the line and be followed by the equals sign, so "NAME" does not match a
    // PRETTY_NAME line.
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string v = Trim(line.substr(key.size() + 1));
    // The length check keeps a lone quote character from counting as both ends of a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  }
  return {};
}

// Text from a system file kept to printable characters and a sane length.
std::string Printable(const std::string& s) {
  std::string out;
  // Bytes from 0x80 up are kept, so UTF-8 names pass; tabs and line breaks are dropped.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  if (out.size() > 128) out.resize(128);
  return out;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // With the error code, a path that can't be examined counts as absent instead of throwing.
  return std::filesystem::exists(path, ec);
}

// Whether a dpkg file list names `file` as one of its lines.
bool ListsFile(const std::string& list, const std::string& file) {
  std::ifstream in(list);
  std::string line;
  while (in && std::getline(in, line))
    if (line == file) return true;
  return false;
}

std::string OwnExecutable() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

// Trailing slashes go because Path appends an absolute path: "/tree/" becomes "/tree", and "/"
// becomes empty, meaning the real system.
DesktopDevice::DesktopDevice(std::string root, std::string executable)
    : root_(std::move(root)), executable_(std::move(executable)) {
  while (!root_.empty() && root_.back() == '/') root_.pop_back();
}

void DesktopDevice::SetLaunch(LaunchOptions options) { Launch() = std::move(options); }
const LaunchOptions& DesktopDevice::launch() { return Launch(); }

std::string DesktopDevice::Path(const std::string& absolute) const { return root_ + absolute; }

bool DesktopDevice::isAndroidTV() {
  // Worked out once; tvQueries_ counts the evaluations, not the calls.
  if (!isTv_) {
    ++tvQueries_;
    isTv_ = Launch().tv || engine::PlayerPrefs::GetInt(BigPictureKey, 0) == 1;
  }
  return *isTv_;
}

std::optional<std::string> DesktopDevice::installerPackageName() {
  // A Flatpak sandbox always holds this file; the Debian package lists the
  // program among its files; anything else was built from the sources.
  if (Exists(Path("/.flatpak-info"))) return std::string(Flatpak);
  std::string exe = executable_.empty() ? OwnExecutable() : executable_;
  if (!exe.empty() && ListsFile(Path("/var/lib/dpkg/info/cragway.list"), exe)) return std::string(DebianPackage);
  return std::string(SourceTree);
}

bool DesktopDevice::IsGameAddress(const std::string& address) {
  const std::string scheme = "cragway:";
  // The size check also keeps the loop below within the text. "Cragway:x" passes, while "cragway:"
  // with nothing behind it fails.
  if (address.size() <= scheme.size() || address.size() > 2048) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
  for (char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

std::optional<std::string> DesktopDevice::lastUrl() {
  const std::string handed = engine::Application::persistentDataPath() + "/" + IncomingAddressFile;
  if (Exists(handed)) {
    std::string address = FirstLine(handed);
    std::error_code ec;
    // Removed whether or not the address is valid, so a handed address is taken once. A refused
    // one leaves the earlier address in place, and an accepted one stays for later calls.
    std::filesystem::remove(handed, ec);
    if (IsGameAddress(address)) Launch().url = address;
  }
  const auto& url = Launch().url;
  if (!url || url->empty()) return std::nullopt;
  return url;
}

std::string DesktopDevice::deviceModel() const {
  std::string model = Printable(FirstLine(Path("/sys/class/dmi/id/product_name")));
  // Boards without a vendor-set name report placeholders.
  if (!model.empty() && model != "To be filled by O.E.M." && model != "System Product Name") return model;
  // Falls back to the machine type, such as x86_64.
  utsname u{};
  if (uname(&u) == 0 && u.machine[0]) return u.machine;
  return "unknown";
}

std::string DesktopDevice::osVersion() const {
  // The file under /etc is tried first; a missing or empty name there leads on to the next.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::string pretty = Printable(OsReleaseValue(Path(path), "PRETTY_NAME"));
    if (!pretty.empty()) return pretty;
  }
  utsname u{};
  if (uname(&u) == 0) return std::string(u.sysname) + " " + u.release;
  return engine::Application::platformName();
}

}  // namespace cragway
