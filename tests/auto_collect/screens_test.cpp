// The automatic-collection screens through the real window thread: the test
// body is the terminal thread, a helper thread presses keys once the terminal
// waits for one and reads the screen between keys, and a watcher samples the
// screen throughout to see the refusals, which wait without taking keys.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/SvRAM.h"
#include "app/auto_collect.h"
#include "app/catalogue.h"
#include "app/collect_values.h"
#include "app/next_call.h"
#include "app/os.h"
#include "app/settings.h"
#include "date_text.h"
#include "recognise.h"
#include "support/keys.h"
#include "support/process.h"
#include "support/terminal.h"

using namespace app;
using testing_support::KeyScript;
namespace vk = testing_support::vk;

namespace {

// The text read off the painted screen, one line per text row.
std::string screen_text() {
    auto d = testing_support::painted_display();
    std::string all;
    for (const std::string& line : mirtel::recognise_text(d.data())) all += line + "\n";
    return all;
}

// The mid-size row 2 of the painted screen: an entry's second line and digits.
std::string entry_row() {
    return testing_support::mid_row_text(testing_support::painted_display(), 2);
}

// Written the way screen_text joins rows, with a newline after each, so one search finds both rows
// together.
const char kRefusal[] = "Некорректное\nзначение!\n";

// Waits until the terminal waits for a key again; true when the refusal
// message showed meanwhile. The refusal waits without taking keys, so the
// screen is watched until then.
bool idle_after_refusal() {
    // Once seen, the refusal stays recorded although later looks no longer show it. The screen is
    // read before each one-millisecond wait, so the last look comes just before the terminal is
    // found idle.
    bool refused = false;
    for (int i = 0; i < 20000; ++i) {
        refused |= screen_text().find(kRefusal) != std::string::npos;
        if (MirtelWaitIdle(1)) return refused;
    }
    // This failure does not stop the calling thread, which can still post the keys that end the
    // entry. Otherwise the test thread could stay blocked inside it.
    ADD_FAILURE() << "the terminal did not wait for a key";
    return refused;
}

void set_defaults() {
    collect_values_defaults();
}

// The values as the settings file holds them: read back over the defaults.
template <class Values>
auto saved(Values values) {
    // Defaults overwrite the live values first, so a value that never reached the file comes back
    // as its default instead of the one still in memory. The live values are lost, so check them
    // before calling this.
    set_defaults();
    settings_load();
    return values();
}

// The settings file is written in a temporary folder.
class CollectionScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(os::bind());
        msg_init();
        set_defaults();
        // Settings are saved and loaded in the current folder, so the move keeps them away from
        // the source tree.
        ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    }
    // Leaves the temporary folder before folder_ is destroyed, since members go after TearDown.
    void TearDown() override { ASSERT_EQ(chdir(SOURCE_DIR), 0); }
    testing_support::TempDir folder_;
    // A look at the screen, kept in seen_.
    std::function<void()> look() {
        // The returned step runs later, between key presses, and appends to seen_. The tests read
        // seen_ after the key script has finished.
        return [this] { seen_.push_back(screen_text()); };
    }
    testing_support::Terminal terminal_;
    std::vector<std::string> seen_;
};

TEST_F(CollectionScreens, CollectionScreenShowsItsItemsWhileOn) {
    KeyScript keys;
    keys.then(look())
        .key(vk::kEnter)  // on
        .then(look())
        .key(vk::kDown, 7)  // to the last item, the list scrolled
        .then(look())
        .key('1')
        .key(vk::kEnter)  // off
        .then(look())
        .key(vk::kEnter)  // on again
        .key(vk::kCancel);
    EXPECT_EQ(keys.run([] { return auto_collect_screen(0); }), 0);
    EXPECT_EQ(saved([] { return auto_collect_on; }), 1);
    ASSERT_EQ(seen_.size(), 4u);
    EXPECT_EQ(seen_[0], "АвтоИнкассация\n▶ 1.(-)АвтоИнкассация\n2.Выход\n");
    EXPECT_EQ(seen_[1],
              "АвтоИнкассация\n▶ 1.(+)АвтоИнкассация\n2.Выбор режима АИ\n3.Начало\n"
              "4.Завершение\n5.Инт. м/д сессиями\n6.Дозвонов в сессии\n");
    EXPECT_EQ(seen_[2],
              "АвтоИнкассация\n3.Начало\n4.Завершение\n5.Инт. м/д сессиями\n"
              "6.Дозвонов в сессии\n7.Тайм-т приост. АИ\n▶ 8.Выход\n");
    EXPECT_EQ(seen_[3], seen_[0]);
}

