// The program's own screens, as a key script prints them, against golden text
// files (golden/).
#include <fstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/process.h"

namespace {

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
    testing_support::RunResult r = run("Esc\nscreen\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GOLDEN_TEXT("finish_confirmation", r.out);
}

// The screens a run printed, one per "screen" word: each from its frame's
// first line up to the next frame.
std::vector<std::string> screens_of(const std::string& out) {
    std::vector<std::string> screens;
    size_t at = out.find("┌");
    while (at != std::string::npos) {
        size_t next = out.find("┌", at + 1);
        screens.push_back(out.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    return screens;
}

// The keys that add an external modem and an Ethernet connection under their
// offered names, leaving each editor at once; the connections list stays open.
constexpr const char* kTwoConnections =
    "1 Enter\n1 Enter\n2 Enter\nEnter\nEsc\n1 Enter\n7 Enter\nEnter\nEsc\n";

TEST(ProgramScreens, ConnectionsAndTheirEditors) {
    testing_support::RunResult r =
        run("1 Enter\n1 Enter\nscreen\n"              // the type menu
            "2 Enter\nEnter\nscreen\n"                // the new external modem's editor (dial-up)
            "Esc\n1 Enter\n7 Enter\nEnter\nscreen\n"  // the new Ethernet's editor (IP)
            "Esc\nscreen\n");                         // the list, the cursor on Ethernet
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> screens = screens_of(r.out);
    ASSERT_EQ(screens.size(), 4u) << r.out;
    EXPECT_GOLDEN_TEXT("add_type_menu", screens[0]);
    EXPECT_GOLDEN_TEXT("editor_external_modem", screens[1]);
    EXPECT_GOLDEN_TEXT("editor_ethernet", screens[2]);
    EXPECT_GOLDEN_TEXT("connections_list", screens[3]);
}

TEST(ProgramScreens, HostTablesAndAutomaticCollection) {
    testing_support::RunResult r =
        run(std::string(kTwoConnections) +
            "Esc\n2 Enter\n1 Enter\n1 Enter\n3 Enter\nscreen\n"  // the modem on and main
            "4 Enter\nscreen\n"                                  // its host positions
            "Esc\nEsc\nscreen\n"                                 // the collection table
            "Esc\n3 Enter\n2 Enter\n1 Enter\nEsc\nscreen\n"      // Ethernet on for authorisation
            "Esc\n2 Enter\n3 Enter\nscreen\n"                    // automatic collection off
            "1 Enter\nscreen\n");                                // and on
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> screens = screens_of(r.out);
    ASSERT_EQ(screens.size(), 6u) << r.out;
    EXPECT_GOLDEN_TEXT("host_items", screens[0]);
    EXPECT_GOLDEN_TEXT("host_positions", screens[1]);
    EXPECT_GOLDEN_TEXT("collection_table", screens[2]);
    EXPECT_GOLDEN_TEXT("authorisation_table", screens[3]);
    EXPECT_GOLDEN_TEXT("auto_collection_off", screens[4]);
    EXPECT_GOLDEN_TEXT("auto_collection_on", screens[5]);
}

}  // namespace
