#include "ghosts/FileDownload.h"

#include <atomic>
#include <unistd.h>

#include <filesystem>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"

namespace cragway {

std::shared_ptr<IFileDownload> IFileDownload::BuiltIn() { return std::make_shared<LocalFileDownload>(); }

void LocalFileDownload::DownloadFile(const std::string& url, std::function<void(std::optional<std::string>)> done) {
  static std::atomic<int> serial{0};
  const std::string prefix = "file://";
  if (url.rfind(prefix, 0) != 0) {
    engine::Log::Warning("Cannot download " + url + ": only local files are served without the online client");
    done(std::nullopt);
    return;
  }
  std::string source = url.substr(prefix.size());
  std::error_code ec;
  if (source.empty() || source[0] != '/' || !std::filesystem::is_regular_file(source, ec)) {
    done(std::nullopt);
    return;
  }
  // Process id plus counter keeps names apart between running processes and between calls.
  std::string target = engine::files::Join(engine::Application::temporaryCachePath(),
                                           "download-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  // Overwriting allows for a leftover file from an earlier process with the same id.
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    engine::Log::Error("Cannot download " + url + ": " + ec.message());
    done(std::nullopt);
    return;
  }
  done(target);
}

}  // namespace cragway
