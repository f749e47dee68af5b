// The settings tool run as a program: build from JSON, dump to JSON, the
// same bytes back, clear refusals and damage reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "support/process.h"
#include "support/settings_writer.h"

using nlohmann::json;
using testing_support::TempDir;

namespace {

// Runs the built korvant-settings program through the shell and checks what its user gets: the
// exit code, the two output streams and the files left behind. The fixture's write puts input into
// a folder of the test's own, run starts the tool there, and read fetches results. Across the
// tests the exit codes keep one meaning: 0 for success, 1 for content that is refused, damaged or
// different, 2 for wrong usage or a path that cannot be read or written as a file. Most tests go
// round from JSON to a settings file and back, and the later ones bring in a Python validator and
// the monkey program.
struct ToolResult {
    int exit_code;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, not an error. Two missing files would
// therefore compare equal, so the tests assert the exit code or the file's existence before they
// compare contents.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The test process keeps its own working folder; only the shell started by run changes into dir_.
// Paths in args are therefore relative to that folder, while the test's own file calls need
// dir_.file.
class SettingsTool : public ::testing::Test {
  protected:
    TempDir dir_;

    // args goes into the shell line without quotes, so it can hold several words and a redirection
    // such as "< in.json". The tool's output goes to out.txt and err.txt, which the next run
    // overwrites; the result holds copies, so earlier results stay valid.
    ToolResult run(const std::string& args) {
        std::string command = "cd '" + dir_.path() + "' && '" + BIN_DIR + "/korvant-settings' " +
                              args + " >out.txt 2>err.txt";
        int status = std::system(command.c_str());
        // -1 stands for a shell that did not exit normally. No test expects that value, so a tool
        // ended by a signal cannot pass for one that refused its input.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, bytes_of(dir_.file("out.txt")),
                bytes_of(dir_.file("err.txt"))};
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_.file(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) { return bytes_of(dir_.file(name)); }
};

// Nothing a person or a terminal would not want raw on its screen: no
// control character but the line ends, no byte that is not UTF-8.
bool printable(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters, which would reject the Cyrillic names. The conversion gives them their
        // values from 128 to 255.
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F || c >= 0xF8) return false;
        // U+0080 to U+009F are two bytes in UTF-8, 0xC2 and then 0x80 to 0x9F, so the test of
        // single bytes above misses them. U+009B, for example, is C2 9B; C2 A0 is the first pair
        // let through.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return false;  // C1 controls
    }
    return true;
}

// Holds one connection of each class and leaves many fields out on purpose, so the build has to
// fill in defaults. "Connection" is an index into "connections" counted from 0, and both tables
// name each index once. The limits obey the tool's own rules: exactly one is on, and the interval
// 1440 is above the series duration 30.
const char kSample[] = R"({
  "collect_delay_s": 60, "auto_collect_on": 1,
  "window_start": "07:30:00",
  "session_interval_min": 1440, "limit_by_calls": 0, "limit_by_duration": 1,
  "series_duration_min": 30, "suspend_timeout_min": 100,
  "connections": [
    {"type": 3, "Name": "Внутр. GSM", "Pin": "12345678", "SimChoice": 2, "InitString1": "ATZ+CGDCONT",
     "BaudCode": 187500, "DataBits": 7, "AllowedFrom": "07:30", "Interface": 40000},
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
    EXPECT_EQ(j["window_start"], "07:30:00");
    // The sample gives no window_end, so this is the default the build wrote into the file.
    EXPECT_EQ(j["window_end"], "23:59:59");
    ASSERT_EQ(j["connections"].size(), 3u);
    EXPECT_EQ(j["connections"][0]["class"], "dialup");
    EXPECT_EQ(j["connections"][0]["Name"], "Внутр. GSM");
    EXPECT_EQ(j["connections"][0]["DialPrefix"], "ATD");
    EXPECT_EQ(j["connections"][0]["Pin"], "12345678");
    // The dump shows the line speed, not the code stored for it; the build accepts both, as the
    // cases with 14 and 57600 further down show.
    EXPECT_EQ(j["connections"][0]["BaudCode"], 187500);
    EXPECT_EQ(j["connections"][0]["DataBits"], 7);
    EXPECT_EQ(j["connections"][0]["AllowedFrom"], "07:30");
    EXPECT_EQ(j["connections"][0]["AllowedTo"], "23:59");
    EXPECT_EQ(j["connections"][0]["Interface"], 40000);  // a word read back zero-extended
    EXPECT_EQ(j["connections"][1]["class"], "ip");
    EXPECT_EQ(j["connections"][1]["Apn"], "apn.example");
    EXPECT_EQ(j["connections"][2]["class"], "ppp");
    EXPECT_EQ(j["connections"][2]["type"], 20);
    EXPECT_EQ(j["collect_hosts"][0]["Connection"], 1);
    EXPECT_EQ(j["collect_hosts"][0]["Main"], 1);
    EXPECT_EQ(j["collect_hosts"][0]["Order"][0], 7);
    EXPECT_EQ(j["collect_hosts"][0]["Positions"][0]["IpPort"], 443);
    // Entry 0 belongs to connection 1, which is of the IP class. Its positions have no phone, so
    // the key is left out instead of being shown empty.
    EXPECT_FALSE(j["collect_hosts"][0]["Positions"][0].contains("Phone"));
    EXPECT_EQ(j["collect_hosts"][1]["Positions"][0]["Phone"], "+74950000000");
    EXPECT_EQ(j["auth_hosts"][0]["Connection"], 2);
    EXPECT_FALSE(j.contains("damage"));

    write("again.json", d.out);
    ASSERT_EQ(run("build again.json CSET2").exit_code, 0);
    // Equal bytes show that the dump names everything the file holds, including the defaults that
    // the first JSON left out.
    EXPECT_EQ(bytes_of(dir_.file("CSET2")), bytes_of(dir_.file("CSET")));
}

