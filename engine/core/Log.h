// Plain one-line log messages at three levels, to stderr by default. Tests
// swap the sink to capture what was logged.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  static void Write(LogLevel level, std::string_view message);

  // Replaces the sink; returns the previous one. An empty sink restores stderr.
  static Sink SetSink(Sink sink);
  // Messages below this level are dropped (the default keeps all).
  static void SetMinimumLevel(LogLevel level);
};

// Collects every message while alive, then restores the previous sink.
class LogCapture {
 public:
  struct Entry {
    LogLevel level;
    std::string text;
  };
  explicit LogCapture(bool alsoForward = false);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Entry>& entries() const { return entries_; }
  bool contains(std::string_view fragment) const;
  bool contains(LogLevel level, std::string_view fragment) const;
  size_t count(LogLevel level) const;
  void clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
  Log::Sink previous_;
  bool forward_;
};

}  // namespace engine
