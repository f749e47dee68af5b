// The shared library as a program sees it: every call and variable by name
// and by its ordinal, and nothing exported but the interface.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "mirtel.h"
#include "support/process.h"

namespace {

// Holds three views of the interface against each other: the table written out here, the list in
// the header, and what the built library offers. The header's list is compared in memory, names
// and ordinals are resolved in a loaded copy, and nm and objdump read the library file's symbols
// and dependencies. The table is the reference for the first three tests, so an interface change
// has to be made in it as well as in the header.
const std::string kLibrary = std::string(BIN_DIR) + "/libmirtel.so.1";

// The ordinals programs bind by, written out: a wrong ordinal in mirtel.h
// fails here.
const std::map<std::string, unsigned> kOrdinals = {
    {"FirstInit", 1},
    {"dummy_loop", 2},
    {"_OffDisable", 3},
    {"_OffEnable", 4},
    {"_SwitchOff", 5},
    {"xlat_win2dos", 6},
    {"OS_Beep", 7},
    {"DisplayBitmap", 8},
    {"OnDisplayRepaint", 9},
    {"display_small", 10},
    {"display_small_2", 11},
    {"display_mid", 12},
    {"display_tiny", 13},
    {"display_uni", 14},
    {"strcentr", 15},
    {"IsDiakritSign", 16},
    {"OnKeyboardTest", 17},
    {"RepaintRegion", 18},
    {"CreateTerminalWindow", 19},
    {"Menu_Rus", 20},
    {"Flex_Menu_Rus", 21},
    {"FirstInitKeyBoard", 30},
    {"_GetStatusKeyBoard", 31},
    {"_KeyBoardDisable", 32},
    {"_KeyBoardEnable", 33},
    {"_KeyBoardGet", 34},
    {"_KeyBoardReset", 35},
    {"_KeyBoardTest", 36},
    {"GetChar", 37},
    {"SelectMode", 38},
    {"enter_alpha", 40},
    {"enter_dec", 41},
    {"enter_pin", 42},
    {"enter_alpha_ex", 43},
    {"FirstResetTimers", 50},
    {"_TimerSet", 51},
    {"_TimerTest", 52},
    {"_Wait", 53},
    {"OsTenthSec", 60},
    {"OsBeep", 61},
    {"OsBuzzer", 62},
    {"OsScanning", 63},
    {"OsBackLight", 64},
    {"GrBitMap", 65},
    {"OsSetFlag", 66},
    {"OsAccessOn", 67},
    {"OsAccessOff", 68},
    {"OsSelpagD", 69},
    {"PrintInit", 70},
    {"PrtStrCR", 71},
    {"PrtFF", 72},
    {"ClearScreen", 73},
    {"OsRecept2", 80},
    {"OsTransmit2", 81},
    {"OsInit2", 82},
    {"OsSel11", 83},
    {"OsSel10", 84},
    {"OsSel00", 85},
    {"OsResetSb", 86},
    {"OsTestBase", 87},
    {"WaitTx", 90},
    {"ClearReceive", 91},
    {"TstPhaseRs232", 92},
    {"Random", 93},
    {"RS_Init", 101},
    {"RS_Recept", 102},
    {"RS_Transmit", 103},
    {"WaitTxEmpty", 104},
    {"ClearRx", 105},
    {"SetIsNeedToCallColl", 106},
};

std::map<std::string, unsigned> header_ordinals() {
    std::map<std::string, unsigned> list;
// The header's lists apply the macro they are given to each entry, and #name turns the identifier
// into the map's key. A name listed twice would keep its later ordinal.
#define ADD_ENTRY(name, ordinal) list[#name] = ordinal;
    MIRTEL_CALLS(ADD_ENTRY)
    MIRTEL_VARIABLES(ADD_ENTRY)
#undef ADD_ENTRY
    return list;
}

// Returns standard output only. A command that cannot be started or fails is not reported and may
// give an empty string, so callers first check for something that must be there.
std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        // The buffer has no terminating zero, so the count read is passed along.
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(Interface, TheHeaderListsTheOrdinalsWrittenOut) {
    // Map equality works both ways: an entry missing from either side fails, as does a differing
    // number.
    EXPECT_EQ(header_ordinals(), kOrdinals);
}

TEST(Interface, EveryNameAndItsOrdinalGiveOneAddress) {
    // The loaded copy starts and stops as a library does; whatever files that
    // touches stay in a folder of its own (each test runs in its own process).
    static testing_support::TempDir dir;
    // Must come before dlopen, which already runs the library's start-up code.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
    // the copy's symbols from serving libraries loaded later.
    void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto by_ordinal = reinterpret_cast<void* (*)(unsigned)>(dlsym(library, "MirtelProcByOrdinal"));
    ASSERT_NE(by_ordinal, nullptr);
    std::set<unsigned> used;
    for (const auto& [name, ordinal] : kOrdinals) {
        void* address = dlsym(library, name.c_str());
        // Needed beside the comparison below, which two null addresses would pass.
        EXPECT_NE(address, nullptr) << name;
        EXPECT_EQ(by_ordinal(ordinal), address) << name << " " << ordinal;
        used.insert(ordinal);
    }
    // Unused numbers at the edges: 0 lies below the first ordinal, 22 and 39 fall in gaps, 107
    // follows the last one, 106, and the largest unsigned value would show a missing upper bound.
    for (unsigned ordinal : {0u, 22u, 39u, 107u, 0xFFFFFFFFu}) {
        // Fails if one of these numbers is later given to a call, so that another is picked.
        ASSERT_FALSE(used.count(ordinal));
        EXPECT_EQ(by_ordinal(ordinal), nullptr) << ordinal;
    }
}

// Defined dynamic symbols: the calls and variables of the list and the Mirtel
// host calls, nothing of the library's inside.
TEST(Interface, TheLibraryExportsItsInterfaceOnly) {
    // -D reads the dynamic symbol table, and --defined-only leaves out what the library imports.
    std::string symbols = command_output("nm -D --defined-only " + kLibrary);
    ASSERT_FALSE(symbols.empty());
    std::set<std::string> exported;
    size_t line_start = 0;
    while (line_start < symbols.size()) {
        size_t end = symbols.find('\n', line_start);
        std::string line = symbols.substr(line_start, end - line_start);
        // A last line without a newline gives npos; substr has then taken the rest of the text,
        // and moving to the end stops the loop.
        line_start = end == std::string::npos ? symbols.size() : end + 1;
        // The name is the last column: "00001234 T FirstInit" gives "FirstInit". Without a space,
        // npos + 1 wraps to 0 and the whole line is taken.
        std::string name = line.substr(line.rfind(' ') + 1);
        // The sanitizers' runtime adds names of its own.
        if (name.empty() || name.rfind("__", 0) == 0) continue;
        // Names with a single leading underscore, such as _TimerSet, do get here; only a double
        // one is skipped.
        exported.insert(name);
    }
    std::set<std::string> expected;
    for (const auto& entry : kOrdinals) expected.insert(entry.first);
    for (const std::string& name : exported)
        EXPECT_TRUE(expected.count(name) || name.rfind("Mirtel", 0) == 0)
            << name << " is exported but not part of the interface";
    for (const std::string& name : expected) EXPECT_TRUE(exported.count(name)) << name;
    // The check for extra names lets through whatever begins with Mirtel, and the table holds no
    // host calls, so these are looked for by name.
    for (const char* host : {"MirtelProcByOrdinal", "MirtelRunMessageLoop", "MirtelReadDisplay",
                             "MirtelReadPicture", "MirtelPostKey", "MirtelWaitIdle"})
        EXPECT_TRUE(exported.count(host)) << host;
}

TEST(Interface, TheLibraryNeedsNoPictureOrWindowLibraries) {
    std::string needed = command_output("objdump -p " + kLibrary + " | grep NEEDED");
    // Proves that objdump listed the dependencies; empty output would pass the checks below.
    ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;
    for (const char* name : {"png", "SDL", "X11"})
        EXPECT_EQ(needed.find(name), std::string::npos) << needed;
}

}  // namespace