TEST_F(SettingsTool, RefusesWhatTheTerminalCouldNotHold) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Many cases lie one step past a limit: 22 characters where 21 fit, 11 attempts of 10, 65536
    // after 65535. A bare number for AllowedTo is taken as seconds, so 61 is 00:01:01 and fails
    // because it is not a whole minute. The last case has interval and duration both at 30, as the
    // interval must be greater, not equal.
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
        // Two stop bits are the code 3: no entry leaves 2.
        {R"({"connections":[{"type":2,"StopBits":2}]})", "\"StopBits\" is 2, allowed 1 or 3"},
        {R"({"connections": [{"type": 2, "BaudCode": 9601}]})",
         "\"BaudCode\" is 9601, allowed a line speed"},
        {R"({"connections": [{"type": 2, "DataBits": 9}]})",
         "\"DataBits\" is 9, allowed 5 ... 8 data bits"},
        {R"({"connections": [{"type": 2, "DataBits": 4}]})",
         "\"DataBits\" is 4, allowed 5 ... 8 data bits"},
        {R"({"connections": [{"type": 2, "AllowedTo": "24:00"}]})",
         "\"AllowedTo\" is \"24:00\", not \"HH:MM\""},
        {R"({"connections": [{"type": 2, "AllowedTo": "10:00:30"}]})",
         "\"AllowedTo\" is 10:00:30, allowed a time of day \"HH:MM\" in whole minutes"},
        {R"({"connections": [{"type": 2, "AllowedTo": 61}]})", "\"AllowedTo\" is 00:01:01"},
        {R"({"connections": [{"type": 2, "Interface": 65536}]})",
         "\"Interface\" is 65536, allowed 0 ... 65535"},
        {R"({"connections": [{"type": 20, "AllowedFrom": "10:00"}]})",
         "unknown field \"AllowedFrom\" for class ppp"},
        {R"({"window_end": "23:60:00"})", "\"window_end\" is \"23:60:00\", not \"HH:MM:SS\""},
        {R"({"suspend_timeout_min": 1000})", "\"suspend_timeout_min\" is 1000, allowed 1 ... 999"},
        {R"({"limit_by_calls": 1, "limit_by_duration": 1})", "must differ: one limit is on"},
        {R"({"limit_by_calls": 0, "limit_by_duration": 0})", "must differ: one limit is on"},
        {R"({"limit_by_calls": 0, "limit_by_duration": 1, "session_interval_min": 30,
             "series_duration_min": 30})",
         "\"session_interval_min\" 30 must be above \"series_duration_min\" 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        write("bad.json", c.json);
        ToolResult r = run("build bad.json OUT");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused build must leave no output file. All cases share the name OUT, so a file left
        // by one of them would also fail the cases after it.
        EXPECT_FALSE(std::ifstream(dir_.file("OUT")).good());
    }
}

