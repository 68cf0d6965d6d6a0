// Audio state machine on the silent backend (tests run headless).
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioFields.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneIO.h"
#include "tests/support/TempAssets.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway::test {
namespace {

// Drives audio sources, the listener, mixers and clips through simulated time and checks playback
// position, gain and load results. Clips are generated sine tones or WAV bytes built in memory;
// sources sit on objects of the test world and advance as a test runs frames of 0.1 s. Pause and
// volume of the listener are set through static calls, so one call reaches the sources of a whole
// test except those that opt out. Mixer tests parse one shared JSON text, and the loading tests
// write real files to see when a cached clip is replaced.
std::shared_ptr<AudioClip> Tone(float seconds, int rate = 8000) {
  // Mono, so one float is one frame: 1.0 s at 8000 Hz gives 8000 samples. The cast drops any
  // fraction of a sample.
  std::vector<float> s(static_cast<size_t>(seconds * static_cast<float>(rate)));
  for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(static_cast<float>(i) * 0.1f);
  return AudioClip::Create("tone", s, 1, rate);
}

class AudioTest : public WorldTest {
 protected:
  // A null clip is allowed, for sources that play one-shots alone. The caller gets a plain pointer
  // to a component of the new object and must not delete it.
  AudioSource* Source(std::shared_ptr<AudioClip> clip, bool playOnAwake = false) {
    // Set up while inactive, as loading does, so that playOnAwake sees the clip.
    GameObject* g = GameObject::Create("Speaker");
    g->SetActive(false);
    auto* s = g->AddComponent<AudioSource>();
    s->playOnAwake = playOnAwake;
    s->clip = std::move(clip);
    g->SetActive(true);
    return s;
  }
  // Frames of 0.1 s real time.
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s * 10)), 0.1); }
};

TEST_F(AudioTest, HeadlessRunsUseTheSilentBackend) {
  EXPECT_TRUE(AudioBackend::Get().silent());
}

TEST_F(AudioTest, SourceStatesFollowTimeAndPitch) {
  auto clip = Tone(1.0f);
  ASSERT_NEAR(clip->length(), 1.0f, 1e-4f);
  AudioSource* s = Source(clip);
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  // Five frames of 0.1 s at pitch 1 bring the position to 0.5 s.
  Seconds(0.5f);
  EXPECT_NEAR(s->time(), 0.5f, 1e-3f);
  s->Pause();
  Seconds(0.3f);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.5f, 1e-3f);
  s->UnPause();
  // 0.5 s played before the pause plus 0.6 s now makes 1.1 s, past the end of the clip. The paused
  // 0.3 s must not count.
  Seconds(0.6f);
  EXPECT_FALSE(s->isPlaying());  // the clip's second has passed
  // Running out rewinds to zero just as Stop does, whereas Pause keeps the position.
  EXPECT_EQ(s->time(), 0);

  // At pitch 2 a one-second clip lasts half a second.
  s->pitch = 2;
  s->Play();
  // 0.4 s at pitch 2 covers 0.8 s of the clip; the next 0.2 s bring it to 1.2 s, past the end.
  Seconds(0.4f);
  EXPECT_TRUE(s->isPlaying());
  Seconds(0.2f);
  EXPECT_FALSE(s->isPlaying());

  // Looping wraps around.
  s->pitch = 1;
  s->loop = true;
  s->Play();
  // 1.3 s in a looping clip of 1 s leaves 0.3 s of the second pass.
  Seconds(1.3f);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.3f, 1e-3f);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0);
}

TEST_F(AudioTest, PlayOnAwakeAndDisablingStop) {
  AudioSource* s = Source(Tone(2.0f), true);
  Frames(1, 0.1);
  EXPECT_TRUE(s->isPlaying());
  s->setEnabled(false);
  // Checked without running a frame: disabling must stop playback at once, and enabling must
  // restart it at once.
  EXPECT_FALSE(s->isPlaying());
  s->setEnabled(true);  // plays again from the start, as on creation
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(s->time(), 0);
}

TEST_F(AudioTest, OneShotsOverlapAndEnd) {
  AudioSource* s = Source(nullptr);
  auto shortClip = Tone(0.3f), longClip = Tone(0.8f);
  s->PlayOneShot(shortClip, 0.5f);
  s->PlayOneShot(longClip);
  // The same clip a second time counts as a separate one-shot, so three are running.
  s->PlayOneShot(shortClip);
  EXPECT_EQ(s->oneShotCount(), 3);
  EXPECT_FALSE(s->isPlaying());  // one-shots are not the main clip
  // After 0.5 s both 0.3 s clips have ended and the 0.8 s one remains; 0.4 s more brings it to 0.9
  // s and ends it.
  Seconds(0.5f);
  EXPECT_EQ(s->oneShotCount(), 1);
  Seconds(0.4f);
  EXPECT_EQ(s->oneShotCount(), 0);
}