// Item 6 depends on the active limit: the series duration under the limit by duration, the number
// of calls under the limit by calls.
TEST_F(CollectionScreens, CollectionScreenOffersTheDurationUnderTheLimitByDuration) {
    auto_collect_on = 1;
    limit_by_calls = 0;
    limit_by_duration = 1;
    KeyScript keys;
    keys.then(look()).key(vk::kCancel);
    EXPECT_EQ(keys.run([] { return auto_collect_screen(0); }), 0);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_NE(seen_[0].find("6.Длительность серии\n"), std::string::npos) << seen_[0];
    EXPECT_EQ(seen_[0].find("Дозвонов"), std::string::npos) << seen_[0];
}

TEST_F(CollectionScreens, ModeScreenKeepsTheLimitsOppositeAndResetsTheSeries) {
    setenv("PELLISTO_CLOCK", "2024-06-15 10:20:30", 1);
    series_duration_min = 30;
    struct Values {
        uint8_t calls, duration, several, series;
        std::string next_call;
    };
    std::vector<Values> values;
    auto record = [&] {
        values.push_back({limit_by_calls, limit_by_duration, several_calls, series_duration_min,
                          date_text(next_call_time)});
    };
    next_call_time = {};
    KeyScript keys;
    keys.then(look())
        .key(vk::kEnter)  // item 1: the limit by calls off
        .then(record)
        .then(look())
        .key(vk::kEnter)  // item 1 again: back on
        .then(record)
        .key('2')
        .key(vk::kEnter)  // item 2: the limit by duration on
        .then(record)
        .then(look())
        .key(vk::kEnter)  // item 2 again: off
        .then(record)
        .key('3')
        .key(vk::kEnter)  // several calls
        .then(record)
        .then(look())
        .key(vk::kCancel);
    EXPECT_EQ(keys.run([] { return auto_mode_screen(0); }), 0);
    unsetenv("PELLISTO_CLOCK");
    EXPECT_EQ(saved([] {
                  return std::to_string(limit_by_calls) + std::to_string(limit_by_duration) +
                         std::to_string(several_calls) + "/" + std::to_string(series_duration_min);
              }),
              "101/1");

    ASSERT_EQ(seen_.size(), 4u);
    EXPECT_EQ(seen_[0],
              "АвтоИнкассация\n▶ 1.(+)Огр. по кол-ву\n2.(-)Огр. по длит-ти\n"
              "3.(-)Неск. дозвонов\n4.Выход\n");
    EXPECT_EQ(seen_[1],
              "АвтоИнкассация\n▶ 1.(-)Огр. по кол-ву\n2.(+)Огр. по длит-ти\n"
              "3.(-)Неск. дозвонов\n4.Выход\n");
    EXPECT_EQ(seen_[3],
              "АвтоИнкассация\n1.(+)Огр. по кол-ву\n2.(-)Огр. по длит-ти\n"
              "▶ 3.(+)Неск. дозвонов\n4.Выход\n");
    const std::string never = "0000-00-00 00:00:00", now = "2024-06-15 10:20:30";
    ASSERT_EQ(values.size(), 5u);
    struct Expected {
        uint8_t calls, duration, several, series;
        bool computed;
    } expected[] = {{0, 1, 0, 1, false},
                    {1, 0, 0, 1, true},
                    {0, 1, 0, 1, true},
                    {1, 0, 0, 1, true},
                    {1, 0, 1, 1, true}};
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i].calls, expected[i].calls);
        EXPECT_EQ(values[i].duration, expected[i].duration);
        EXPECT_EQ(values[i].several, expected[i].several);
        EXPECT_EQ(values[i].series, expected[i].series);
        EXPECT_EQ(values[i].next_call, expected[i].computed ? now : never);
    }
}

// One value typed over the entry's digits, then what the entry does with it.
struct Try {
    std::string typed;
    bool refused;       // "Некорректное" / "значение!" shown
    const char* shown;  // the digits asked again with; null: the entry ended
};