TEST_F(SettingsTool, SaysWhereADamagedFileStopsMakingSense) {
    write("in.json", kSample);
    ASSERT_EQ(run("build in.json CSET").exit_code, 0);
    std::string full = bytes_of(dir_.file("CSET"));
    // The header takes 24 bytes, the count 4 and the first type number 2, so connection 0's record
    // starts at byte 30 and byte 60 lies inside it.
    write("CUT", full.substr(0, 60));
    ToolResult r = run("dump CUT");
    EXPECT_EQ(r.exit_code, 1);
    json j = json::parse(r.out);
    ASSERT_TRUE(j.contains("damage"));
    EXPECT_EQ(j["damage"][0]["offset"], 60);
    EXPECT_EQ(j["damage"][0]["part"], "connection 0");
    EXPECT_EQ(j["damage"][0]["what"], "the file ends here");
    EXPECT_EQ(j["damage"].size(), 1u);  // what follows from the cut is not listed
    EXPECT_NE(r.err.find("damaged at byte 60 (connection 0)"), std::string::npos) << r.err;

    // A type without class: the connections before it are kept.
    testing_support::TestSettings bad = testing_support::sample_settings(7);
    // The type in front of the record is changed and the record's own type is not; the first alone
    // decides whether a class can be found.
    bad.connections[1].type = 16;
    write("T16", testing_support::SettingsWriter().write(bad));
    ToolResult t = run("dump T16");
    EXPECT_EQ(t.exit_code, 1);
    json tj = json::parse(t.out);
    EXPECT_EQ(tj["connections"].size(), 1u);
    EXPECT_EQ(tj["damage"][0]["part"], "connection 1");
    EXPECT_EQ(tj["damage"][0]["what"], "connection type without class");

    write("V8", std::string("\x08\x00", 2) + full.substr(2));
    ToolResult v = run("dump V8");
    EXPECT_EQ(v.exit_code, 1);
    EXPECT_NE(v.err.find("version 8"), std::string::npos) << v.err;

    // A missing file and an unknown command give 2, which a script can tell from the 1 for a file
    // that was read and found damaged.
    EXPECT_EQ(run("dump MISSING").exit_code, 2);
    EXPECT_EQ(run("frobnicate").exit_code, 2);
}

// A folder where a file is expected is refused with a message, in every
// place the tool reads or writes a file.
TEST_F(SettingsTool, AFolderInThePlaceOfAFileIsRefused) {
    std::filesystem::create_directory(dir_.file("D"));
    write("in.json", kSample);
    // The folder takes each place in turn: input of dump, input of build, output of build. On
    // Linux a folder can be opened for reading and fails only at the first read, so a check of the
    // open alone would not notice it.
    for (const char* args : {"dump D", "build D OUT", "build in.json D"}) {
        SCOPED_TRACE(args);
        ToolResult r = run(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("D: Is a directory"), std::string::npos) << r.err;
    }
}

// A connection given without "Name" takes its type's default name, as a new
// connection of that type gets on the terminal; a PPP type above 20 has none.
TEST_F(SettingsTool, AMissingNameIsTheTypesDefaultName) {
    // The last entry gives an empty name explicitly. It has to stay empty, unlike the entries
    // without "Name", so the build must tell a missing key from an empty text.
    write("in.json", R"({"connections": [{"type": 7}, {"type": 15}, {"type": 20}, {"type": 21},
                                          {"type": 2, "Name": ""}]})");
    ASSERT_EQ(run("build in.json CSET").exit_code, 0);
    ToolResult d = run("dump CSET");
    ASSERT_EQ(d.exit_code, 0) << d.err;
    json j = json::parse(d.out);
    const char* names[] = {"Вход.внут.модем", "Ethernet", "PPP(внеш.GSM)", "", ""};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(j["connections"][i]["Name"], names[i]) << i;
}

