// Shared test entry point: runs every test headless with its own temporary
// data and cache directories so that no test touches a player's files, and
// empties the world after each test.
#include <gtest/gtest.h>

#include "services/ServiceProviders.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  cragway::RegisterServiceProviders();
  ::testing::AddGlobalTestEnvironment(new cragway::test::TestEnvironment());
  ::testing::UnitTest::GetInstance()->listeners().Append(new cragway::test::ResetAfterEachTest());
  return RUN_ALL_TESTS();
}
