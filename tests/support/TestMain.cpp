// Shared test entry point: registers the libraries under test, then runs
// every test headless with its own temporary data and cache directories so
// that no test touches a player's files, and empties the world after each
// test.
#include <gtest/gtest.h>

#include "tests/support/RegisterLinked.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
  cragway::test::RegisterLinkedLibraries();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new cragway::test::TestEnvironment());
  ::testing::UnitTest::GetInstance()->listeners().Append(new cragway::test::ResetAfterEachTest());
  return RUN_ALL_TESTS();
}