// What the terminal's own entries can leave in the file builds, and builds
// back to the same bytes after a dump; the readable forms and the codes
// give the same file.
TEST_F(SettingsTool, TakesEveryValueTheTerminalCanLeave) {
    struct Case {
        const char* what;
        const char* json;
        const char* same_as;  // another spelling of the same settings, or null
    };
    // Where a second spelling is given, both must build the same file: speed code 14 and 57600,
    // data bits code 2 and 7, or 27000 seconds and "07:30", as 7 * 3600 + 30 * 60 = 27000.
    const Case cases[] = {
        // The interval entry does not look at the suspension again.
        {"suspension above a lowered interval",
         R"({"session_interval_min": 30, "suspend_timeout_min": 60})", nullptr},
        // Switching to the duration limit keeps the suspension entered before.
        {"suspension beyond the rest of a duration-limited interval",
         R"({"limit_by_calls": 0, "limit_by_duration": 1, "session_interval_min": 60,
             "series_duration_min": 1, "suspend_timeout_min": 60})",
         nullptr},
        {"the longest suspension the entry takes", R"({"suspend_timeout_min": 999})", nullptr},
        {"line speed by code", R"({"connections": [{"type": 2, "BaudCode": 14}]})",
         R"({"connections": [{"type": 2, "BaudCode": 57600}]})"},
        {"data bits by code", R"({"connections": [{"type": 2, "DataBits": 2}]})",
         R"({"connections": [{"type": 2, "DataBits": 7}]})"},
        {"allowed time in seconds", R"({"connections": [{"type": 13, "AllowedFrom": 27000}]})",
         R"({"connections": [{"type": 13, "AllowedFrom": "07:30"}]})"},
        {"window time as an object", R"({"window_end": {"hour": 1, "minute": 2, "second": 3}})",
         R"({"window_end": "01:02:03"})"},
        {"the last choice of every list",
         R"({"connections": [{"type": 4, "BaudCode": 187500, "DataBits": 8, "Parity": 2,
                              "StopBits": 3, "Port": 3, "AllowedTo": "23:59"}]})",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("in.json", c.json);
        ToolResult b = run("build in.json CSET");
        ASSERT_EQ(b.exit_code, 0) << b.err;
        ToolResult d = run("dump CSET");
        ASSERT_EQ(d.exit_code, 0) << d.err;
        write("again.json", d.out);
        ASSERT_EQ(run("build again.json AGAIN").exit_code, 0);
        EXPECT_EQ(read("AGAIN"), read("CSET"));
        if (c.same_as) {
            write("same.json", c.same_as);
            ASSERT_EQ(run("build same.json SAME").exit_code, 0);
            EXPECT_EQ(read("SAME"), read("CSET"));
        }
    }
}

