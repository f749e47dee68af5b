// The monkey driver against the real program (a seed plays the same runs
// again) and against stand-ins that fail in each way it must catch.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Common/SvRAM.h"
#include "runner.h"
#include "support/process.h"

namespace {

// Runs the monkey driver as a child process and judges it by its exit code, its printed report and
// the files it leaves. The first test plays one seed twice and compares the two transcripts. The
// second puts a shell script in the program's place, once for each row of kFaults, and expects one
// failed run out of two, with the files for a replay kept. Both go through monkey(), which builds
// the command line, and both work in a TempDir of their own.
const std::string kMonkey = std::string(BIN_DIR) + "/korvant-monkey";

soak::RunResult monkey(const std::vector<std::string>& args) {
    soak::RunSpec job;
    job.argv = {kMonkey};
    job.argv.insert(job.argv.end(), args.begin(), args.end());
    job.time_limit_s = 240;
    return soak::run_program(job);
}

TEST(Monkey, SameSeedPlaysTheSameRunsAgain) {
    testing_support::TempDir dir;
    // The two plays side by side, each in a folder of its own.
    soak::RunResult results[2];
    std::thread plays[2];
    for (int i = 0; i < 2; ++i)
        plays[i] = std::thread([&, i] {
            std::string sub = dir.path() + "/" + std::to_string(i);
            results[i] =
                monkey({"--seed", "20261218", "--runs", "12", "--max-chunk", "80", "--dir", sub,
                        "--transcript", sub + ".txt", "--no-memory-check", "--ms-per-key", "200"});
        });
    for (std::thread& t : plays) t.join();
    std::string transcripts[2];
    for (int i = 0; i < 2; ++i) {
        std::string sub = dir.path() + "/" + std::to_string(i);
        const soak::RunResult& r = results[i];
        ASSERT_TRUE(r.exited && r.code == 0) << r.describe() << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("seed 20261218:"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" 0 failures"), std::string::npos) << r.out;
        ASSERT_TRUE(soak::read_file(sub + ".txt", &transcripts[i]));
    }
    EXPECT_EQ(std::count(transcripts[0].begin(), transcripts[0].end(), '\n'), 12);
    EXPECT_EQ(transcripts[0], transcripts[1]);
    // Both endings occur: the keys switched the program off, and the script ran out.
    EXPECT_NE(transcripts[0].find("switched off"), std::string::npos) << transcripts[0];
    EXPECT_NE(transcripts[0].find("closed"), std::string::npos) << transcripts[0];
}

// Stand-ins for the program, each failing in one way after reading its keys.
struct Fault {
    const char* name;
    // Runs only in the second run, in the folder where the first run left RAM and CSET.
    const char* body;            // shell commands run after the keys were read
    const char* reported;        // what the monkey's report must say
    const char* tool = nullptr;  // the settings tool's dump, when one is used
};

const Fault kFaults[] = {
    {"crash", "kill -SEGV $$", "signal 11"},
    {"hang", "sleep 30", "hang"},
    {"bad exit code", "exit 3", "exit 3"},
    {"sanitizer report", "echo '==1==ERROR: AddressSanitizer: heap-use-after-free' >&2",
     "sanitizer: ==1==ERROR: AddressSanitizer"},
    {"message box", "echo 'message box: Contradiction!: keypad' >&2",
     "message box: Contradiction!"},
    {"settings file lost", "rm -f CSET", "CSET was there before the run and is gone"},
    {"damaged RAM image", "head -c 100 /dev/zero > RAM", "RAM holds 100 bytes"},
    {"settings tool refuses the file", "touch second", "settings tool: exit 1",
     "if [ -e second ]; then exit 1; fi; echo '{}'"},
    // A screen as the driver prints it: a frame (here without its picture),
    // then the text read off it.
    {"connection list unlike the file",
     "printf "
     "'\\342\\224\\214\\n\\342\\224\\224\\n\\320\\237\\320\\276\\320\\264\\320\\272\\320\\273"
     "\\321\\216\\321\\207\\320\\265\\320\\275\\320\\270\\321\\217\\n2.Modem\\n'",
     "the connection list shows \"2.Modem\" but CSET holds 1 connections: \"Ethernet\"",
     "echo '{\"connections\": [{\"Name\": \"Ethernet\"}]}'"},
};

class MonkeyCatches : public testing::TestWithParam<Fault> {};

TEST_P(MonkeyCatches, AndKeepsTheRunForReplay) {
    testing_support::TempDir dir;
    const Fault& f = GetParam();
    // The first run leaves the files; the second fails.
    std::string program = dir.path() + "/program";
    soak::write_file(program, std::string("#!/bin/sh\ncat >/dev/null\n") + "if [ -e CSET ]; then " +
                                  f.body + "; else head -c " + std::to_string(app::kRamImageSize) +
                                  " /dev/zero > RAM; echo x > CSET; fi\n");
    chmod(program.c_str(), 0755);
    std::string tool = "none";
    if (f.tool) {
        tool = dir.path() + "/tool";
        soak::write_file(tool, std::string("#!/bin/sh\n") + f.tool + "\n");
        chmod(tool.c_str(), 0755);
    }
    soak::RunResult r =
        monkey({"--program", program, "--settings-tool", tool, "--seed", "5", "--runs", "2",
                "--max-chunk", "5", "--time-limit", "2", "--dir", dir.path() + "/m"});
    EXPECT_TRUE(r.exited && r.code == 1) << r.describe() << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("1 failures"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(f.reported), std::string::npos) << r.out;
    std::string kept = dir.path() + "/m/failures/lane-0-run-1";
    std::string script, replay;
    EXPECT_TRUE(soak::read_file(kept + "/script.txt", &script));
    EXPECT_TRUE(soak::read_file(kept + "/replay.sh", &replay));
    EXPECT_NE(replay.find("--seed 5 --lane 0 --runs 2"), std::string::npos) << replay;
    EXPECT_TRUE(soak::file_exists(kept + "/before/CSET"));
}

INSTANTIATE_TEST_SUITE_P(Faults, MonkeyCatches, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names: "bad exit code" becomes bad_exit_code. The names must stay
                             // distinct after this change.
                             std::string n;
                             for (const char* c = info.param.name; *c; ++c)
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });

}  // namespace
