// A temporary assets folder for tests that read asset files: set as the
// assets path while it lives, removed afterwards.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Application.h"

namespace cragway::test {

class TempAssets {
 public:
  TempAssets() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cragway-assets-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    engine::Application::setAssetsPath(dir_.string());
  }
  ~TempAssets() {
    engine::Application::setAssetsPath("");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempAssets(const TempAssets&) = delete;
  TempAssets& operator=(const TempAssets&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // Writes `relative` (folders made as needed) and returns its full path.
  std::filesystem::path Write(const std::string& relative, const std::string& text) const {
    return Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::filesystem::path Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    std::filesystem::path p = dir_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  // Moves the file's modification time forward, as a later edit would.
  void Touch(const std::string& relative, std::chrono::seconds by = std::chrono::seconds(5)) const {
    std::filesystem::path p = dir_ / relative;
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + by);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace cragway::test