TEST_F(AudioTest, ListenerPauseHoldsAllButIgnoringSources) {
  AudioSource* world = Source(Tone(5.0f));
  AudioSource* music = Source(Tone(5.0f));
  music->ignoreListenerPause = true;
  world->Play();
  music->Play();
  Seconds(0.5f);
  AudioListener::setPause(true);
  // The world source holds at 0.5 s while the music goes on from 0.5 to 1.5 s.
  Seconds(1.0f);
  EXPECT_NEAR(world->time(), 0.5f, 1e-3f);
  EXPECT_NEAR(music->time(), 1.5f, 1e-3f);
  // A click played on an ignoring source during the pause runs out too.
  music->PlayOneShot(Tone(0.2f));
  Seconds(0.3f);
  EXPECT_EQ(music->oneShotCount(), 0);
  AudioListener::setPause(false);
  // The world source resumes from 0.5 s and reaches 1.0 s; none of the 1.3 s spent in the pause is
  // caught up.
  Seconds(0.5f);
  EXPECT_NEAR(world->time(), 1.0f, 1e-3f);
}

TEST_F(AudioTest, StoppedSourcesKeepDelaysAndTheListenerHold) {
  AudioSource* s = Source(Tone(2.0f));
  Seconds(0.5f);  // stopped: nothing advances
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0);
  s->PlayDelayed(0.25f);
  // Two frames use up 0.2 of the 0.25 s delay, so playback is still waiting.
  Seconds(0.2f);
  EXPECT_FALSE(s->isPlaying());
  Seconds(0.2f);  // starts in the first of these frames
  EXPECT_TRUE(s->isPlaying());
  // The delay runs out inside the third frame, yet that frame counts in full: two frames give 0.2
  // s, not the 0.15 s left after the exact delay.
  EXPECT_NEAR(s->time(), 0.2f, 1e-3f);
  // Stopped while the listener pauses, then played: held until the pause ends.
  s->Stop();
  AudioListener::setPause(true);
  Seconds(0.3f);
  // Play is accepted during the pause, but the position stays at zero until the listener resumes.
  s->Play();
  Seconds(0.5f);
  EXPECT_EQ(s->time(), 0);
  AudioListener::setPause(false);
  Seconds(0.5f);
  EXPECT_NEAR(s->time(), 0.5f, 1e-3f);
  // A delay set during the pause waits for its end.
  s->Stop();
  AudioListener::setPause(true);
  s->PlayDelayed(0.2f);
  // The pause lasts longer than the 0.2 s delay, so a delay that kept counting down would have
  // started the clip by now.
  Seconds(0.5f);
  EXPECT_FALSE(s->isPlaying());
  AudioListener::setPause(false);
  Seconds(0.3f);
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioTest, ListenerVolumeAndMuteScaleTheGain) {
  AudioSource* a = Source(Tone(1));
  AudioSource* b = Source(Tone(1));
  a->volume = 0.5f;
  b->volume = 0.5f;
  b->ignoreListenerVolume = true;
  AudioListener::setVolume(0.5f);
  // Source volume times listener volume: 0.5 * 0.5 = 0.25. The other source leaves the listener
  // out and keeps 0.5. No frame is needed, the gain follows the settings directly.
  EXPECT_FLOAT_EQ(a->effectiveGain(), 0.25f);
  EXPECT_FLOAT_EQ(b->effectiveGain(), 0.5f);
  a->mute = true;
  EXPECT_FLOAT_EQ(a->effectiveGain(), 0);
}

// The snapshots come in two independent pairs: one pair sets Master, the other Music. Switching
// within one pair therefore leaves the other group's level alone, which the blend test relies on.
// Parents are listed before their children.
const char* kMixer = R"({
  "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}, {"name": "SFX", "parent": "Master"}],
  "exposed": {"sfxVolume": "SFX"},
  "snapshots": {
    "AudioOn": {"Master": 0}, "AudioOff": {"Master": -80},
    "Menu": {"Music": 0}, "Gameplay": {"Music": -20}
  },
  "startSnapshot": "AudioOn"
})";

