// The test runner's own check (cmake/GTestSuites.cmake): one suite that
// passes, one that fails, one that crashes and a parameterized one with a
// failing instance. check.cmake runs these through the runner and expects
// exactly these failures, so a runner that lets a failure through fails the
// whole test run. The suites are never part of the real run.
#include <csignal>

#include <gtest/gtest.h>

namespace {

TEST(Passing, Passes) { EXPECT_EQ(1 + 1, 2); }

TEST(Failing, Fails) { EXPECT_EQ(1 + 1, 3) << "this failure is planted"; }

TEST(Failing, PassesBesideIt) { EXPECT_TRUE(true); }

TEST(Crashing, PassesFirst) { EXPECT_TRUE(true); }

TEST(Crashing, Crashes) { std::raise(SIGSEGV); }

class Param : public ::testing::TestWithParam<int> {};

TEST_P(Param, Holds) { EXPECT_EQ(GetParam(), 0) << "this failure is planted"; }

INSTANTIATE_TEST_SUITE_P(Values, Param, ::testing::Values(0, 1));

} // namespace
