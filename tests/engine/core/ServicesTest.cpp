// Service slots: the stand-in until something is set, owned and live
// services, registration, and Runtime::Reset putting the stand-ins back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Services.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace {

// The interface most tests here go through. No test calls BuiltIn() itself: Services falls back on
// it when the slot for this type has nothing set or provided, which is where the "quiet" answers
// come from.
struct IGreeter {
  virtual ~IGreeter() = default;
  virtual std::string Greet() = 0;
  static std::shared_ptr<IGreeter> BuiltIn();
};

// A stand-in with state, to tell a fresh one from one made before.
struct Quiet final : IGreeter {
  int calls = 0;
  std::string Greet() override { return "quiet " + std::to_string(++calls); }
};
// Defined down here because make_shared needs the complete Quiet, which itself derives from
// IGreeter.
std::shared_ptr<IGreeter> IGreeter::BuiltIn() { return std::make_shared<Quiet>(); }

struct Loud final : IGreeter {
  std::string Greet() override { return "LOUD"; }
};

struct Provided final : IGreeter {
  std::string Greet() override { return "provided"; }
};

// A service that lives on an object.
class GreeterComponent final : public Component, public IGreeter {
  ENGINE_COMPONENT(GreeterComponent)
  std::string Greet() override { return "component"; }
};
ENGINE_REGISTER_COMPONENT(GreeterComponent)

std::string Greet() { return Services::Get<IGreeter>().Greet(); }

// A service whose stand-in lives on an object of its own, made on first use.
class Keeper final : public Component {
  ENGINE_COMPONENT(Keeper)
  static Ref<Keeper> BuiltIn() { return GameObject::Create("Keeper")->AddComponent<Keeper>(); }
};
ENGINE_REGISTER_COMPONENT(Keeper)

using ServicesTest = cragway::test::WorldTest;

TEST_F(ServicesTest, TheStandInServesUntilAServiceIsSetAndAgainAfterNull) {
  EXPECT_FALSE(Services::IsSet<IGreeter>());
  EXPECT_EQ(Greet(), "quiet 1");
  Services::Set<IGreeter>(std::make_shared<Loud>());
  EXPECT_TRUE(Services::IsSet<IGreeter>());
  EXPECT_EQ(Greet(), "LOUD");
  Services::Set<IGreeter>(nullptr);
  EXPECT_FALSE(Services::IsSet<IGreeter>());
  EXPECT_EQ(Greet(), "quiet 2") << "the same stand-in as before the set";
}

TEST_F(ServicesTest, ResetDropsTheSetServiceAndMakesTheStandInAfresh) {
  EXPECT_EQ(Greet(), "quiet 1");
  // The test holds a reference of its own, so a use count of 1 after the reset means that the
  // slot's share is gone.
  auto loud = std::make_shared<Loud>();
  Services::Set<IGreeter>(loud);
  Runtime::Reset();
  EXPECT_FALSE(Services::IsSet<IGreeter>());
  EXPECT_EQ(Greet(), "quiet 1") << "a fresh stand-in: nothing of the last world is kept";
  EXPECT_EQ(loud.use_count(), 1) << "the slot let go of the service";

  // A value slot of its own (a facade's template) is put back the same way.
  static ServiceSlot<std::string> name([]() -> ServiceHandle<std::string> { return std::make_shared<std::string>("default"); });
  // The slot is static and outlives the test, so without a reset "custom" would still be there if
  // the test ran again in the same process.
  name.set(std::make_shared<std::string>("custom"));
  EXPECT_EQ(name.get(), "custom");
  Runtime::Reset();
  EXPECT_EQ(name.get(), "default");
}

TEST_F(ServicesTest, AServiceOnAnObjectServesWhileTheObjectLives) {
  GameObject* host = GameObject::Create("Greeter");
  auto* greeter = host->AddComponent<GreeterComponent>();
  // The handle is a Ref to the component and does not keep it alive: once the object is destroyed,
  // the slot counts as not set.
  Services::Set<IGreeter>(Ref<IGreeter>(greeter));
  EXPECT_EQ(Greet(), "component");
  Object::Destroy(host);
  // A frame runs between Destroy and the checks, so nothing is claimed about the slot before that.
  Frames(1);
  EXPECT_FALSE(Services::IsSet<IGreeter>());
  EXPECT_EQ(Greet(), "quiet 1");
}

TEST_F(ServicesTest, AStandInOnAnObjectIsMadeAgainOnceTheObjectIsGone) {
  Keeper* first = &Services::Get<Keeper>();
  EXPECT_EQ(&Services::Get<Keeper>(), first) << "made once";
  Object::Destroy(&first->gameObject());
  Frames(1);
  Keeper* second = &Services::Get<Keeper>();
  // The new address is not compared with the first, since freed memory may be handed out again.
  // One living Keeper, and it being the one served, is the proof.
  EXPECT_EQ(GameObject::FindObjectsOfType<Keeper>().size(), 1u);
  EXPECT_EQ(GameObject::FindObjectOfType<Keeper>(), second);
}

TEST_F(ServicesTest, AProvidedStandInStaysAcrossResetUntilWithdrawn) {
  Services::Provide<IGreeter>([]() -> ServiceHandle<IGreeter> { return std::make_shared<Provided>(); });
  EXPECT_EQ(Greet(), "provided");
  EXPECT_FALSE(Services::IsSet<IGreeter>()) << "a provided stand-in is no set service";
  Services::Set<IGreeter>(std::make_shared<Loud>());
  // Reset drops Loud but keeps the provided factory, so the answer is "provided" and not "quiet
  // 1".
  Runtime::Reset();
  EXPECT_EQ(Greet(), "provided");
  // Has to be withdrawn by hand: as it outlasts Reset, it would otherwise answer in later tests of
  // the same process.
  Services::Provide<IGreeter>(nullptr);
  EXPECT_EQ(Greet(), "quiet 1");
}

}  // namespace