// One run of an entry: the starting values, the digits typed in turn and what must remain
// afterwards. The last try decides how the run ends, since null digits there mean the entry closed
// by itself and other digits mean it is left with Cancel.
struct EntryCase {
    const char* name;
    std::function<void()> setup;
    int32_t (*entry)(intptr_t);
    intptr_t argument;
    const char* line2;  // the entry's second line before the digits
    const char* first;  // the digits it starts with
    std::vector<Try> tries;
    int32_t result;                    // after the last try; Cancel when it asks again
    std::function<std::string()> got;  // the values after the entry
    std::string expected;
};

// Runs each entry on the test thread while a player thread types. The player notes the entry's row
// and whether a refusal appeared after each try. When both are done, the notes, the return value,
// the live values and the saved values are compared.
void run_entry_cases(const std::vector<EntryCase>& cases) {
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_defaults();
        c.setup();
        // Puts the starting values in the file as well. An abandoned entry saves nothing new, so
        // without this the reload would show defaults instead of what setup chose.
        settings_save();
        std::vector<std::string> rows;
        std::vector<bool> refused;
        std::thread player([&] {
            if (idle_after_refusal()) ADD_FAILURE() << "refused before any entry";
            rows.push_back(entry_row());
            for (const Try& t : c.tries) {
                // Six is the length of the longest value, a time as hhmmss. On shorter values the
                // extra presses find the digits already gone.
                for (int i = 0; i < 6; ++i) {
                    MirtelPostKey(vk::kClear, 0);
                    // Each key waits until the terminal has taken the one before it.
                    idle_after_refusal();
                }
                for (char digit : t.typed) {
                    MirtelPostKey(static_cast<unsigned char>(digit), 0);
                    idle_after_refusal();
                }
                MirtelPostKey(vk::kEnter, 0);
                // The entry has closed and will not ask for another key, so waiting for that would
                // fail, and a Cancel would have no entry to end.
                if (!t.shown) return;
                refused.push_back(idle_after_refusal());
                rows.push_back(entry_row());
            }
            // Reached when the last try was asked again. Without this key the entry would keep the
            // test thread waiting.
            MirtelPostKey(vk::kCancel, 0);
        });
        EXPECT_EQ(c.entry(c.argument), c.result);
        // The player fills rows and refused without a lock, so they are read once it has ended.
        player.join();
        std::vector<std::string> expected_rows = {c.line2 + std::string(c.first)};
        std::vector<bool> expected_refused;
        for (const Try& t : c.tries) {
            // A try that closes the entry leaves no prompt, so it adds neither a row nor a refusal
            // flag.
            if (!t.shown) continue;
            expected_rows.push_back(c.line2 + std::string(t.shown));
            expected_refused.push_back(t.refused);
        }
        EXPECT_EQ(rows, expected_rows);
        EXPECT_EQ(refused, expected_refused);
        EXPECT_EQ(c.got(), c.expected);
        // Comes after the check of the live values because saved replaces them with those from the
        // file.
        EXPECT_EQ(saved(c.got), c.expected);
    }
}

std::string interval_and_series() {
    return std::to_string(session_interval_min) + "/" + std::to_string(series_duration_min);
}

// Under the limit by duration the interval must exceed the series: with a series of 30, both 30
// and 1 are refused and come back as 31. Under the limit by calls 30 is accepted, while 1 is asked
// again without a refusal. Values above 1440 come back as 1440, also without one. Cancel returns
// -1 and keeps the old interval.
TEST_F(CollectionScreens, IntervalEntry) {
    run_entry_cases({
        {"limit by duration",
         [] {
             limit_by_calls = 0, limit_by_duration = 1;
             series_duration_min = 30, session_interval_min = 60;
         },
         interval_entry,
         0,
         "интервал ->",
         "60",
         {{"30", true, "31"}, {"2000", false, "1440"}, {"1", true, "31"}, {"45", false, nullptr}},
         0,
         interval_and_series,
         "45/30"},
        {"limit by calls",
         [] { series_duration_min = 30, session_interval_min = 60; },
         interval_entry,
         0,
         "интервал ->",
         "60",
         {{"1", false, "1"}, {"", false, ""}, {"99999", false, "1440"}, {"30", false, nullptr}},
         0,
         interval_and_series,
         "30/30"},
        {"abandoned",
         [] { session_interval_min = 60; },
         interval_entry,
         0,
         "интервал ->",
         "60",
         {{"1", false, "1"}},
         -1,
         interval_and_series,
         "60/1"},
    });
}

std::string calls() {
    return std::to_string(calls_per_session);
}

