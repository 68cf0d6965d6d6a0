/*
 * Stands in for a share sheet on the desktop: an address or text goes to the clipboard, a picture
 * is copied into the user's pictures folder, and one toast reports both outcomes. Invite builds
 * the address and goes through Share, which picks the content and passes it to DoShare on the
 * single instance, made when first needed. Helper programs are started with fork and exec.
 */
#include "services/NativeShare.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "services/Localization.h"

namespace cragway {

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Runs a program without a shell and gives its first line of output; empty
// when it cannot run or fails.
std::string FirstLineOf(const char* program, const char* argument) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  pid_t pid = fork();
  if (pid < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return {};
  }
  if (pid == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    // execlp returns only on failure. _exit then leaves without running the exit handlers copied
    // from the game, and 127 makes the parent return an empty string.
    execlp(program, program, argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its own write end, or read would never report end of file.
  close(pipeEnds[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Output past the limit is still read but thrown away, so the program never blocks on a full
    // pipe. The size is checked before appending, so up to 4095 + 512 = 4607 bytes can be kept.
    if (out.size() < 4096) out.append(buffer, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  // Without a newline find gives npos and the whole output is returned.
  return out.substr(0, out.find('\n'));
}

// Opens a file with the desktop's program for it, as its own process.
void OpenFile(const std::string& path) {
  pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    // Double fork so the viewer is not our child.
    if (fork() == 0) {
      execlp("xdg-open", "xdg-open", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  // Collects the first child, which exits right after its own fork, so the wait does not last as
  // long as the viewer runs.
  waitpid(pid, &status, 0);
}

std::string Replace0(std::string text, const std::string& value) {
  // Only the first "{0}" is replaced; a translation without one comes back unchanged.
  if (size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
  return text;
}

}  // namespace

void NativeShare::Awake() {
  if (!instance) instance = this;
  toast_ = gameObject().AddComponent<Toast>();
}

void NativeShare::OnDestroy() {
  // Only the registered instance clears the pointer, so destroying a duplicate leaves the working
  // one in place.
  if (instance.get() == this) instance = nullptr;
}

NativeShare& NativeShare::Instance() {
  if (NativeShare* existing = instance.get()) return *existing;
  GameObject* host = GameObject::Create("NativeShare");
  GameObject::DontDestroyOnLoad(host);
  return *host->AddComponent<NativeShare>();
}

Toast& NativeShare::toast() {
  if (!toast_) toast_ = gameObject().AddComponent<Toast>();
  return *toast_;
}

std::string NativeShare::InviteAddress(const std::string& linkBase, const std::optional<std::string>& code) {
  // Without a code the bare base is shared. With "AB12" the result is the base plus "i/AB12"; no
  // slash is added between them, so the base has to end in one.
  if (!code || code->empty()) return linkBase;
  return linkBase + "i/" + *code;
}

void NativeShare::Invite() {
  Instance();
  const std::string address =
      InviteAddress(GameServices::online().invitationLinkBase(), GameManager::invite());
  Share(Localization::GetText("friends.invite"), std::nullopt, std::nullopt, std::nullopt, address);
}

void NativeShare::Share(const std::optional<std::string>& title, const std::optional<std::string>& subject,
                        const std::optional<std::string>& text, const std::optional<std::string>& imagePath,
                        const std::optional<std::string>& url) {
  // The title and subject name a share sheet and a message; the clipboard
  // takes only the content.
  (void)title, (void)subject;
  // A non-empty address wins over the text, which is then not copied at all.
  const bool isAddress = url && !url->empty();
  const std::string content = isAddress ? *url : text.value_or("");
  Instance().DoShare(content, isAddress, imagePath);
}

void NativeShare::DoShare(const std::string& content, bool isAddress, const std::optional<std::string>& imagePath) {
  std::string message;
  if (!content.empty()) {
    if (SDL_SetClipboardText(content.c_str()) == 0) {
      message = Localization::GetText(isAddress ? "share.linkCopied" : "share.textCopied");
    } else {
      Log::Warning(std::string("Could not copy to the clipboard: ") + SDL_GetError());
      message = Localization::GetText("share.copyFailed");
    }
  } else if (!imagePath || imagePath->empty()) {
    // An invitation before the service has answered has no address yet.
    message = Localization::GetText("share.noLink");
  }

  // The picture is handled whatever the clipboard did; its line is appended so that the first
  // result stays visible.
  if (imagePath && !imagePath->empty()) {
    std::string saved = SavePicture(*imagePath);
    if (!saved.empty()) {
      savedPicture_ = saved;
      std::string line = Replace0(Localization::GetText("share.pictureSaved"), fs::path(saved).parent_path().string());
      message = message.empty() ? line : message + " " + line;
      // The path is captured by value because the button can be pressed after this method has
      // returned.
      toast().Show(message, Localization::GetText("share.open"), [saved] { OpenFile(saved); });
      return;
    }
    message = message.empty() ? Localization::GetText("share.pictureFailed")
                              : message + " " + Localization::GetText("share.pictureFailed");
  }
  toast().Show(message);
}

std::string NativeShare::PicturesFolder() {
  std::string pictures = FirstLineOf("xdg-user-dir", "PICTURES");
  // Anything but an absolute path, including the empty result of a missing or failing tool, falls
  // back to Pictures under HOME, or under /tmp when HOME is unset or empty.
  if (pictures.empty() || pictures.front() != '/') {
    const char* home = std::getenv("HOME");
    pictures = std::string(home && *home ? home : "/tmp") + "/Pictures";
  }
  return pictures + "/Cragway";
}

std::string NativeShare::SavePicture(const std::string& imagePath) {
  std::error_code ec;
  const fs::path folder = PicturesFolder();
  fs::create_directories(folder, ec);
  // A folder that already exists is no error here.
  if (ec) {
    Log::Error("Could not make the folder " + folder.string() + ": " + ec.message());
    return {};
  }
  // A new name for every picture, so an earlier one is never overwritten.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
  const std::string extension = fs::path(imagePath).extension().string();
  fs::path target = folder / ("Cragway " + std::string(stamp) + (extension.empty() ? ".png" : extension));
  // A second picture within the same second gets " (2)" before its extension, the next " (3)", up
  // to " (99)".
  for (int n = 2; fs::exists(target, ec) && n < 100; ++n)
    target = folder / ("Cragway " + std::string(stamp) + " (" + std::to_string(n) + ")" +
                       (extension.empty() ? ".png" : extension));
  // With copy_options::none an existing target is an error, so even with every numbered name taken
  // the copy fails and no earlier picture is replaced.
  fs::copy_file(imagePath, target, fs::copy_options::none, ec);
  if (ec) {
    Log::Error("Could not save the picture " + target.string() + ": " + ec.message());
    return {};
  }
  return target.string();
}

ENGINE_REGISTER_COMPONENT(NativeShare)

}  // namespace cragway
