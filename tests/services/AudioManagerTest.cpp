// The audio service on the silent backend: the silent default, the stored
// switches, the mixer snapshots and the click through a paused listener.
#include <cmath>

#include "core/PlayerPrefsHelper.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"
#include "services/AnimationEventListener.h"
#include "services/AnimationSound.h"
#include "services/AudioManager.h"
#include "services/AudioManagerImpl.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway::test {
namespace {

// Exercises the audio service through the static AudioManager calls and through the
// AudioManagerImpl behind them. The fixture clears the stored preferences and the listener's
// global state around each test, so a switch or a pause set in one cannot reach the next. Tests of
// the real service store their preferences first and then call Real(), because the service takes
// its switches from the store when it is made. Sound is judged without hearing it: by log lines,
// source state and mixer gains, with Frames stepping the time in between.
std::shared_ptr<AudioClip> Tone(const std::string& name, float seconds) {
  // One channel at 8000 samples a second: 0.1 s gives 800 samples, 2 s gives 16000. The constant
  // level is enough, as the tests look at timing and state and not at the waveform.
  std::vector<float> s(static_cast<size_t>(seconds * 8000), 0.25f);
  return AudioClip::Create(name, s, 1, 8000);
}

class AudioManagerTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    PlayerPrefs::DeleteAll();
    AudioListener::ResetGlobals();
  }
  // Undoes SetUp in reverse order, so the globals are reset before the base class takes the world
  // down.
  void TearDown() override {
    AudioListener::ResetGlobals();
    PlayerPrefs::DeleteAll();
    WorldTest::TearDown();
  }
  // The service made from the game's audio template.
  AudioManagerImpl& Real() {
    // Registering comes before Instance(), which would otherwise hand out the silent service.
    // OnlyAStoredOneSwitchesOn calls this once per case and relies on each call giving a service
    // that has read the switches anew.
    AudioManager::SetPrefab(PrefabRef{AudioManager::kTemplate});
    auto* impl = dynamic_cast<AudioManagerImpl*>(&AudioManager::Instance());
    EXPECT_NE(impl, nullptr) << "the audio template carries no AudioManagerImpl";
    return *impl;
  }
  static float GroupDb(AudioManagerImpl& a, const std::string& group) {
    float gain = a.audioMixer->FindGroup(group)->gain();
    // Turns a linear gain into decibels: 1 gives 0 dB and 0.1 gives -20 dB. The logarithm of zero
    // is minus infinity, so a silent group is reported as -80, which the tests can compare
    // exactly.
    return gain <= 0 ? -80.0f : 20 * std::log10(gain);
  }
};

// Registers no template, so the first call already lands on the silent service. The setters must
// still be readable afterwards, since callers ask for the mode and switches whether or not
// anything sounds.
TEST_F(AudioManagerTest, WithoutATemplateEverythingIsSilentAndOnlyLogged) {
  LogCapture log;
  AudioManager::PlayClick();
  AudioManager::PlaySfxClip(Tone("boom", 0.1f), 0.5f);
  AudioManager::setMusicMode(MusicMode::Gameplay);
  AudioManager::setMusicOn(false);
  AudioManager::setSfxOn(false);
  AudioManager::setMute(true);
  EXPECT_TRUE(log.contains(LogLevel::Info, "PlayClick"));
  EXPECT_TRUE(log.contains(LogLevel::Info, "Play: boom"));
  EXPECT_EQ(AudioManager::musicMode(), MusicMode::Gameplay);
  EXPECT_FALSE(AudioManager::musicOn());
  EXPECT_FALSE(AudioManager::sfxOn());
  EXPECT_TRUE(AudioManager::mute());
  EXPECT_NE(dynamic_cast<NullAudioManagerImpl*>(&AudioManager::Instance()), nullptr);
  EXPECT_EQ(AudioManager::Instance().gameObject().name(), "NullAudioManagerImpl");
  // The silent service keeps its values in memory only.
  EXPECT_FALSE(PlayerPrefs::HasKey(PlayerPrefsKeys::MusicOn));
  EXPECT_FALSE(PlayerPrefs::HasKey(PlayerPrefsKeys::SfxOn));
}