TEST_F(AudioTest, SnapshotsBlendOverTime) {
  auto mixer = AudioMixer::FromJson("Test", Json::parse(kMixer));
  AudioMixerGroup* music = mixer->FindGroup("Music");
  ASSERT_NE(music, nullptr);
  // The start snapshot does not mention Music, so the group begins at full gain.
  EXPECT_FLOAT_EQ(music->gain(), 1);
  mixer->FindSnapshot("Gameplay").TransitionTo(1.0f);
  Seconds(0.5f);
  // Half of -20 dB is -10 dB, a gain of about 0.316. Blending the gains themselves would give
  // 0.55, about -5.2 dB, and fail here.
  EXPECT_NEAR(20 * std::log10(music->gain()), -10.0f, 0.05f);  // half way, in decibels
  Seconds(0.6f);
  EXPECT_NEAR(20 * std::log10(music->gain()), -20.0f, 0.05f);
  EXPECT_EQ(mixer->currentSnapshot(), "Gameplay");
  // The parent's volume multiplies: muting the master silences the music.
  mixer->FindSnapshot("AudioOff").TransitionTo(0);
  // A transition of zero seconds applies without a frame, and -80 dB counts as exact silence
  // rather than the 0.0001 the formula would give.
  EXPECT_EQ(music->gain(), 0);

  // A source routed to a group follows it.
  AudioSource* s = Source(Tone(1));
  // The pointer refers to the group but shares ownership of the mixer, so the mixer stays alive as
  // long as a source is routed to it.
  s->outputAudioMixerGroup = std::shared_ptr<AudioMixerGroup>(mixer, mixer->FindGroup("SFX"));
  // SFX has no cut of its own; the silence comes from its parent Master, and lifting that restores
  // the gain to 1.
  EXPECT_EQ(s->effectiveGain(), 0);
  mixer->FindSnapshot("AudioOn").TransitionTo(0);
  EXPECT_FLOAT_EQ(s->effectiveGain(), 1);
}

TEST_F(AudioTest, ExposedParametersInDecibels) {
  auto mixer = AudioMixer::FromJson("Test", Json::parse(kMixer));
  // Starts at a value other than the expected 0, so the check below proves that GetFloat wrote it.
  float db = 1;
  ASSERT_TRUE(mixer->GetFloat("sfxVolume", db));
  EXPECT_EQ(db, 0);
  ASSERT_TRUE(mixer->SetFloat("sfxVolume", -80));
  EXPECT_EQ(mixer->FindGroup("SFX")->gain(), 0);
  // A snapshot does not undo a parameter that was set.
  mixer->FindSnapshot("Menu").TransitionTo(0);
  ASSERT_TRUE(mixer->GetFloat("sfxVolume", db));
  EXPECT_EQ(db, -80);
  EXPECT_FALSE(mixer->SetFloat("nope", 0));
  EXPECT_FALSE(mixer->GetFloat("nope", db));
}

