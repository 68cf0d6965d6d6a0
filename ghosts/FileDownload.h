// Fetching a file from an address into a temporary file. The online client
// provides the network implementation; until it sets it, addresses of local
// files ("file:///...") are served so that ghosts can be added in tests and
// tools.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Services.h"

namespace cragway {

class IFileDownload {
 public:
  virtual ~IFileDownload() = default;
  // Calls `done` on the main thread with the path of a temporary file holding
  // what the address gave, or with nothing on failure. The receiver owns the
  // temporary file (it moves or deletes it).
  virtual void DownloadFile(const std::string& url, std::function<void(std::optional<std::string> path)> done) = 0;

  // Local files only (LocalFileDownload).
  static std::shared_ptr<IFileDownload> BuiltIn();
};

// Copies "file://" addresses of regular files into the temporary cache
// directory; refuses every other address.
class LocalFileDownload final : public IFileDownload {
 public:
  void DownloadFile(const std::string& url, std::function<void(std::optional<std::string>)> done) override;
};

// The accessors over the service slot (engine/core/Services.h).
class FileDownloads {
 public:
  static IFileDownload& Get() { return engine::Services::Get<IFileDownload>(); }
  // In force until the next Runtime::Reset; nullptr restores the local-file
  // implementation.
  static void Set(engine::ServiceHandle<IFileDownload> downloads) {
    engine::Services::Set<IFileDownload>(std::move(downloads));
  }
};

}  // namespace cragway
