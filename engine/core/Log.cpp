/*
 * Filters messages by level and passes them to one process-wide sink, or to stderr when that sink
 * is empty. LogCapture installs its own sink on construction and puts the former one back on
 * destruction, so nested captures must end in reverse order.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
Log::Sink& CurrentSink() {
  static Log::Sink sink;
  return sink;
}
LogLevel g_minimum = LogLevel::Info;

void WriteStderr(LogLevel, std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
}
}  // namespace

void Log::Info(std::string_view m) { Write(LogLevel::Info, m); }
void Log::Warning(std::string_view m) { Write(LogLevel::Warning, m); }
void Log::Error(std::string_view m) { Write(LogLevel::Error, m); }

void Log::Write(LogLevel level, std::string_view message) {
  if (level < g_minimum) return;
  // The sink is copied under the lock but called after it is released, so a sink may itself log or
  // call SetSink without deadlocking on the mutex.
  Sink sink;
  {
    std::lock_guard lock(SinkMutex());
    sink = CurrentSink();
  }
  if (sink) {
    sink(level, message);
  } else {
    WriteStderr(level, message);
  }
}

Log::Sink Log::SetSink(Sink sink) {
  std::lock_guard lock(SinkMutex());
  Sink old = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return old;
}

void Log::SetMinimumLevel(LogLevel level) { g_minimum = level; }

LogCapture::LogCapture(bool alsoForward) : forward_(alsoForward) {
  // The sink holds a raw this pointer, so the capture must stay at one address until its
  // destructor removes the sink.
  previous_ = Log::SetSink([this](LogLevel level, std::string_view text) {
    // The view may not outlive the call, so the text is copied.
    entries_.push_back({level, std::string(text)});
    if (forward_) {
      if (previous_) previous_(level, text); else WriteStderr(level, text);
    }
  });
}

LogCapture::~LogCapture() { Log::SetSink(std::move(previous_)); }

bool LogCapture::contains(std::string_view fragment) const {
  for (const auto& e : entries_)
    if (e.text.find(fragment) != std::string::npos) return true;
  return false;
}

bool LogCapture::contains(LogLevel level, std::string_view fragment) const {
  for (const auto& e : entries_)
    if (e.level == level && e.text.find(fragment) != std::string::npos) return true;
  return false;
}

size_t LogCapture::count(LogLevel level) const {
  size_t n = 0;
  for (const auto& e : entries_) n += e.level == level;
  return n;
}

}  // namespace engine
