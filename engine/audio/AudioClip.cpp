/*
 * Turns WAV or Ogg Vorbis bytes, or generated float samples, into interleaved 16-bit PCM. Load
 * goes through the shared cache, whose callback hands the file's bytes to FromMemory; that picks a
 * decoder by the leading bytes, not by the file extension. Both decoders fill the same fields and
 * end in one shared length check and trim. Failures are logged and give null, so a half-filled
 * clip never reaches a caller. Only the destructor deals with the backend here.
 */
#include "engine/audio/AudioClip.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/AudioBackend.h"
#include "engine/core/Application.h"
#include "engine/core/AssetFiles.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
// Decoded clips by asset path, shared across worlds. Each is checked against
// its file (which may move between the generated and the data folder) at its
// first use in a world, and decoded again when the file changed.
SharedAssets<AudioClip>& Cache() {
  static SharedAssets<AudioClip> c;
  return c;
}

// Read cursor over bytes owned by the caller, which must outlive the decoding. pos stays within
// 0..size, so the subtraction in OggRead cannot wrap.
struct MemoryFile {
  const std::vector<uint8_t>* bytes;
  size_t pos = 0;
};

// Follows the fread contract that libvorbis expects: it copies what is left when less remains than
// was asked for, and returns whole items. With 10 bytes left and a request for 1 x 4096, it copies
// 10 and returns 10; the next call returns 0, which means end of stream.
size_t OggRead(void* ptr, size_t size, size_t n, void* src) {
  auto* f = static_cast<MemoryFile*>(src);
  size_t want = size * n, left = f->bytes->size() - f->pos, got = std::min(want, left);
  std::memcpy(ptr, f->bytes->data() + f->pos, got);
  f->pos += got;
  return size ? got / size : 0;
}
// An offset landing exactly on the end is accepted, since libvorbis seeks there to learn the
// stream's length. A target outside the data returns -1 and leaves pos unchanged.
int OggSeek(void* src, ogg_int64_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(src);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(f->pos) : static_cast<ogg_int64_t>(f->bytes->size());
  ogg_int64_t to = base + off;
  if (to < 0 || to > static_cast<ogg_int64_t>(f->bytes->size())) return -1;
  f->pos = static_cast<size_t>(to);
  return 0;
}
long OggTell(void* src) { return static_cast<long>(static_cast<MemoryFile*>(src)->pos); }
}  // namespace

AudioClip::~AudioClip() {
  // A buffer id only means something to the backend that made it. Comparing generations first also
  // keeps Get from creating a new backend just to free a buffer of an old one.
  if (backendBuffer && backendGeneration == AudioBackend::generation()) AudioBackend::Get().ReleaseClip(*this);
}

