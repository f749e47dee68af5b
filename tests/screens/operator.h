// The operator at the real program: korvant runs in a folder of its own with
// the headless front-end and plays a key script; what reached the settings
// file is read back with the settings tool as JSON.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/screen_picture.h"

namespace operator_support {

using nlohmann::json;
using testing_support::RunResult;
using testing_support::screen_texts;

// Keys to end the program from the main menu with the finish confirmation,
// which saves the settings and switches the terminal off.
constexpr const char* kFinish = "wait\nEsc\nwait\nEnter\n";

// "1234" -> "1 2 3 4": one key word per character.
inline std::string digits(const std::string& chars) {
    std::string out;
    for (char c : chars) {
        if (!out.empty()) out += ' ';
        out += c;
    }
    return out + "\n";
}

// n presses of a key.
inline std::string times(const std::string& key, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += key + (i + 1 < n ? " " : "");
    return out + "\n";
}

// Replaces a number entry's digits (up to width of them) with value.
inline std::string retype(const std::string& value, int width = 5) {
    return times("Backspace", width) + digits(value) + "Enter\n";
}

// Picks item n (1 ... 9) of the menu on the screen.
inline std::string pick(int n) {
    return std::to_string(n) + " Enter\n";
}

class Operator {
  public:
    // Runs korvant once in this operator's folder with the key script.
    RunResult run(const std::string& script) {
        std::ofstream(dir_.file("keys.txt")) << "wait\n" << script;
        RunResult r =
            testing_support::run_program(testing_support::korvant_path(), dir_.path(),
                                         {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=keys.txt"});
        last_ = r;
        return r;
    }

    // The settings file as the settings tool reads it; null when it fails.
    json settings() const {
        std::string command = "cd '" + dir_.path() + "' && '" + std::string(BIN_DIR) +
                              "/korvant-settings' dump CSET 2>&1";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
        json j = json::parse(out, nullptr, false);
        if (j.is_discarded()) ADD_FAILURE() << "settings tool: " << out;
        return j;
    }

    // Writes a settings file from JSON with the settings tool.
    bool put_settings(const json& j) const {
        std::ofstream(dir_.file("in.json")) << j.dump(2);
        std::string command = "cd '" + dir_.path() + "' && '" + std::string(BIN_DIR) +
                              "/korvant-settings' build in.json CSET";
        return std::system(command.c_str()) == 0;
    }

    const std::string& folder() const { return dir_.path(); }
    const RunResult& last() const { return last_; }

  private:
    testing_support::TempDir dir_;
    RunResult last_;
};

// The lines of a screen joined, for messages.
inline std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

}  // namespace operator_support
