// The settings tool run as a program: build from JSON, dump to JSON, the
// same bytes back, clear refusals and damage reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "support/process.h"
#include "support/settings_writer.h"

using nlohmann::json;
using testing_support::TempDir;

namespace {

// Runs the korvant-settings program in a temporary folder and judges it by its exit code, its two
// output streams and the files it leaves. JSON goes in through build, which makes a binary
// settings file, and comes back through dump. The tests check the round trip, the refusal of bad
// JSON, and the report on damaged binary files, some of which SettingsWriter makes without the
// tool's help. Each run replaces out.txt and err.txt, so a result is copied into a ToolResult
// before the next run.
struct ToolResult {
    int exit_code;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so the exit code has to tell whether the
// tool wrote anything.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SettingsTool : public ::testing::Test {
  protected:
    TempDir dir_;

    // The folder change happens in the shell that system starts, so the test's own folder stays as
    // it is. The args are not quoted: the shell splits them into words, and file names in them
    // must not contain spaces.
    ToolResult run(const std::string& args) {
        std::string command = "cd '" + dir_.path() + "' && '" + BIN_DIR + "/korvant-settings' " +
                              args + " >out.txt 2>err.txt";
        int status = std::system(command.c_str());
        // system gives a wait status, not an exit code. -1 stands for a shell that did not exit
        // normally, a value no exit code can have. Both files are read only after the program has
        // ended.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, bytes_of(dir_.file("out.txt")),
                bytes_of(dir_.file("err.txt"))};
    }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes here, so the tool finds the complete file.
        std::ofstream(dir_.file(name), std::ios::binary) << text;
    }
};

// Many fields are left out so that build must fill in defaults, down to whole positions given as
// {}. The Connection numbers are zero-based indices into the list above them. The Cyrillic name
// has to survive the conversion to the file's text and back.
const char kSample[] = R"({
  "collect_delay_s": 60, "auto_collect_on": 1,
  "window_start": {"hour": 7, "minute": 30, "second": 0},
  "session_interval_min": 1440, "limit_by_calls": 0, "limit_by_duration": 1,
  "series_duration_min": 30, "suspend_timeout_min": 100,
  "connections": [
    {"type": 3, "Name": "Внутр. GSM", "Pin": "12345678", "SimChoice": 2, "InitString1": "ATZ+CGDCONT"},
    {"type": 15, "Name": "Ethernet", "Apn": "apn.example", "PacketSize": 2048},
    {"type": 20, "User": "user", "Password": "secret"}
  ],
  "collect_hosts": [
    {"Connection": 1, "Enabled": 1, "Main": 1, "Order": [7, 6, 5, 4, 3, 2, 1, 0],
     "PosMain": [0, 0, 1, 0, 0, 0, 0, 0],
     "Positions": [{"HostId": "1234567890", "Address": "10.0.0.1", "IpPort": 443, "Enabled": 1},
                   {}, {}, {}, {}, {}, {}, {}]},
    {"Connection": 0, "Positions": [{"HostId": "host", "Phone": "+74950000000"}, {}, {}, {}, {}, {}, {}, {}]},
    {"Connection": 2}
  ],
  "auth_hosts": [{"Connection": 2, "Enabled": 1}, {"Connection": 1}, {"Connection": 0}]
})";