// Zero and an empty value come back as 3 without a refusal. The field takes two digits, so the
// third key of 123 is dropped and 12 is stored.
TEST_F(CollectionScreens, CallsEntry) {
    run_entry_cases({
        {"out of range",
         [] {},
         calls_entry,
         0,
         "дозвонов->",
         "3",
         {{"0", false, "3"}, {"", false, "3"}, {"99", false, nullptr}},
         0,
         calls,
         "99"},
        {"two digits at most",
         [] {},
         calls_entry,
         0,
         "дозвонов->",
         "3",
         {{"123", false, nullptr}},
         0,
         calls,
         "12"},
        {"abandoned",
         [] {},
         calls_entry,
         0,
         "дозвонов->",
         "3",
         {{"0", false, "3"}},
         -1,
         calls,
         "3"},
    });
}

// The series must stay below the interval under the limit by duration: with an interval of 60,
// typing 60 is refused, and 59 is the largest accepted. Both 0 and 1 come back as 2 without a
// refusal. With an interval of 1440 the ceiling is one byte, so 300 is asked again and 255 is
// stored. Digits offered again are not stored: Cancel after the 2 leaves 10.
TEST_F(CollectionScreens, DurationEntry) {
    auto by_duration = [] {
        limit_by_calls = 0, limit_by_duration = 1;
        session_interval_min = 60, series_duration_min = 10;
    };
    run_entry_cases({
        {"below the interval",
         by_duration,
         duration_entry,
         0,
         "серии->",
         "10",
         {{"60", true, "2"}, {"0", false, "2"}, {"1", false, "2"}, {"59", false, nullptr}},
         0,
         interval_and_series,
         "60/59"},
        {"one byte",
         [] { session_interval_min = 1440; },
         duration_entry,
         0,
         "серии->",
         "1",
         {{"300", false, "300"}, {"255", false, nullptr}},
         0,
         interval_and_series,
         "1440/255"},
        {"abandoned",
         by_duration,
         duration_entry,
         0,
         "серии->",
         "10",
         {{"1", false, "2"}},
         -1,
         interval_and_series,
         "60/10"},
    });
}

std::string suspension() {
    return std::to_string(suspend_timeout_min);
}

// The upper bound depends on the limit in force. With an interval of 60 and a series of 10 it is
// 60 - 10 = 50 by duration and the full 60 by calls. A larger value is refused and comes back as
// the bound, while zero or nothing is refused and comes back as 1.
TEST_F(CollectionScreens, SuspendEntry) {
    auto interval_60 = [] {
        session_interval_min = 60, series_duration_min = 10, suspend_timeout_min = 5;
    };
    // Changes just the limits over the same numbers, so the different bounds come from the mode
    // alone.
    auto by_duration = [=] {
        interval_60();
        limit_by_calls = 0, limit_by_duration = 1;
    };
    run_entry_cases({
        {"interval less series",
         by_duration,
         suspend_entry,
         0,
         "таймаута->",
         "5",
         {{"55", true, "50"}, {"50", false, nullptr}},
         0,
         suspension,
         "50"},
        {"interval",
         interval_60,
         suspend_entry,
         0,
         "таймаута->",
         "5",
         {{"61", true, "60"}, {"60", false, nullptr}},
         0,
         suspension,
         "60"},
        {"at least one",
         interval_60,
         suspend_entry,
         0,
         "таймаута->",
         "5",
         {{"0", true, "1"}, {"", true, "1"}},
         -1,
         suspension,
         "5"},
    });
}

// Shows both ends of the window together, so a case editing one end also proves that the other
// kept its value.
std::string window() {
    char out[40];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d-%02d:%02d:%02d", window_start.hour,
                  window_start.minute, window_start.second, window_end.hour, window_end.minute,
                  window_end.second);
    return out;
}

