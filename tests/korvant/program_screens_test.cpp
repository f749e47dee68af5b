// The program's own screens, as a key script prints them, against golden text
// files (golden/).
#include <fstream>
#include <string>

#include "support/golden.h"
#include "support/process.h"

namespace {

// Plays a key script through the headless program in a temporary folder and compares what it
// prints with a stored text. The script file's stream is a temporary object, so it is closed
// before the program starts.
testing_support::RunResult run(const std::string& script) {
    testing_support::TempDir dir;
    std::ofstream(dir.file("keys.txt")) << script;
    return testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=keys.txt"});
}

TEST(ProgramScreens, MainMenu) {
    testing_support::RunResult r = run("screen\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GOLDEN_TEXT("main_menu", r.out);
}

TEST(ProgramScreens, FinishConfirmation) {
    // Esc at the main menu brings up the confirmation, which is then printed.
    testing_support::RunResult r = run("Esc\nscreen\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GOLDEN_TEXT("finish_confirmation", r.out);
}

}  // namespace