TEST_F(AudioManagerTest, OnlyAStoredOneSwitchesOn) {
  struct Case {
    std::optional<int> stored;
    bool on;
  };
  // An absent key means on, a stored 1 means on, and other numbers mean off; 2 and -1 show that
  // the test is for exactly 1, not for non-zero.
  for (const Case& c : {Case{std::nullopt, true}, Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
    PlayerPrefs::DeleteAll();
    if (c.stored) {
      PlayerPrefs::SetInt(PlayerPrefsKeys::MusicOn, *c.stored);
      PlayerPrefs::SetInt(PlayerPrefsKeys::SfxOn, *c.stored);
    }
    AudioManagerImpl& a = Real();
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
    EXPECT_EQ(a.musicOn(), c.on);
    EXPECT_EQ(a.sfxOn(), c.on);
    // Music is switched by enabling its sources, while effects are switched by a mixer volume,
    // hence the two kinds of check.
    for (auto& s : a.musicSources) EXPECT_EQ(s->enabled(), c.on);
    // Starts at a value that neither outcome expects, so a call that left it untouched would fail
    // below.
    float db = 1;
    ASSERT_TRUE(a.audioMixer->GetFloat("sfxVolume", db));
    EXPECT_EQ(db, c.on ? 0.0f : -80.0f);
    // Reading the switches stores nothing.
    EXPECT_EQ(PlayerPrefs::HasKey(PlayerPrefsKeys::MusicOn), c.stored.has_value());
    if (c.stored) {
      EXPECT_EQ(PlayerPrefs::GetInt(PlayerPrefsKeys::MusicOn), *c.stored);
    }
  }
}

TEST_F(AudioManagerTest, SwitchesAreStoredOnlyWhenTheyChange) {
  // 2 reads as off but differs from the 0 that a real switch to off writes, so a needless write
  // would show up as a changed number.
  PlayerPrefs::SetInt(PlayerPrefsKeys::MusicOn, 2);
  PlayerPrefs::SetInt(PlayerPrefsKeys::SfxOn, 2);
  AudioManagerImpl& a = Real();
  ASSERT_FALSE(a.musicOn());

  // Unchanged: nothing written (the odd 2 stays), but the sources are put
  // back in line with the switch.
  a.musicSources[0]->setEnabled(true);
  a.setMusicOn(false);
  a.setSfxOn(false);
  EXPECT_EQ(PlayerPrefs::GetInt(PlayerPrefsKeys::MusicOn), 2);
  EXPECT_EQ(PlayerPrefs::GetInt(PlayerPrefsKeys::SfxOn), 2);
  EXPECT_FALSE(a.musicSources[0]->enabled());

  // Changed: written and saved at once.
  a.setMusicOn(true);
  a.setSfxOn(true);
  // Goes back to what was saved, so a value held only in memory would not pass the checks that
  // follow.
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt(PlayerPrefsKeys::MusicOn), 1);
  EXPECT_EQ(PlayerPrefs::GetInt(PlayerPrefsKeys::SfxOn), 1);
  for (auto& s : a.musicSources) EXPECT_TRUE(s->enabled());
  a.setMusicOn(false);
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt(PlayerPrefsKeys::MusicOn), 0);
}

TEST_F(AudioManagerTest, TheClickSoundsWhileTheListenerIsPaused) {
  AudioManagerImpl& a = Real();
  ASSERT_TRUE(a.clickClip);
  GameObject* world = GameObject::Create("EngineNoise");
  auto* engineNoise = world->AddComponent<AudioSource>();
  Frames(1);
  AudioListener::setPause(true);  // the game is paused
  a.PlayClick();
  // The same clip goes to an ordinary source, so the only difference between the two sounds is the
  // source that plays them.
  engineNoise->PlayOneShot(a.clickClip);
  // Proves the click was under way; without this the zero count at the end could also mean it
  // never began.
  ASSERT_EQ(a.sfxAudioSource->oneShotCount(), 1);
  const float musicBefore = a.musicSources[0]->time();
  // Ten frames of 0.02 s make 0.2 s of game time, all of it under the pause.
  Frames(10, 0.02);  // longer than the click
  // The click played through and is done; a world sound is held by the pause.
  EXPECT_EQ(a.sfxAudioSource->oneShotCount(), 0);
  EXPECT_EQ(engineNoise->oneShotCount(), 1);
  EXPECT_GT(a.musicSources[0]->time(), musicBefore);
  EXPECT_GT(a.sfxAudioSource->effectiveGain(), 0);
}

