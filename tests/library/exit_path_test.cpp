// The one exit path as a host program meets it: in the AddressSanitizer
// build it runs the leak check that _exit would skip.
#include <gtest/gtest.h>

#include <string>

#include "support/process.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDir;

TEST(ExitPath, TheLeakCheckRunsOnAnOrdinaryEnding) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check is part of the AddressSanitizer build";
#endif
    TempDir dir;
    const std::string program = std::string(BIN_DIR) + "/leaking_host";
    // The library leaks nothing of its own from start to switch-off.
    RunResult clean =
        testing_support::run_program(program, dir.path(), {"MIRTEL_FRONTEND=headless"});
    EXPECT_EQ(clean.exit_code, 0) << clean.err;
    EXPECT_EQ(clean.err.find("LeakSanitizer"), std::string::npos) << clean.err;
    // A planted leak is reported, and the ending is not a success.
    RunResult leaking = testing_support::run_program(
        program, dir.path(), {"MIRTEL_FRONTEND=headless"}, "", 30000, {"leak"});
    EXPECT_NE(leaking.exit_code, 0);
    EXPECT_NE(leaking.err.find("LeakSanitizer: detected memory leaks"), std::string::npos)
        << leaking.err;
    EXPECT_NE(leaking.err.find("4096 byte(s) in 1 object(s)"), std::string::npos) << leaking.err;
    EXPECT_NE(leaking.err.find("lose_memory"), std::string::npos) << leaking.err;
}

}  // namespace