TEST_F(SettingsTool, BuildThenDumpThenBuildGivesTheSameBytes) {
    write("in.json", kSample);
    ToolResult b = run("build in.json CSET");
    ASSERT_EQ(b.exit_code, 0) << b.err;
    struct stat st {};
    ASSERT_EQ(stat(dir_.file("CSET").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ToolResult d = run("dump CSET");
    ASSERT_EQ(d.exit_code, 0) << d.err;
    json j = json::parse(d.out);
    EXPECT_EQ(j["version"], 7);
    EXPECT_EQ(j["collect_delay_s"], 60);
    EXPECT_EQ(j["window_start"]["minute"], 30);
    ASSERT_EQ(j["connections"].size(), 3u);
    EXPECT_EQ(j["connections"][0]["class"], "dialup");
    EXPECT_EQ(j["connections"][0]["Name"], "Внутр. GSM");
    // The sample gives no DialPrefix, so this is the default for type 3.
    EXPECT_EQ(j["connections"][0]["DialPrefix"], "ATD");
    EXPECT_EQ(j["connections"][0]["Pin"], "12345678");
    EXPECT_EQ(j["connections"][1]["class"], "ip");
    EXPECT_EQ(j["connections"][1]["Apn"], "apn.example");
    EXPECT_EQ(j["connections"][2]["class"], "ppp");
    EXPECT_EQ(j["connections"][2]["type"], 20);
    EXPECT_EQ(j["collect_hosts"][0]["Connection"], 1);
    EXPECT_EQ(j["collect_hosts"][0]["Main"], 1);
    EXPECT_EQ(j["collect_hosts"][0]["Order"][0], 7);
    EXPECT_EQ(j["collect_hosts"][0]["Positions"][0]["IpPort"], 443);
    // This row belongs to an IP connection, which has no phone; dump leaves the key out and does
    // not write an empty text.
    EXPECT_FALSE(j["collect_hosts"][0]["Positions"][0].contains("Phone"));
    EXPECT_EQ(j["collect_hosts"][1]["Positions"][0]["Phone"], "+74950000000");
    EXPECT_EQ(j["auth_hosts"][0]["Connection"], 2);
    EXPECT_FALSE(j.contains("damage"));

    // The dump has keys the sample lacked, such as version and class, and build must accept them,
    // or its own output could not be fed back.
    write("again.json", d.out);
    ASSERT_EQ(run("build again.json CSET2").exit_code, 0);
    // Comparing bytes also covers the fields not checked one by one above.
    EXPECT_EQ(bytes_of(dir_.file("CSET2")), bytes_of(dir_.file("CSET")));
}

TEST_F(SettingsTool, RefusesWhatTheTerminalCouldNotHold) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Each row breaks one rule, and the expected text names the field and the limit. The name has
    // 22 characters, one more than fits, and Attempts is 11 where 10 is the highest.
    const Case cases[] = {
        {R"({"connections": [{"type": 12}]})", "type 12 has no connection class"},
        {R"({"connections": [{"type": 1, "Name": "1234567890123456789012"}]})",
         "\"Name\" has 22 characters, at most 21 fit"},
        {R"({"connections": [{"type": 1, "Attempts": 11}]})",
         "\"Attempts\" is 11, allowed 1 ... 10"},
        {R"({"connections": [{"type": 13, "Pin": "12a"}]})", "\"Pin\" may hold digits only"},
        {R"({"connections": [{"type": 13, "Phone": "1"}]})", "unknown field \"Phone\""},
        {R"({"collect_delay_s": 0})", "\"collect_delay_s\" is 0, allowed 1 ... 60"},
        {R"({"connections": [{"type": 1}, {"type": 2}], "collect_hosts": [{"Connection": 0}, {"Connection": 0}]})",
         "connection 0 has an entry already"},
        {R"({"connections": [{"type": 1, "Name": "€"}]})", "character the terminal cannot show"},
        {"{", "is not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        write("bad.json", c.json);
        ToolResult r = run("build bad.json OUT");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refusal must leave no output file. The cases share one folder, so a file left by one
        // case would also fail those after it.
        EXPECT_FALSE(std::ifstream(dir_.file("OUT")).good());
    }
}

TEST_F(SettingsTool, SaysWhereADamagedFileStopsMakingSense) {
    write("in.json", kSample);
    ASSERT_EQ(run("build in.json CSET").exit_code, 0);
    std::string full = bytes_of(dir_.file("CSET"));
    // Byte 60 lies behind the header and inside the first connection's record, so the report must
    // name connection 0.
    write("CUT", full.substr(0, 60));
    ToolResult r = run("dump CUT");
    EXPECT_EQ(r.exit_code, 1);
    // The exit code is 1, yet standard output still holds valid JSON with the part that could be
    // read.
    json j = json::parse(r.out);
    ASSERT_TRUE(j.contains("damage"));
    // The offset equals the length of the cut file, the first byte that is missing.
    EXPECT_EQ(j["damage"][0]["offset"], 60);
    EXPECT_EQ(j["damage"][0]["part"], "connection 0");
    EXPECT_EQ(j["damage"][0]["what"], "the file ends here");
    EXPECT_EQ(j["damage"].size(), 1u);  // what follows from the cut is not listed
    EXPECT_NE(r.err.find("damaged at byte 60 (connection 0)"), std::string::npos) << r.err;

    // A type without class: the connections before it are kept.
    testing_support::TestSettings bad = testing_support::sample_settings(7);
    // Only the leading type is changed; it decides the class, so the record's own type does not
    // matter here.
    bad.connections[1].type = 16;
    write("T16", testing_support::SettingsWriter().write(bad));
    ToolResult t = run("dump T16");
    EXPECT_EQ(t.exit_code, 1);
    json tj = json::parse(t.out);
    EXPECT_EQ(tj["connections"].size(), 1u);
    EXPECT_EQ(tj["damage"][0]["part"], "connection 1");
    EXPECT_EQ(tj["damage"][0]["what"], "connection type without class");

    // The length 2 is needed because the text contains a zero byte, at which a plain C string
    // would end.
    write("V8", std::string("\x08\x00", 2) + full.substr(2));
    ToolResult v = run("dump V8");
    EXPECT_EQ(v.exit_code, 1);
    EXPECT_NE(v.err.find("version 8"), std::string::npos) << v.err;

    // Code 2 marks a call that could not be carried out, for a missing file or an unknown command,
    // as opposed to 1 for bad content.
    EXPECT_EQ(run("dump MISSING").exit_code, 2);
    EXPECT_EQ(run("frobnicate").exit_code, 2);
}

}  // namespace