TEST_F(AudioTest, BadMixersAreRejectedWithTheReason) {
  struct Case {
    const char* json;
    const char* reason;
  };
  // Each text breaks one rule: there must be a group, a parent must be listed before its child,
  // and exposed names and snapshots must refer to existing groups. The reason is matched as a part
  // of the message.
  for (const Case& c : {Case{R"({"groups": []})", "groups"},
                        Case{R"({"groups": [{"name": "A", "parent": "B"}, {"name": "B"}]})", "parent"},
                        Case{R"({"groups": [{"name": "A"}], "exposed": {"v": "Z"}})", "names no group"},
                        Case{R"({"groups": [{"name": "A"}], "snapshots": {"S": {"Q": 0}}})", "Q"}}) {
    try {
      AudioMixer::FromJson("Bad", Json::parse(c.json));
      ADD_FAILURE() << c.json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// Builds a 16-bit PCM WAV with a 44-byte header. Samples are interleaved, so for stereo the vector
// holds two entries per frame.
std::vector<uint8_t> Wav(int channels, int rate, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  // Low byte first, as RIFF requires: 36 becomes 36, 0, 0, 0.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
  uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts what follows this field: 36 more header bytes plus the samples.
  u32(36 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per frame: stereo at 22050 Hz gives 88200 and 4.
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(data);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return b;
}

TEST_F(AudioTest, ClipsFromWavAndGeneratedSamples) {
  std::vector<int16_t> pcm(22050 * 2, 1000);
  auto clip = AudioClip::FromMemory("w", Wav(2, 22050, pcm));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_NEAR(clip->length(), 1.0f, 1e-4f);
  EXPECT_EQ(clip->pcm()[5], 1000);

  LogCapture log;
  EXPECT_EQ(AudioClip::FromMemory("junk", std::vector<uint8_t>(100, 7)), nullptr);
  auto truncated = Wav(1, 8000, pcm);
  // Cuts inside the format chunk, before the data chunk begins.
  truncated.resize(30);
  EXPECT_EQ(AudioClip::FromMemory("cut", truncated), nullptr);
  EXPECT_EQ(AudioClip::FromMemory("ogg", {'O', 'g', 'g', 'S', 0, 0}), nullptr);
  EXPECT_EQ(AudioClip::Create("bad", {0, 0, 0}, 2, 44100), nullptr);  // odd sample count for stereo
  EXPECT_EQ(AudioClip::Create("bad", {0}, 1, 10), nullptr);
}

// Loaded clips are decoded once and shared, across worlds too, until their
// file changes; a broken or removed file is reported at every load.
TEST_F(AudioTest, LoadedClipsAreSharedUntilTheirFileChanges) {
  TempAssets assets;
  const std::string path = "sounds/cache-probe.wav";
  assets.Write(path, Wav(1, 8000, std::vector<int16_t>(800, 100)));
  auto first = AudioClip::Load(path);
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->length(), 0.1f, 1e-4f);
  EXPECT_EQ(AudioClip::Load(path), first);
  // The reset clears the world, but the clip must survive it: equality here compares pointers, not
  // contents.
  Runtime::Reset();
  EXPECT_EQ(AudioClip::Load(path), first) << "an unchanged file is not decoded again";

  assets.Write(path, Wav(1, 8000, std::vector<int16_t>(1600, 200)));
  Runtime::Reset();
  auto longer = AudioClip::Load(path);
  ASSERT_NE(longer, nullptr);
  EXPECT_NE(longer, first);
  EXPECT_NEAR(longer->length(), 0.2f, 1e-4f);
  EXPECT_NEAR(first->length(), 0.1f, 1e-4f) << "holders keep the clip they had";

  // Again 1600 samples, so the size cannot reveal the edit; the touched file time has to.
  assets.Write(path, Wav(1, 8000, std::vector<int16_t>(1600, 300)));  // same size
  assets.Touch(path);
  Runtime::Reset();
  auto same = AudioClip::Load(path);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->pcm()[0], 300);

  assets.Write(path, std::vector<uint8_t>(64, 7));
  // Two rounds, each with its own capture, show that a failed decode is not remembered silently.
  for (int i = 0; i < 2; ++i) {
    Runtime::Reset();
    LogCapture log;
    EXPECT_EQ(AudioClip::Load(path), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 1u) << "load " << i;
  }
  std::filesystem::remove(assets.dir() / path);
  Runtime::Reset();
  LogCapture log;
  EXPECT_EQ(AudioClip::Load(path), nullptr);
  EXPECT_TRUE(log.contains("not found"));
}

TEST_F(AudioTest, SourcesAndSnapshotsLoadFromTemplates) {
  // Mixer assets are looked up by name; register one through a file-less path.
  auto mixer = AudioMixer::FromJson("Inline", Json::parse(kMixer));
  AudioMixerSnapshot snap = mixer->FindSnapshot("Menu");
  ASSERT_TRUE(snap);
  // An unknown snapshot name gives a handle that tests false instead of throwing.
  EXPECT_FALSE(mixer->FindSnapshot("Nope"));
  Prefab::Register("Speaker", Json::parse(R"({"name": "Speaker", "components": [
      {"type": "AudioSource", "loop": true, "pitch": 1.5, "ignoreListenerPause": true, "playOnAwake": false}]})"));
  GameObject* g = Instantiate(Prefab::Require("Speaker"));
  auto* s = g->GetComponent<AudioSource>();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->loop);
  EXPECT_FLOAT_EQ(s->pitch, 1.5f);
  EXPECT_TRUE(s->ignoreListenerPause);
  LogCapture log;
  // The group is written as mixer, colon, group. Registering the template succeeds; the unresolved
  // mixer surfaces at load, which then yields no template at all.
  Prefab::Register("BadSpeaker", Json::parse(R"({"name": "S", "components": [
      {"type": "AudioSource", "outputAudioMixerGroup": "Missing:SFX"}]})"));
  EXPECT_EQ(Prefab::Load("BadSpeaker"), nullptr);
  EXPECT_TRUE(log.contains("Missing:SFX"));
}

}  // namespace
}  // namespace cragway::test
