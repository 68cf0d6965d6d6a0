// Every test process runs headless with fresh temporary data and cache
// directories, removed at the end. After every test the world is emptied
// (Runtime::Reset), which also puts every service slot back to its stand-in:
// a test sets its fakes and never restores them by hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "engine/storage/PlayerPrefs.h"

namespace cragway::test {

class TestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cragway-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    root_ = mkdtemp(buf.data());
    engine::Application::setPersistentDataPath(root_ + "/data");
    engine::Application::setTemporaryCachePath(root_ + "/cache");
    engine::Application::setHeadless(true);
    engine::PlayerPrefs::Reload();
  }
  void TearDown() override {
    engine::Runtime::Reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::string root_;
};

// Empties the world after every test, whatever its fixture.
class ResetAfterEachTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override { engine::Runtime::Reset(); }
};

// Fixture: an empty world before and after each test.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Runtime::Reset(); }
  void TearDown() override { engine::Runtime::Reset(); }
  // Runs `n` frames of `dt` seconds.
  void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) engine::Runtime::Get().Frame(dt);
  }
};

}  // namespace cragway::test
