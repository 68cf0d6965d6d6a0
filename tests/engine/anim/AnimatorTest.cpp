/*
 * Plays animation controllers and clips built from JSON in memory and checks what they do to real
 * objects. The tests step frames by hand, at 60 a second unless a step is given, so a frame count
 * stands for a time on the clip. Results are read from the transforms and images the curves move,
 * and from the events that come back through EventCounter or a listener. The pop-up tests share
 * one controller and the objects MakePopUp() builds, while the Animation tests make their own
 * object and clip. The last tests cover loading: malformed data, a missing asset and an authored
 * one.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {

// Counts the animation events its object receives.
class EventCounter final : public engine::Component, public engine::IAnimationEventHandler {
  ENGINE_COMPONENT(EventCounter)
  std::vector<std::pair<std::string, int>> received;
  // Kept in order of arrival, so tests can check order and number as well as content.
  void OnAnimationEvent(const std::string& f, int v) override { received.emplace_back(f, v); }
};
ENGINE_REGISTER_COMPONENT(EventCounter)

namespace {

using engine::Json;

// A pop-up: hidden until "Show", grows in over 0.5 s and reports its end.
Json PopUpController(bool endAsStateEvent) {
  // The scale grows from 0 to 1 over 0.5 s while the alpha is full at 0.25 s. No length is given,
  // so the clip ends at its last key, 0.5. The path names a child of the animator's object.
  Json show = {{"name", "show"},
               {"clip",
                {{"curves",
                  Json::array({{{"path", "Frame"}, {"property", "localScale"}, {"keys", Json::array({Json::array({0, Json::array({0, 0, 1})}), Json::array({0.5, Json::array({1, 1, 1})})})}},
                               {{"path", "Frame"}, {"property", "Image.color.a"}, {"keys", Json::array({Json::array({0, 0}), Json::array({0.25, 1})})}}})}}}};
  // The same event sent in two ways: by the state when its clip ends, or by the clip at 0.5, its
  // very last instant, where an event is easily missed or sent twice.
  if (endAsStateEvent) show["endEvent"] = {{"function", "OnShowEnd"}, {"int", 7}};
  else show["clip"]["events"] = Json::array({{{"time", 0.5}, {"function", "OnShowEnd"}, {"int", 7}}});
  // Show is a trigger and is used up by its transition; Hidden is a bool and stays set. The step
  // curve keeps Frame active until the key at 0.2 s, as an on/off value has nothing in between.
  // The transition from Any needs no particular current state.
  return {{"parameters", Json::array({{{"name", "Show"}, {"type", "trigger"}}, {{"name", "Hidden"}, {"type", "bool"}}})},
          {"defaultState", "idle"},
          {"states", Json::array({{{"name", "idle"}}, show, {{"name", "hide"}, {"clip", {{"length", 0.2}, {"curves", Json::array({{{"path", "Frame"}, {"property", "active"}, {"interpolation", "step"}, {"keys", Json::array({Json::array({0, 1}), Json::array({0.2, 0})})}}})}}}}})},
          {"transitions", Json::array({{{"from", "idle"}, {"to", "show"}, {"conditions", Json::array({{{"parameter", "Show"}, {"mode", "if"}}})}},
                                       {{"from", "Any"}, {"to", "hide"}, {"conditions", Json::array({{{"parameter", "Hidden"}, {"mode", "if"}}})}}})}};
}

// The pointers belong to the latest pop-up. After Runtime::Reset() they must not be used until
// MakePopUp() has set them again.
class AnimatorTest : public WorldTest {
 protected:
  engine::GameObject* MakePopUp(bool endAsStateEvent) {
    engine::GameObject* root = engine::GameObject::Create("PopUp");
    // The name must match the path in the controller's curves, or they would have nothing to move.
    engine::GameObject* frame = engine::GameObject::CreateChild(*root, "Frame");
    image_ = frame->AddComponent<engine::Image>();
    frame_ = frame;
    counter_ = root->AddComponent<EventCounter>();
    animator_ = root->AddComponent<engine::Animator>();
    animator_->SetController(engine::AnimatorController::FromJson(PopUpController(endAsStateEvent), "PopUp", "test"));
    return root;
  }
  engine::Animator* animator_ = nullptr;
  EventCounter* counter_ = nullptr;
  engine::Image* image_ = nullptr;
  engine::GameObject* frame_ = nullptr;
};

TEST_F(AnimatorTest, ATriggerPlaysTheClipWhoseEndEventFiresOnce) {
  for (bool endAsStateEvent : {false, true}) {
    SCOPED_TRACE(endAsStateEvent ? "end event of the state" : "event at the clip's end");
    // Gives the second pass a fresh pop-up and an empty counter.
    engine::Runtime::Reset();
    MakePopUp(endAsStateEvent);
    // Half a second, as long as the show clip: a controller that started by itself would have left
    // idle by now.
    Frames(30);
    EXPECT_EQ(animator_->GetCurrentAnimatorStateInfo().name, "idle");
    EXPECT_TRUE(counter_->received.empty());
    animator_->SetTrigger("Show");
    Frames(2);
    engine::AnimatorStateInfo info = animator_->GetCurrentAnimatorStateInfo();
    EXPECT_EQ(info.name, "show");
    EXPECT_GT(info.normalizedTime, 0);
    // Two frames are about 0.033 s, which makes the scale roughly 0.033 / 0.5 = 0.07, well under
    // the limit.
    EXPECT_LT(frame_->transform().localScale().x, 0.2f);
    Frames(60);  // well past the end
    ASSERT_EQ(counter_->received.size(), 1u);
    EXPECT_EQ(counter_->received[0].first, "OnShowEnd");
    EXPECT_EQ(counter_->received[0].second, 7);
    EXPECT_FLOAT_EQ(frame_->transform().localScale().x, 1);
    EXPECT_FLOAT_EQ(image_->color.a, 1);
    // A clip that does not loop stops at 1 and does not count on, though about twice its length
    // has passed.
    EXPECT_FLOAT_EQ(animator_->GetCurrentAnimatorStateInfo().normalizedTime, 1);
    // The trigger was used up: the state stays.
    EXPECT_EQ(animator_->GetCurrentAnimatorStateInfo().name, "show");
  }
}

TEST_F(AnimatorTest, AnyStateTransitionAndActiveCurvesAndReplayOnEnable) {
  engine::GameObject* root = MakePopUp(false);
  animator_->SetTrigger("Show");
  // About 0.67 s, so show has ended and sent its event once before Hidden is set.
  Frames(40);
  animator_->SetBool("Hidden", true);
  // Hide needs 0.2 s, 12 frames. Hidden stays true all the while, yet must not restart the state
  // each frame, or the key that switches Frame off would never be reached.
  Frames(20);
  EXPECT_EQ(animator_->GetCurrentAnimatorStateInfo().name, "hide");
  EXPECT_FALSE(frame_->activeSelf());
  // Shown again, the animator starts over with default parameters.
  root->SetActive(false);
  root->SetActive(true);
  // Read without a frame in between: the return to idle and to the default parameters happens on
  // activation itself.
  EXPECT_EQ(animator_->GetCurrentAnimatorStateInfo().name, "idle");
  EXPECT_FALSE(animator_->GetBool("Hidden"));
  animator_->Play("show");
  Frames(40);
  // One event from the triggered show and one from Play(); hide has none.
  EXPECT_EQ(counter_->received.size(), 2u);
}

TEST_F(AnimatorTest, SimpleAnimationPlaysOnceAndReportsItsLength) {
  engine::GameObject* coin = engine::GameObject::Create("Coin");
  auto* counter = coin->AddComponent<EventCounter>();
  auto* anim = coin->AddComponent<engine::Animation>();
  // The events sit on the first and the last instant of the clip, and both must be sent, once each
  // and in that order.
  Json clip = {{"curves", Json::array({{{"property", "localPosition.y"}, {"keys", Json::array({Json::array({0, 0}), Json::array({0.3, 2})})}}})},
               {"events", Json::array({{{"time", 0}, {"function", "Start"}}, {{"time", 0.3}, {"function", "Collected"}, {"int", 1}}})}};
  anim->SetClip(engine::AnimationClip::FromJson(clip, "CoinFly", "test"));
  EXPECT_FLOAT_EQ(anim->length(), 0.3f);
  // Setting a clip does not start it; only Play() does.
  EXPECT_FALSE(anim->isPlaying());
  anim->Play();
  EXPECT_TRUE(anim->isPlaying());
  Frames(30);
  EXPECT_FALSE(anim->isPlaying());
  EXPECT_FLOAT_EQ(coin->transform().localPosition().y, 2);
  ASSERT_EQ(counter->received.size(), 2u);
  EXPECT_EQ(counter->received[0].first, "Start");
  EXPECT_EQ(counter->received[1].first, "Collected");
}

TEST_F(AnimatorTest, RestingAnimationsPlayAgainFromAnyCaller) {
  // A clip that ended rests (its Update is passed over); Play from outside
  // the frame, from a disabled state or after a re-enable starts it again.
  engine::GameObject* coin = engine::GameObject::Create("Coin");
  auto* anim = coin->AddComponent<engine::Animation>();
  Json clip = {{"curves", Json::array({{{"property", "localPosition.x"}, {"keys", Json::array({Json::array({0, 0}), Json::array({0.2, 4})})}}})}};
  anim->SetClip(engine::AnimationClip::FromJson(clip, "Slide", "test"));
  // Round 0 plays a clip at rest, round 1 calls Play() while the component is disabled, and round
  // 2 disables and enables it before playing.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Frames(10);  // rests
    EXPECT_FALSE(anim->isPlaying());
    if (round == 1) {
      anim->setEnabled(false);
      anim->Play();
      anim->setEnabled(true);
    } else if (round == 2) {
      anim->setEnabled(false);
      anim->setEnabled(true);
      anim->Play();
    } else {
      anim->Play();
    }
    // Play() applies the first key at once, before a frame runs: from the second round on, x was
    // still 4 from the round before.
    EXPECT_FLOAT_EQ(coin->transform().localPosition().x, 0);
    // Half of the 0.2 s clip, so x is 4 * 0.1 / 0.2 = 2.
    Frames(1, 0.1);
    EXPECT_TRUE(anim->isPlaying());
    EXPECT_NEAR(coin->transform().localPosition().x, 2, 1e-4f);
    // Two steps go to 0.3 s, past the end, so rounding at exactly 0.2 s can't matter; x stays at
    // the last key.
    Frames(2, 0.1);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_FLOAT_EQ(coin->transform().localPosition().x, 4);
  }
}

TEST_F(AnimatorTest, LoopingClipSendsItsEventEachRound) {
  engine::GameObject* go = engine::GameObject::Create("Spinner");
  auto* anim = go->AddComponent<engine::Animation>();
  int ticks = 0;
  // Events also reach listeners on the component, so no EventCounter is needed here.
  anim->onAnimationEvent.AddListener([&](const std::string&, int) { ++ticks; });
  Json clip = {{"length", 0.5}, {"loop", true},
               {"curves", Json::array({{{"property", "localEulerAngles.z"}, {"keys", Json::array({Json::array({0, 0}), Json::array({0.5, 180})})}}})},
               {"events", Json::array({{{"time", 0.25}, {"function", "Tick"}}})}};
  anim->SetClip(engine::AnimationClip::FromJson(clip, "Spin", "test"));
  anim->Play();
  // Ticks fall at 0.25 s and 0.75 s and the next would be at 1.25 s, which leaves a quarter second
  // on either side against rounding.
  Frames(60);  // one second: two rounds
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(anim->isPlaying());
}

struct BadController {
  const char* name;
  Json data;
  const char* where;  // expected in the message
};

TEST_F(AnimatorTest, MalformedDataNamesFileAndField) {
  const std::vector<BadController> cases = {
      {"no states", Json{{"states", Json::array()}}, "controller"},
      {"unknown target state", Json{{"states", Json::array({{{"name", "a"}}})}, {"transitions", Json::array({{{"from", "a"}, {"to", "b"}, {"hasExitTime", true}}})}}, "transitions[0]"},
      {"unknown parameter", Json{{"states", Json::array({{{"name", "a"}}, {{"name", "b"}}})}, {"transitions", Json::array({{{"from", "a"}, {"to", "b"}, {"conditions", Json::array({{{"parameter", "Go"}, {"mode", "if"}}})}}})}}, "transitions[0]"},
      {"bad parameter type", Json{{"parameters", Json::array({{{"name", "x"}, {"type", "string"}}})}, {"states", Json::array({{{"name", "a"}}})}}, "parameters[0]"},
      {"key without value", Json{{"states", Json::array({{{"name", "a"}, {"clip", {{"curves", Json::array({{{"property", "active"}, {"keys", Json::array({{{"time", 0}}})}}})}}}}})}}, "a.curves[0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // FromJson must throw LoadError. Returning normally is recorded as a failure, and gtest
    // reports an exception of another type by itself.
    try {
      engine::AnimatorController::FromJson(c.data, "Broken", "animations/Broken.json");
      ADD_FAILURE() << "no error";
    } catch (const engine::LoadError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find("animations/Broken.json"), std::string::npos) << msg;
      // Only the file and the place are looked for, such as "a.curves[0]" for the first curve of
      // state a, so the rest of the wording may change.
      EXPECT_NE(msg.find(c.where), std::string::npos) << msg;
    }
  }
  // A missing asset is logged by the animator, which then does nothing.
  engine::LogCapture log;
  engine::GameObject* go = engine::GameObject::Create("Lost");
  auto* animator = go->AddComponent<engine::Animator>();
  animator->controller = "NoSuchController";
  // The controller is given by name only, so the failed load shows up in the log once frames run,
  // not as an exception.
  Frames(2);
  EXPECT_TRUE(log.contains(engine::LogLevel::Error, "animations/NoSuchController.json"));
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().name, "");
}

TEST_F(AnimatorTest, AuthoredPopUpControllerLoads) {
  auto ctl = engine::AnimatorController::Load("UiTestPopUp");
  ASSERT_NE(ctl, nullptr);
  // FindState() gives an index, so 0 is a valid find and must not be read as false.
  EXPECT_GE(ctl->FindState("show"), 0);
  EXPECT_GE(ctl->FindState("hide"), 0);
}

}  // namespace
}  // namespace cragway::test
