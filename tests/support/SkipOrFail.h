// For tests that need something of the machine (an X display, a GL context,
// fonts, Mono). Where it is missing the test skips with its reason, except
// under CI=true: there scripts/setup has installed everything the tests
// need, so a missing piece is a failure rather than a quiet skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace cragway::test {

// True when the environment says CI=true.
inline bool PrerequisitesRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

inline ::testing::TestPartResult::Type SkipOrFailResult() {
  return PrerequisitesRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}
inline const char* SkipOrFailPrefix() {
  return PrerequisitesRequired() ? "CI=true makes a missing test prerequisite a failure:" : "";
}

}  // namespace cragway::test

// Used as GTEST_SKIP(): `if (!ready) SKIP_OR_FAIL() << "why";` returns from the
// test (or its SetUp) either way, skipped or failed. Built as gtest builds
// GTEST_SKIP(), so it takes no `if` of its own that an `else` could bind to.
#define SKIP_OR_FAIL() \
  return GTEST_MESSAGE_(::cragway::test::SkipOrFailPrefix(), ::cragway::test::SkipOrFailResult())
