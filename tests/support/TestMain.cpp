// Shared test entry point: runs every test headless with its own temporary
// data and cache directories so that no test touches a player's files, with
// no online service unless a test picks one, and empties the world after each
// test.
#include <gtest/gtest.h>

#include "online/ServiceSettings.h"
#include "services/ServiceProviders.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  cragway::RegisterServiceProviders();
  // Tests that start the game talk to no service unless they choose one, so
  // no answer arrives at a moment the test did not plan.
  cragway::ServiceSettings::Use(cragway::ServiceSettings::Offline());
  ::testing::AddGlobalTestEnvironment(new cragway::test::TestEnvironment());
  ::testing::UnitTest::GetInstance()->listeners().Append(new cragway::test::ResetAfterEachTest());
  return RUN_ALL_TESTS();
}
