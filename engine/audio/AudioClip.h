// AudioClip: decoded PCM (16-bit, interleaved) loaded from WAV or Ogg Vorbis
// files under assets/, or made from generated samples. Shared like other
// assets; the backend's copy of the samples is made when first played.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
 public:
  // Longest clip accepted from a file, in sample frames (10 minutes at 48 kHz).
  static constexpr uint64_t kMaxFrames = 48000ull * 600ull;

  // From interleaved samples in -1..1. Null (logged) when the arguments are
  // out of range (channels 1..2, frequency 1000..192000).
  static std::shared_ptr<AudioClip> Create(const std::string& name, const std::vector<float>& samples, int channels,
                                           int frequency);
  // Decodes WAV or Ogg Vorbis bytes; null (logged) when malformed or too long.
  static std::shared_ptr<AudioClip> FromMemory(const std::string& name, const std::vector<uint8_t>& bytes);
  // Loads assets/<path>, cached by path; null (logged) when missing or invalid.
  static std::shared_ptr<AudioClip> Load(const std::string& path);
  static void ClearCache();

  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  const std::string& name() const { return name_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Sample frames per channel.
  uint64_t samples() const { return pcm_.size() / static_cast<size_t>(channels_); }
  float length() const { return static_cast<float>(samples()) / static_cast<float>(frequency_); }
  const std::vector<int16_t>& pcm() const { return pcm_; }
  // Where it was loaded from (empty for generated clips).
  const std::string& assetPath() const { return assetPath_; }

  // ---- used by the audio backend ----
  uint32_t backendBuffer = 0;
  uint64_t backendGeneration = 0;

 private:
  AudioClip() = default;
  std::string name_, assetPath_;
  int channels_ = 1, frequency_ = 44100;
  std::vector<int16_t> pcm_;
};

}  // namespace engine