// Hostile input gets a message and a defined exit code, never a crash, a
// wrapped number or raw control characters on the terminal.
TEST_F(SettingsTool, HostileInputGetsAMessageAndAnExitCode) {
    testing_support::TestSettings zero_attempts = testing_support::sample_settings(7);
    zero_attempts.connections[0].attempts = 0;
    testing_support::TestSettings zero_in_name = testing_support::sample_settings(7);
    // The explicit length 6 keeps the zero byte and the letters after it; without it the name
    // would end at "Mo".
    zero_in_name.connections[0].name = std::string("Mo\0dem", 6);
    // These brackets balance, so depth is the one thing wrong with this text. The next one is
    // never closed: the depth has to be refused on the way in, because a parser that recursed to
    // the end could run out of stack first.
    const std::string deep = std::string(60000, '[') + std::string(60000, ']');
    const std::string deeper = std::string(1000000, '[');
    std::string deep_objects;
    for (int i = 0; i < 60000; ++i) deep_objects += "{\"a\":";
    deep_objects += "1" + std::string(60000, '}');
    struct Case {
        const char* what;
        std::string content;  // the file "in"; empty with a path in args
        const char* args;
        int exit_code;
        const char* message;
    };
    // The number cases check that a value is compared with its range before it is narrowed. -65535
    // cut to 16 bits would be 1, a valid type. 2^64 - 1 is the largest unsigned 64-bit number, so
    // 2^64 no longer fits one and gets a different message.
    const Case cases[] = {
        {"arrays nested 60000 deep", deep, "build in OUT", 1, "nests deeper than 64 levels"},
        {"objects nested 60000 deep", deep_objects, "build in OUT", 1, "nests deeper than 64"},
        {"a million open brackets", deeper, "build in OUT", 1, "nests deeper than 64 levels"},
        {"2^64 - 1", R"({"collect_delay_s": 18446744073709551615})", "build in OUT", 1,
         "\"collect_delay_s\" is 18446744073709551615, far out of range"},
        {"2^63", R"({"connections": [{"type": 9223372036854775808}]})", "build in OUT", 1,
         "\"type\" is 9223372036854775808, far out of range"},
        {"2^64, beyond whole numbers", R"({"collect_delay_s": 18446744073709551616})",
         "build in OUT", 1, "not a whole number"},
        {"2^32 + 3, which would narrow to 3", R"({"collect_delay_s": 4294967299})", "build in OUT",
         1, "\"collect_delay_s\" is 4294967299, allowed 1 ... 60"},
        {"a negative type", R"({"connections": [{"type": -65535}]})", "build in OUT", 1,
         "\"type\" is -65535, allowed 0 ... 65535"},
        {"a fraction", R"({"calls_per_session": 2.5})", "build in OUT", 1,
         "\"calls_per_session\" is 2.5, not a whole number"},
        {"a text for a number", R"({"calls_per_session": "5"})", "build in OUT", 1,
         "\"calls_per_session\" must be a whole number, not \"5\""},
        {"a repeated key", R"({"collect_delay_s": 3, "collect_delay_s": 60})", "build in OUT", 1,
         "the key \"collect_delay_s\" stands twice in one object"},
        {"a repeated key in a connection",
         R"({"connections": [{"type": 1, "Name": "a", "Name": "b"}]})", "build in OUT", 1,
         "the key \"Name\" stands twice"},
        {"control characters in an unknown key", "{\"\\u001b[2J\\u009b\\u007f\": 1}",
         "build in OUT", 1, "unknown field \"\\u001b[2J\\u009b\\u007f\""},
        {"raw control characters and bad UTF-8", "{\"\x1b[2J\xff\": 1}", "build in OUT", 1,
         "it is not JSON"},
        {"a list at the top", "[1]", "build in OUT", 1, "the settings must be an object"},
        {"an empty file to build", "", "build in OUT", 1, "it is not JSON"},
        {"an empty file to dump", "", "dump in", 1,
         "in is not a settings file: it ends at byte 0, inside the header"},
        {"endless zeros to dump", "", "dump /dev/zero", 1, "more than 16 MiB"},
        {"endless zeros to build", "", "build /dev/zero OUT", 1, "more than 16 MiB"},
        {"a file of 3 GB", "", "dump huge", 1, "huge: more than 16 MiB"},
        {"a value out of range", testing_support::SettingsWriter().write(zero_attempts), "dump in",
         1, "in: would not build back: connection 0: \"Attempts\" is 0, allowed 1 ... 10"},
        {"a zero inside a text", testing_support::SettingsWriter().write(zero_in_name), "dump in",
         1, "in: would not build back: it builds back to other bytes"},
        {"a value out of range, checked", testing_support::SettingsWriter().write(zero_attempts),
         "check in", 1, "would not build back"},
    };
    // A sparse file, so that it takes no room.
    {
        std::ofstream(dir_.file("huge"));
        // truncate also extends a file, here to 3221225472 bytes without writing data. The LL is
        // needed because 3 << 30 does not fit a 32-bit int.
        ASSERT_EQ(truncate(dir_.file("huge").c_str(), 3LL << 30), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("in", c.content);
        // Removed before each run, so that the check for OUT at the end of the loop speaks of this
        // case alone.
        std::filesystem::remove(dir_.file("OUT"));
        ToolResult r = run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Messages quote keys and values from the input, so the escaping of what they quote is
        // checked on the whole error text of each case.
        EXPECT_TRUE(printable(r.err)) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir_.file("OUT")));
    }
    // The dump of a file that would not build back still shows it, and says so.
    write("in", testing_support::SettingsWriter().write(zero_attempts));
    // The same content gave exit code 1 in the cases above. Here the JSON is checked: it shows the
    // stored 0 unchanged and carries the reason in "not_built", apart from the settings.
    ToolResult d = run("dump in");
    json j = json::parse(d.out);
    EXPECT_EQ(j["connections"][0]["Attempts"], 0);
    EXPECT_NE(j["not_built"].get<std::string>().find("\"Attempts\" is 0"), std::string::npos);
}