std::shared_ptr<AudioClip> AudioClip::Create(const std::string& name, const std::vector<float>& samples, int channels,
                                             int frequency) {
  // The channel range is tested before the modulo, so zero channels cannot divide by zero. An
  // empty sample list passes and gives a clip of length 0.
  if (channels < 1 || channels > 2 || frequency < 1000 || frequency > 192000 || samples.size() % static_cast<size_t>(channels) != 0) {
    Log::Error("AudioClip " + name + ": " + std::to_string(channels) + " channels at " + std::to_string(frequency) +
               " Hz with " + std::to_string(samples.size()) + " samples is not a valid clip");
    return nullptr;
  }
  std::shared_ptr<AudioClip> c(new AudioClip());
  c->name_ = name;
  c->channels_ = channels;
  c->frequency_ = frequency;
  c->pcm_.resize(samples.size());
  // Scaling by 32767 keeps the range symmetric: -1 becomes -32767 and 1 becomes 32767. Clamping
  // comes first because louder input would not fit in 16 bits.
  for (size_t i = 0; i < samples.size(); ++i)
    c->pcm_[i] = static_cast<int16_t>(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
  return c;
}

std::shared_ptr<AudioClip> AudioClip::FromMemory(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::shared_ptr<AudioClip> c(new AudioClip());
  c->name_ = name;
  // A RIFF container can hold other things than sound, so the form type at byte 8 is checked too.
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes SDL close rw itself, on failure as well, so it is not freed here.
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) {
      Log::Error("AudioClip " + name + ": " + SDL_GetError());
      return nullptr;
    }
    bool ok = spec.channels >= 1 && spec.channels <= 2 && spec.freq >= 1000 && spec.freq <= 192000;
    SDL_AudioCVT cvt;
    if (ok && SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, spec.channels, spec.freq) >= 0) {
      // SDL converts in place, and the data may grow on the way: 8-bit input doubles in size. The
      // work buffer is therefore len times len_mult. Channels and rate stay as they are; only the
      // sample format changes.
      std::vector<uint8_t> work(static_cast<size_t>(len) * static_cast<size_t>(std::max(cvt.len_mult, 1)));
      std::memcpy(work.data(), buf, len);
      cvt.buf = work.data();
      cvt.len = static_cast<int>(len);
      if (cvt.needed) ok = SDL_ConvertAudio(&cvt) == 0;
      size_t outBytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : len;
      if (ok) {
        c->channels_ = spec.channels;
        c->frequency_ = spec.freq;
        c->pcm_.resize(outBytes / 2);
        std::memcpy(c->pcm_.data(), work.data(), c->pcm_.size() * 2);
      }
    } else {
      ok = false;
    }
    SDL_FreeWAV(buf);
    if (!ok) {
      Log::Error("AudioClip " + name + ": unsupported WAV format");
      return nullptr;
    }
  } else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) {
    MemoryFile mf{&bytes};
    OggVorbis_File vf;
    // No close callback, because the bytes belong to the caller.
    ov_callbacks cb{OggRead, OggSeek, nullptr, OggTell};
    if (ov_open_callbacks(&mf, &vf, nullptr, 0, cb) != 0) {
      Log::Error("AudioClip " + name + ": not a readable Ogg Vorbis stream");
      return nullptr;
    }
    vorbis_info* info = ov_info(&vf, -1);
    bool ok = info && info->channels >= 1 && info->channels <= 2 && info->rate >= 1000 && info->rate <= 192000;
    if (ok) {
      c->channels_ = info->channels;
      c->frequency_ = static_cast<int>(info->rate);
      char buf[8192];
      int section = 0;
      while (true) {
        // Asks for little-endian, 2-byte, signed samples. The result is a byte count, at most 8192
        // per call; 0 is the end and a negative value an error, which rejects the whole clip.
        long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        size_t at = c->pcm_.size();
        c->pcm_.resize(at + static_cast<size_t>(n) / 2);
        std::memcpy(&c->pcm_[at], buf, static_cast<size_t>(n) & ~size_t{1});
        // Checked per block, so a small file that decodes to a huge length is stopped early
        // instead of filling memory first.
        if (c->pcm_.size() / static_cast<size_t>(c->channels_) > kMaxFrames) { ok = false; break; }
      }
    }
    ov_clear(&vf);
    if (!ok) {
      Log::Error("AudioClip " + name + ": Ogg Vorbis stream is malformed or too long");
      return nullptr;
    }
  } else {
    Log::Error("AudioClip " + name + ": neither WAV nor Ogg Vorbis");
    return nullptr;
  }
  if (c->pcm_.size() / static_cast<size_t>(c->channels_) > kMaxFrames) {
    Log::Error("AudioClip " + name + ": too long");
    return nullptr;
  }
  // Drops a trailing partial frame: 5 stereo samples become 4.
  c->pcm_.resize(c->pcm_.size() - c->pcm_.size() % static_cast<size_t>(c->channels_));
  return c;
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path) {
  return Cache().Load(path, "Audio clip", [&](const std::vector<uint8_t>& bytes) {
    // "sounds/click.wav" gives "click". Without a slash, npos + 1 wraps to 0 and the whole path is
    // kept; without a dot, so is the whole name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    auto c = FromMemory(name, bytes);
    // Set only here, so a clip made directly by FromMemory or Create has an empty path.
    if (c) c->assetPath_ = path;
    return c;
  });
}

void AudioClip::ClearCache() { Cache().Clear(); }

}  // namespace engine
