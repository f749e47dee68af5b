// The fault shim on a plain shell, and the killed-save campaign against a
// stand-in that saves the unsafe way (rewriting the file in place), which it
// must catch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "runner.h"
#include "support/process.h"

namespace {

// Checks the fault tools themselves. Shell commands run with libsoak_faults.so preloaded, steered
// by SOAK_ variables, and the trace, the error text and the files left behind show what the shim
// did. Then korvant-faults runs against a script whose save is known to be breakable, and must
// report it.
const std::string kBin = BIN_DIR;

// The preload is passed in the environment, so programs the shell starts, such as mv and rm,
// inherit it. env is a copy, and adding to it leaves the caller's list alone.
soak::RunResult shell(const std::string& dir, const std::string& command,
                      std::vector<std::string> env) {
    soak::RunSpec job;
    job.argv = {"/bin/sh", "-c", command};
    job.dir = dir;
    env.push_back("LD_PRELOAD=" + kBin + "/libsoak_faults.so");
    job.env = env;
    job.time_limit_s = 20;
    return soak::run_program(job);
}

TEST(FaultShim, TracesKillsAndRefusesCallsOnFilesOfTheWorkingFolder) {
    testing_support::TempDir top;
    // The trace lies outside the watched folder.
    std::string trace = top.file("trace");
    std::string work = top.file("work");
    ASSERT_TRUE(soak::make_dirs(work));
    soak::RunResult r =
        shell(work, "echo one > a && mv a b && rm b && echo two >&2", {"SOAK_TRACE=" + trace});
    EXPECT_TRUE(r.exited && r.code == 0) << r.describe() << r.err;
    std::string t;
    ASSERT_TRUE(soak::read_file(trace, &t));
    // Files of the folder are watched; standard error, a pipe, is not.
    for (const char* call : {" open a\n", " write a\n", " close a\n", " rename b\n", " unlink b\n"})
        EXPECT_NE(t.find(call), std::string::npos) << call << " in\n" << t;
    EXPECT_EQ(t.find("pipe"), std::string::npos) << t;

    // Only names matching a* fail to open. The semicolon lets the shell go on, so c must still
    // appear.
    r = shell(work, "echo one > a; echo two > c", {"SOAK_FAIL=open:ENOSPC:a*"});
    EXPECT_NE(r.err.find("No space left"), std::string::npos) << r.err;
    EXPECT_FALSE(soak::file_exists(work + "/a"));
    EXPECT_TRUE(soak::file_exists(work + "/c"));

    // Writing d takes an open, a write and a close, as in the trace above, so the third call comes
    // before e is opened.
    r = shell(work, "echo one > d; echo two > e", {"SOAK_KILL_AT=3"});
    // For a program that did not exit by itself, code holds the signal number.
    EXPECT_TRUE(!r.exited && r.code == SIGKILL) << r.describe();
    EXPECT_TRUE(soak::file_exists(work + "/d"));
    EXPECT_FALSE(soak::file_exists(work + "/e"));
}

TEST(KilledSaves, CampaignCatchesAFileRewrittenInPlace) {
    testing_support::TempDir dir;
    std::string program = dir.file("program");
    // The first printf truncates CSET and the second appends, so a kill between them leaves only
    // the first half.
    soak::write_file(program,
                     "#!/bin/sh\ncat >/dev/null\n"
                     "printf 'first half ' > CSET\nprintf 'second half' >> CSET\n");
    chmod(program.c_str(), 0755);
    soak::RunSpec job;
    job.argv = {kBin + "/korvant-faults",
                "kills",
                "--count",
                "40",
                "--seed",
                "3",
                "--program",
                program,
                "--settings-tool",
                "none",
                "--dir",
                dir.file("f")};
    job.time_limit_s = 120;
    soak::RunResult r = soak::run_program(job);
    // Exit code 1 is the wanted result here: the campaign found a broken file.
    EXPECT_TRUE(r.exited && r.code == 1) << r.describe() << r.out << r.err;
    EXPECT_NE(r.out.find("CSET is neither the file before the save nor after it"),
              std::string::npos)
        << r.out;
}

}  // namespace