TEST_F(AudioManagerTest, MuteAndMusicModeKeepEachOther) {
  AudioManagerImpl& a = Real();
  // Eight frames of 0.1 s give a mixer change 0.8 s to finish, because the checks want the end
  // level and not one partway through a fade.
  auto settle = [&] { Frames(8, 0.1); };
  a.setMusicMode(MusicMode::Gameplay);
  settle();
  // Above -20 dB means a gain above 0.1: clearly audible, without tying the test to the exact
  // level of the mix.
  EXPECT_GT(GroupDb(a, "GameplayMusic"), -20.0f);
  EXPECT_EQ(GroupDb(a, "MenuMusic"), -80.0f);

  // An advertisement in the ride: silent, then back to the gameplay mix.
  a.setMute(true);
  settle();
  EXPECT_EQ(GroupDb(a, "GameplayMusic"), -80.0f);
  EXPECT_EQ(GroupDb(a, "SFX"), -80.0f);
  a.setMute(false);
  settle();
  EXPECT_GT(GroupDb(a, "GameplayMusic"), -20.0f);
  EXPECT_EQ(GroupDb(a, "MenuMusic"), -80.0f);

  // A mode change while muted stays silent until the unmute.
  a.setMute(true);
  // The new mode must be remembered although nothing is heard: after the unmute the menu mix
  // plays, not the gameplay mix that was in force when the mute began.
  a.setMusicMode(MusicMode::Menu);
  settle();
  EXPECT_EQ(GroupDb(a, "MenuMusic"), -80.0f);
  a.setMute(false);
  settle();
  EXPECT_GT(GroupDb(a, "MenuMusic"), -20.0f);
  EXPECT_EQ(GroupDb(a, "GameplayMusic"), -80.0f);
  EXPECT_FALSE(PlayerPrefs::HasKey("mute"));
}

TEST_F(AudioManagerTest, TheGameplayClipRestartsTheGameplaySource) {
  AudioManagerImpl& a = Real();
  auto track = Tone("level", 2);
  // Lets the service run first, so the zero time checked at the end comes from the restart and not
  // from a service that has yet to run.
  Frames(5);
  AudioManager::setGameplayClip(track);
  EXPECT_EQ(AudioManager::gameplayClip(), track);
  EXPECT_EQ(a.gameplaySource->clip, track);
  EXPECT_TRUE(a.gameplaySource->isPlaying());
  EXPECT_EQ(a.gameplaySource->time(), 0);
}

TEST_F(AudioManagerTest, RegisteringATemplateReplacesTheSilentInstance) {
  // Instance() creates the silent service here, and the Ref watches it without keeping it alive:
  // it tests false once the object is destroyed. The frame after the registration leaves time for
  // that.
  Ref<BaseAudioManagerImpl> silent(&AudioManager::Instance());
  AudioManager::SetPrefab(PrefabRef{AudioManager::kTemplate});
  Frames(1);
  EXPECT_FALSE(silent);
  EXPECT_NE(dynamic_cast<AudioManagerImpl*>(&AudioManager::Instance()), nullptr);
  EXPECT_EQ(AudioManager::Instance().gameObject().name(), "AudioManagerImpl");
}

TEST_F(AudioManagerTest, AnimationsPlaySoundsAndPassEvents) {
  GameObject* g = GameObject::Create("Animated");
  auto* sound = g->AddComponent<AnimationSound>();
  sound->clips = {Tone("whoosh", 0.1f)};
  auto* listener = g->AddComponent<AnimationEventListener>();
  std::vector<int> tags;
  listener->onEvent.AddListener([&](int tag) { tags.push_back(tag); });

  // No template is registered, so the silent service answers and its "Play:" line is the proof
  // that a clip was requested.
  LogCapture log;
  sound->OnAnimationEvent("PlaySound", 0);
  EXPECT_TRUE(log.contains("Play: whoosh"));
  // Drops the earlier line, which would otherwise satisfy the search for "Play:" below.
  log.clear();
  sound->setEnabled(false);
  sound->PlaySound(sound->clips[0]);
  EXPECT_FALSE(log.contains("Play:"));
  sound->setEnabled(true);
  // The number is an index into clips: 0 found the single clip, while 3 lies past the end and must
  // end in a warning instead of a sound.
  sound->OnAnimationEvent("PlaySound", 3);  // no such clip
  EXPECT_TRUE(log.contains(LogLevel::Warning, "no sound 3"));

  // The listener passes on the number only when the event carries this function name, so 7 arrives
  // and 8 is dropped.
  listener->OnAnimationEvent("OnAnimationEvent", 7);
  listener->OnAnimationEvent("SomethingElse", 8);
  EXPECT_EQ(tags, std::vector<int>{7});
}

}  // namespace
}  // namespace cragway::test
