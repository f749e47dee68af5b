// The automatic-collection screens in the real program, driven by key
// scripts: what each screen shows and does, every accepted value read from
// the saved settings file with the settings tool, and shown again by the
// program after a restart.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/screen_picture.h"

using nlohmann::json;

namespace {

// The text of every "screen" word's picture, in order, one string a screen.
std::vector<std::string> screen_texts(const std::string& out) {
    std::vector<std::string> texts;
    for (const auto& screen : testing_support::screen_texts(out)) {
        texts.emplace_back();
        for (const std::string& line : screen) texts.back() += line + "\n";
    }
    return texts;
}

// Keys from the main menu to the collection screen and on to the
// automatic-collection screen.
constexpr char kToCollection[] = "wait\n2 Enter\n";
constexpr char kToAutoCollect[] = "wait\n2 Enter\n1 Enter\n";

// A typed value: the old digits cleared, the new ones, Enter.
std::string typed(const std::string& digits) {
    std::string keys;
    for (int i = 0; i < 6; ++i) keys += "Backspace ";
    for (char d : digits) keys += std::string(1, d) + " ";
    return keys + "Enter\n";
}

class CollectionProgram : public ::testing::Test {
  protected:
    testing_support::TempDir dir_;

    // korvant in the folder with the key script; ends by closing the window
    // once the program waits for a key again.
    testing_support::RunResult run(const std::string& script) {
        std::ofstream(dir_.file("keys.txt")) << script << "wait\nclose\n";
        testing_support::RunResult r =
            testing_support::run_program(testing_support::korvant_path(), dir_.path(),
                                         {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=keys.txt",
                                          "PELLISTO_CLOCK=2024-06-15 10:20:30"});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        return r;
    }
    int tool(const std::string& args) {
        std::string command = "cd '" + dir_.path() + "' && '" + BIN_DIR + "/korvant-settings' " +
                              args + " >tool.txt 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The settings file as the settings tool reads it.
    json saved() {
        EXPECT_EQ(tool("dump CSET"), 0) << output();
        return json::parse(output(), nullptr, false);
    }
    // A settings file with these collection values and no connections.
    void prepare(const json& values) {
        std::ofstream(dir_.file("start.json")) << values.dump();
        ASSERT_EQ(tool("build start.json CSET"), 0) << output();
    }
    std::string output() {
        std::ifstream in(dir_.file("tool.txt"));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(CollectionProgram, CollectionScreenOffShowsTheToggleAndExitOnly) {
    auto r = run(std::string(kToAutoCollect) + "screen\nEnter\nscreen\n" +
                 "Down Down Down Down Down Down Down\nscreen\n");
    auto texts = screen_texts(r.out);
    ASSERT_EQ(texts.size(), 3u) << r.out;
    EXPECT_EQ(texts[0], "АвтоИнкассация\n▶ 1.(-)АвтоИнкассация\n2.Выход\n");
    EXPECT_EQ(texts[1],
              "АвтоИнкассация\n▶ 1.(+)АвтоИнкассация\n2.Выбор режима АИ\n3.Начало\n"
              "4.Завершение\n5.Инт. м/д сессиями\n6.Дозвонов в сессии\n");
    EXPECT_EQ(texts[2],
              "АвтоИнкассация\n3.Начало\n4.Завершение\n5.Инт. м/д сессиями\n"
              "6.Дозвонов в сессии\n7.Тайм-т приост. АИ\n▶ 8.Выход\n");
    EXPECT_EQ(saved()["auto_collect_on"], 1);
    // After a restart it is still on.
    r = run(std::string(kToAutoCollect) + "expect 1.(+)АвтоИнкассация\nexpect 6.Дозвонов\n");
}

TEST_F(CollectionProgram, ModeScreenKeepsTheLimitsOppositeAndResetsTheSeries) {
    prepare({{"auto_collect_on", 1}, {"session_interval_min", 60}, {"series_duration_min", 30}});
    auto r = run(std::string(kToAutoCollect) + "2 Enter\n2 Enter\nscreen\nEsc\nscreen\n");
    auto texts = screen_texts(r.out);
    ASSERT_EQ(texts.size(), 2u) << r.out;
    EXPECT_EQ(texts[0],
              "АвтоИнкассация\n1.(-)Огр. по кол-ву\n▶ 2.(+)Огр. по длит-ти\n"
              "3.(-)Неск. дозвонов\n4.Выход\n");
    EXPECT_NE(texts[1].find("6.Длительность серии\n"), std::string::npos) << texts[1];
    json s = saved();
    EXPECT_EQ(s["limit_by_calls"], 0);
    EXPECT_EQ(s["limit_by_duration"], 1);
    EXPECT_EQ(s["series_duration_min"], 1);

    // After a restart: back to the limit by calls, and several calls.
    r = run(std::string(kToAutoCollect) + "2 Enter\nexpect 2.(+)Огр. по длит-ти\n" +
            "1 Enter\n3 Enter\nexpect 3.(+)Неск. дозвонов\nEsc\nexpect 6.Дозвонов в сессии\n");
    s = saved();
    EXPECT_EQ(s["limit_by_calls"], 1);
    EXPECT_EQ(s["limit_by_duration"], 0);
    EXPECT_EQ(s["several_calls"], 1);
    EXPECT_EQ(s["series_duration_min"], 1);
}

// One entry in the program: the settings it starts from, the keys from the
// main menu to the entry, the values typed with the digits each brings back
// (empty: the entry ends), then the saved value and how a restart shows it.
struct EntryCase {
    const char* name;
    json start;
    const char* open;  // keys from the main menu into the entry
    const char* line2;
    std::vector<std::pair<std::string, std::string>> tries;
    const char* key;  // settings-tool key of the value
    json value;
    const char* shown;  // the entry's digits after a restart
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class CollectionEntry : public CollectionProgram,
                        public ::testing::WithParamInterface<EntryCase> {};

TEST_P(CollectionEntry, ValueSavedAndShownAfterRestart) {
    const EntryCase& c = GetParam();
    prepare(c.start);
    std::string script = c.open;
    for (const auto& [digits, shown] : c.tries) {
        script += typed(digits);
        if (!shown.empty()) script += "expect " + std::string(c.line2) + shown + "\n";
    }
    run(script);
    EXPECT_EQ(saved()[c.key], c.value);
    run(std::string(c.open) + "expect " + c.line2 + c.shown + "\n");
}

const json kByDuration = {{"auto_collect_on", 1},
                          {"limit_by_calls", 0},
                          {"limit_by_duration", 1},
                          {"session_interval_min", 60},
                          {"series_duration_min", 30}};
const json kByCalls = {{"auto_collect_on", 1},
                       {"session_interval_min", 60},
                       {"series_duration_min", 10},
                       {"suspend_timeout_min", 5}};
json by_duration_series(int series) {
    json j = kByDuration;
    j["series_duration_min"] = series;
    j["suspend_timeout_min"] = 5;
    return j;
}

INSTANTIATE_TEST_SUITE_P(
    CollectionProgram, CollectionEntry,
    ::testing::Values(EntryCase{"interval_by_duration",
                                kByDuration,
                                "wait\n2 Enter\n1 Enter\n5 Enter\n",
                                "интервал ->",
                                {{"30", "31"}, {"2000", "1440"}, {"1", "31"}, {"45", ""}},
                                "session_interval_min",
                                45,
                                "45"},
                      EntryCase{"interval_by_calls",
                                kByCalls,
                                "wait\n2 Enter\n1 Enter\n5 Enter\n",
                                "интервал ->",
                                {{"1", "1"}, {"30", ""}},
                                "session_interval_min",
                                30,
                                "30"},
                      EntryCase{"calls",
                                kByCalls,
                                "wait\n2 Enter\n1 Enter\n6 Enter\n",
                                "дозвонов->",
                                {{"0", "3"}, {"99", ""}},
                                "calls_per_session",
                                99,
                                "99"},
                      EntryCase{"duration",
                                by_duration_series(10),
                                "wait\n2 Enter\n1 Enter\n6 Enter\n",
                                "серии->",
                                {{"60", "2"}, {"0", "2"}, {"1", "2"}, {"59", ""}},
                                "series_duration_min",
                                59,
                                "59"},
                      EntryCase{"suspension_by_duration",
                                by_duration_series(10),
                                "wait\n2 Enter\n1 Enter\n7 Enter\n",
                                "таймаута->",
                                {{"55", "50"}, {"50", ""}},
                                "suspend_timeout_min",
                                50,
                                "50"},
                      EntryCase{"suspension_by_calls",
                                kByCalls,
                                "wait\n2 Enter\n1 Enter\n7 Enter\n",
                                "таймаута->",
                                {{"61", "60"}, {"60", ""}},
                                "suspend_timeout_min",
                                60,
                                "60"},
                      EntryCase{"window_start",
                                kByCalls,
                                "wait\n2 Enter\n1 Enter\n3 Enter\n",
                                "время  -> ",
                                {{"235960", "235960"}, {"240000", "240000"}, {"073000", ""}},
                                "window_start",
                                "07:30:00",
                                "073000"},
                      EntryCase{"window_end",
                                kByCalls,
                                "wait\n2 Enter\n1 Enter\n4 Enter\n",
                                "время  -> ",
                                {{"060005", ""}},
                                "window_end",
                                "06:00:05",
                                "060005"},
                      EntryCase{"delay",
                                json::object(),
                                "wait\n2 Enter\n2 Enter\n",
                                "(1...60)->",
                                {{"0", "3"}, {"61", "3"}, {"60", ""}},
                                "collect_delay_s",
                                60,
                                "60"}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// The entries check the suspension only when it is entered: a lower
// interval, or the duration limit, leaves it beyond them. The settings tool
// builds such a file back to the same bytes.
TEST_F(CollectionProgram, ValuesTheEntriesLeaveBuildBackToTheSameFile) {
    prepare({{"auto_collect_on", 1}, {"session_interval_min", 60}});
    auto builds_back = [&] {
        json s = saved();
        std::ofstream(dir_.file("again.json")) << s.dump();
        EXPECT_EQ(tool("build again.json AGAIN"), 0) << output();
        std::ifstream a(dir_.file("CSET"), std::ios::binary),
            b(dir_.file("AGAIN"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
                  std::string(std::istreambuf_iterator<char>(b), {}));
        return s;
    };
    run(std::string(kToAutoCollect) + "7 Enter\n" + typed("60") + "5 Enter\n" + typed("30") +
        "expect 5.Инт. м/д сессиями\n");
    json s = builds_back();
    EXPECT_EQ(s["suspend_timeout_min"], 60);
    EXPECT_EQ(s["session_interval_min"], 30);
    run(std::string(kToAutoCollect) + "2 Enter\n2 Enter\nEsc\nexpect 6.Длительность серии\n");
    s = builds_back();
    EXPECT_EQ(s["limit_by_duration"], 1);
    EXPECT_EQ(s["series_duration_min"], 1);
    EXPECT_EQ(s["suspend_timeout_min"], 60);
}

TEST_F(CollectionProgram, FourDigitTimeClosesTheEntryWithoutChange) {
    prepare(kByCalls);
    run(std::string(kToAutoCollect) + "3 Enter\n" + typed("0730") + "expect 3.Начало\n");
    json s = saved();
    EXPECT_EQ(s["window_start"], "00:00:00");
}

}  // namespace