// A full time with an hour of 24, a minute of 60 or a second of 60 is asked again with the same
// digits and no refusal. Four digits close the entry without a change. Argument 1 edits the end,
// while 0 and 7 edit the start. Cancel returns 0 here, unlike the -1 of the interval, calls,
// series and suspension entries.
TEST_F(CollectionScreens, WindowTimeEntry) {
    run_entry_cases({
        {"second, then hour out of range, then four digits",
         [] {},
         window_time_entry,
         0,
         "время  -> ",
         "000000",
         {{"235960", false, "235960"}, {"240000", false, "240000"}, {"0730", false, nullptr}},
         0,
         window,
         "00:00:00-23:59:59"},
        {"minute out of range",
         [] {},
         window_time_entry,
         0,
         "время  -> ",
         "000000",
         {{"006000", false, "006000"}},
         0,
         window,
         "00:00:00-23:59:59"},
        {"start",
         [] {},
         window_time_entry,
         0,
         "время  -> ",
         "000000",
         {{"073000", false, nullptr}},
         0,
         window,
         "07:30:00-23:59:59"},
        {"end",
         [] {},
         window_time_entry,
         1,
         "время  -> ",
         "235959",
         {{"060005", false, nullptr}},
         0,
         window,
         "00:00:00-06:00:05"},
        {"any other argument edits the start",
         [] {},
         window_time_entry,
         7,
         "время  -> ",
         "000000",
         {{"235959", false, nullptr}},
         0,
         window,
         "23:59:59-23:59:59"},
        {"abandoned",
         [] {},
         window_time_entry,
         0,
         "время  -> ",
         "000000",
         {{"240000", false, "240000"}},
         0,
         window,
         "00:00:00-23:59:59"},
    });
}

std::string delay() {
    return std::to_string(collect_delay_s);
}

// The ends 1 to 60 are named on the screen: 0, 61 and 99 come back as 3 without a refusal, and 60
// is stored. Cancel returns 0, as in the window time entry.
TEST_F(CollectionScreens, DelayEntry) {
    run_entry_cases({
        {"out of range",
         [] {},
         delay_entry,
         0,
         "(1...60)->",
         "3",
         {{"0", false, "3"}, {"61", false, "3"}, {"60", false, nullptr}},
         0,
         delay,
         "60"},
        {"abandoned",
         [] {},
         delay_entry,
         0,
         "(1...60)->",
         "3",
         {{"99", false, "3"}},
         0,
         delay,
         "3"},
    });
}

// A rejected 0 brings back the digit 3, and the title and the prompt above it must be painted
// again as well, so both looks are the same in full.
TEST_F(CollectionScreens, DelayEntryKeepsItsTitle) {
    KeyScript keys;
    keys.then(look()).key(vk::kClear).key('0').key(vk::kEnter).then(look()).key(vk::kCancel);
    EXPECT_EQ(keys.run([] { return delay_entry(0); }), 0);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0], "Интервал А/Задерж.\nВведите секунды\n(1...60)->3\n");
    EXPECT_EQ(seen_[1], seen_[0]);
}

TEST_F(CollectionScreens, KeyCutsTheRefusalShort) {
    // Sets the upper bound under the default limit by calls, so 61 is one too many.
    session_interval_min = 60;
    std::atomic<bool> refused{false}, prompt_back{false};
    std::string row;
    std::thread player([&] {
        EXPECT_TRUE(MirtelWaitIdle(testing_support::kIdleWaitMs));
        // Two presses of Clear empty the field, then the codes of the digits 6 and 1 and Enter
        // follow at once, without waiting between keys. That leaves the player free to watch for
        // the refusal straight away.
        for (unsigned key :
             {unsigned{vk::kClear}, unsigned{vk::kClear}, 0x36u, 0x31u, unsigned{vk::kEnter}})
            MirtelPostKey(key, 0);
        // Up must not be pressed before the refusal is on the screen, so this polls for it, with a
        // limit in case it never appears.
        for (int i = 0; i < 2000 && !refused; ++i) {
            refused = screen_text().find(kRefusal) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The refusal lasts three seconds unless a key ends it; Up means
        // nothing to the entry, so the digits stay whenever it arrives. It is
        // pressed until the entry asks again (one pressed just before the
        // wait began would not end it), for at most 1.5 s.
        for (int i = 0; i < 15 && !prompt_back; ++i) {
            MirtelPostKey(vk::kUp, 0);
            prompt_back = MirtelWaitIdle(100);
        }
        // Cancel only once the entry asks again: pressed during the refusal,
        // it would be taken for the key that ends it.
        if (!prompt_back) MirtelWaitIdle(testing_support::kIdleWaitMs);
        row = entry_row();
        MirtelPostKey(vk::kCancel, 0);
    });
    EXPECT_EQ(suspend_entry(0), -1);
    player.join();
    EXPECT_TRUE(refused);
    // The presses of Up last at most half of the refusal's three seconds, so a prompt that returns
    // among them points to the key and not to the time running out.
    EXPECT_TRUE(prompt_back);
    // The refused 61 was replaced by the bound of 60, and Up left those digits alone.
    EXPECT_EQ(row, "таймаута->60");
}

}  // namespace
