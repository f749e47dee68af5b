// Checks of a recorded session (MIRTEL_RECORD): played again headless in a
// folder of its own, it must make the same settings file and pass through
// the same screens in the same order.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace testing_support {

// A recording's screens (its comment lines, the header's two left out) and
// its words. A key typed ahead may be played again at a screen that has
// settled meanwhile, so `ahead` is not part of the word.
struct Recording {
    std::vector<std::string> screens;
    std::vector<std::string> words;
};

inline Recording read_recording(const std::string& path) {
    Recording r;
    std::istringstream in(file_bytes(path));
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
        if (++line_number <= 2) continue;
        if (line.rfind("# ", 0) == 0)
            r.screens.push_back(line.substr(2));
        else
            r.words.push_back(line.rfind("ahead ", 0) == 0 ? line.substr(6) : line);
    }
    return r;
}

// Whether every item of `part` comes in `whole`, in order.
inline bool in_order(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 0;
    for (const std::string& s : whole)
        if (at < part.size() && s == part[at]) ++at;
    return at == part.size();
}

// Plays the recording in `folder`'s state before the session (empty here)
// headless, recording it again, and compares: the settings file byte for
// byte, the words, and the screens (the replay's may hold more: a key typed
// ahead can find its screen settled).
inline void expect_replayed(const std::string& recorded_folder, const std::string& recording,
                            const std::vector<std::string>& env) {
    TempDir again;
    std::vector<std::string> replay_env = env;
    replay_env.push_back("MIRTEL_FRONTEND=headless");
    replay_env.push_back("MIRTEL_SCRIPT=" + recording);
    replay_env.push_back("MIRTEL_RECORD=" + again.file("again.txt"));
    RunResult r = run_program(korvant_path(), again.path(), replay_env);
    ASSERT_EQ(r.exit_code, 0) << r.err << file_bytes(recording);
    ASSERT_FALSE(file_bytes(recorded_folder + "/CSET").empty());
    EXPECT_EQ(file_bytes(again.file("CSET")), file_bytes(recorded_folder + "/CSET"));
    Recording first = read_recording(recording), second = read_recording(again.file("again.txt"));
    EXPECT_EQ(second.words, first.words) << file_bytes(again.file("again.txt"));
    EXPECT_TRUE(in_order(first.screens, second.screens)) << file_bytes(recording) << "\n----\n"
                                                         << file_bytes(again.file("again.txt"));
    ASSERT_FALSE(first.screens.empty());
    EXPECT_EQ(second.screens.back(), first.screens.back());
}

}  // namespace testing_support