// dump shows what the program would load from a cut file: the type's
// default name and the operator's defaults of the Terminal.ini beside the
// file, or of one named with --ini.
TEST_F(SettingsTool, DumpShowsWhatTheProgramWouldLoad) {
    write("in.json",
          R"({"connections": [{"type": 13, "Name": "Мой GPRS", "Apn": "apn.example"}]})");
    ASSERT_EQ(run("build in.json FULL").exit_code, 0);
    // Header 24 bytes, the count 4, the type 2: cut inside the record's own
    // type number, before its name.
    write("CUT", read("FULL").substr(0, 31));
    // Terminal.ini is found without an option because it stands beside CUT. other.ini has no
    // Account, so its case expects the login "gsm" and not "op": a file named with --ini replaces
    // Terminal.ini and is not merged with it. A missing one leaves the built-in "internet" and
    // "gsm".
    write("Terminal.ini", "[Operator]\nApn=beside.apn\nAccount=op\n");
    write("other.ini", "[Operator]\nApn=named.apn\n");
    struct Case {
        const char* args;
        const char* apn;
        const char* login;
    };
    const Case cases[] = {
        {"dump CUT", "beside.apn", "op"},
        {"--ini other.ini dump CUT", "named.apn", "gsm"},
        {"--ini missing.ini dump CUT", "internet", "gsm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        json j = json::parse(r.out);
        ASSERT_EQ(j["connections"].size(), 1u);
        // The cut comes before the name, so "Мой GPRS" is lost and the default name of type 13
        // appears.
        EXPECT_EQ(j["connections"][0]["Name"], "Внешн. GPRS");
        EXPECT_EQ(j["connections"][0]["Apn"], c.apn);
        EXPECT_EQ(j["connections"][0]["Login"], c.login);
    }
}

TEST_F(SettingsTool, ChecksComparesAndUsesTheStandardStreams) {
    write("in.json", kSample);
    // "-" stands for standard input in the place of the source and for standard output in the
    // place of the target. The file from the first form is then compared with the bytes the second
    // one prints.
    ASSERT_EQ(run("build - CSET < in.json").exit_code, 0);
    ToolResult piped = run("build in.json -");
    ASSERT_EQ(piped.exit_code, 0);
    EXPECT_EQ(piped.out, read("CSET"));
    ToolResult check = run("check CSET");
    EXPECT_EQ(check.exit_code, 0) << check.err;
    EXPECT_NE(check.out.find("whole, version 7, 3 connections"), std::string::npos) << check.out;
    ToolResult dumped = run("dump - < CSET");
    EXPECT_EQ(dumped.exit_code, 0);
    EXPECT_EQ(dumped.out, run("dump CSET").out);

    write("CUT", read("CSET").substr(0, 60));
    ToolResult cut = run("check CUT");
    EXPECT_EQ(cut.exit_code, 1);
    EXPECT_NE(cut.err.find("damaged at byte 60 (connection 0): the file ends here"),
              std::string::npos)
        << cut.err;

    // The changed fields by name, from settings files or JSON alike.
    json changed = json::parse(kSample);
    // Three values are changed, and the diff below must list exactly these, in the order of the
    // settings and not in the order of the changes here. window_end is not in the sample, so its
    // old value is the default 23:59:59.
    changed["connections"][1]["Name"] = "LAN";
    changed["collect_hosts"][0]["Positions"][0]["IpPort"] = 8443;
    changed["window_end"] = "20:00:00";
    write("changed.json", changed.dump());
    ASSERT_EQ(run("build changed.json CHANGED").exit_code, 0);
    for (const char* args :
         {"diff CSET CHANGED", "diff in.json changed.json", "diff - CHANGED < CSET"}) {
        SCOPED_TRACE(args);
        ToolResult diff = run(args);
        // 1 means that the two differ, not that the comparison failed.
        EXPECT_EQ(diff.exit_code, 1) << diff.err;
        EXPECT_EQ(diff.out,
                  "window_end: \"23:59:59\" -> \"20:00:00\"\n"
                  "connections[1].Name: \"Ethernet\" -> \"LAN\"\n"
                  "collect_hosts[0].Positions[0].IpPort: 443 -> 8443\n");
    }
    // A settings file and the JSON it was built from count as equal although the JSON leaves
    // fields out, so the defaults are filled in before comparing.
    ToolResult same = run("diff CSET in.json");
    EXPECT_EQ(same.exit_code, 0) << same.out << same.err;
    EXPECT_EQ(same.out, "");

    ToolResult help = run("--help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("usage: korvant-settings"), std::string::npos);
    EXPECT_EQ(run("dump").exit_code, 2);
    // Both sides cannot be read from the one standard input, so this is wrong usage.
    EXPECT_EQ(run("diff - -").exit_code, 2);
}

// The committed schema is the one the tool makes from its tables, and the
// dumps of real files meet it (checked by a validator of its own).
TEST_F(SettingsTool, TheCommittedSchemaIsTheToolsAndItsDumpsMeetIt) {
    ToolResult s = run("schema");
    ASSERT_EQ(s.exit_code, 0);
    // The comparison is byte for byte, so a change to the tool's tables or to the schema's
    // formatting also needs the committed file made again with the command in the message.
    EXPECT_EQ(s.out, bytes_of(SCHEMA_PATH))
        << "the schema changed: korvant-settings schema > " << SCHEMA_PATH;
    write("in.json", kSample);
    ASSERT_EQ(run("build in.json CSET").exit_code, 0);
    write("dump.json", run("dump CSET").out);
    // Dumps of all seven versions are written; the validator below is given those of 1, 4 and 7.
    for (uint16_t v = 1; v <= 7; ++v) {
        write("V" + std::to_string(v),
              testing_support::SettingsWriter().write(testing_support::sample_settings(v)));
        write("dump" + std::to_string(v) + ".json", run("dump V" + std::to_string(v)).out);
    }
    // The build refuses two stop bits written as 2, and the schema has to refuse them as well.
    // This file also shows that the validator does reject something.
    write("bad.json", R"({"connections": [{"type": 2, "StopBits": 2}]})");
    // The script stands in single quotes for the shell, so it may contain none itself. It catches
    // validation errors alone: a missing jsonschema module or an unreadable file ends it with a
    // nonzero status, which the check of pclose reports.
    const std::string validate =
        "/usr/bin/python3 -c 'import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "for name in sys.argv[2:]:\n"
        "    try:\n"
        "        jsonschema.validate(json.load(open(name)), schema)\n"
        "        print(name, \"valid\")\n"
        "    except jsonschema.ValidationError:\n"
        "        print(name, \"invalid\")\n' ";
    // The command changes into the test's folder first, while the comparison above reads
    // SCHEMA_PATH from the test's own folder, so the path has to be absolute. The first argument
    // is the schema and the rest are the files to check.
    const std::string command = "cd '" + dir_.path() + "' && " + validate + SCHEMA_PATH +
                                " in.json dump.json dump1.json dump4.json dump7.json bad.json";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    // The output is read to its end before pclose, which waits for the command and returns its
    // status.
    ASSERT_EQ(pclose(p), 0) << out;
    EXPECT_EQ(out,
              "in.json valid\ndump.json valid\ndump1.json valid\ndump4.json valid\n"
              "dump7.json valid\nbad.json invalid\n");
}

// Files the real program wrote after random keys build back to the same
// bytes: the monkey dumps CSET after every run (a dump that would not build
// back fails the run), and the last file of each lane is built again here.
TEST_F(SettingsTool, FilesTheProgramWroteAfterRandomKeysBuildBack) {
    const std::string monkey = std::string(BIN_DIR) +
                               "/korvant-monkey --seed 20270104 --lanes 2 "
                               "--runs 15 --no-memory-check --dir '" +
                               dir_.path() + "/m'";
    // Both streams of the monkey go to monkey.txt, so the log can be shown when it fails.
    ASSERT_EQ(std::system((monkey + " > '" + dir_.file("monkey.txt") + "' 2>&1").c_str()), 0)
        << read("monkey.txt");
    // The space before the 0 matters: without it "10 failures" would match too.
    EXPECT_NE(read("monkey.txt").find(" 0 failures"), std::string::npos) << read("monkey.txt");
    for (const char* lane : {"m/lane-0/work/CSET", "m/lane-1/work/CSET"}) {
        SCOPED_TRACE(lane);
        // Asserted first because read gives an empty string for a missing file. The two lanes
        // asked for above are numbered from 0.
        ASSERT_TRUE(std::filesystem::exists(dir_.file(lane)));
        ToolResult d = run(std::string("dump ") + lane);
        ASSERT_EQ(d.exit_code, 0) << d.err;
        write("again.json", d.out);
        ASSERT_EQ(run("build again.json AGAIN").exit_code, 0);
        EXPECT_EQ(read("AGAIN"), read(lane));
    }
}

}  // namespace
