// The connections screen, adding and the connection editors, through the
// real program: the operator's keys beside the values that reach the
// settings file.
#include <gtest/gtest.h>

#include "operator.h"
#include "support/screen_picture.h"

namespace {

using namespace operator_support;

// From the main menu into the connections screen.
constexpr const char* kConnections = "1 Enter\n";

// Adds a connection of the add screen's item (1 ... 8) under the suggested
// name, or with the keys given for the name entry; leaves its editor at once.
std::string add(int item, const std::string& name_keys = "") {
    return "1 Enter\nwait\n" + pick(item) + "wait\n" + name_keys + "Enter\nwait\nEsc\n";
}

TEST(ConnectionsScreen, EachOfferedTypeWithItsDefaultName) {
    struct Offered {
        int type;
        const char* name;
    } offered[] = {
        {1, "Внутр. модем"}, {2, "Внешн. модем"}, {3, "Внутр. GSM"}, {4, "Внешн. GSM"},
        {13, "Внешн. GPRS"}, {14, "Внутр. GPRS"}, {15, "Ethernet"},  {5, "Прям.соед.по COM"},
    };
    Operator op;
    std::string script = kConnections;
    for (int item = 1; item <= 8; ++item) script += add(item);
    script += "wait\nscreen\nEsc\n";
    script += kFinish;
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json s = op.settings();
    ASSERT_EQ(s["connections"].size(), 8u) << s.dump(2);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s["connections"][i]["ConnType"], offered[i].type) << i;
        EXPECT_EQ(s["connections"][i]["Name"], offered[i].name) << i;
    }
    // Every new connection is off in both tables; the first collection
    // position holds the host ID "1234567890".
    for (const char* table : {"collect_hosts", "auth_hosts"}) {
        ASSERT_EQ(s[table].size(), 8u) << table;
        for (const json& e : s[table]) {
            EXPECT_EQ(e["Enabled"], 0) << table;
            EXPECT_EQ(e["Main"], 0) << table;
        }
    }
    EXPECT_EQ(s["collect_hosts"][0]["Positions"][0]["HostId"], "1234567890");
    EXPECT_EQ(s["auth_hosts"][0]["Positions"][0]["HostId"], "");
    // The list scrolled to the last one added, the cursor on it.
    auto screens = screen_texts(r.out);
    ASSERT_FALSE(screens.empty());
    ASSERT_EQ(screens.back().size(), 7u) << joined(screens.back());
    EXPECT_EQ(screens.back()[6], "▶ 9.Прям.соед.по COM");
    EXPECT_EQ(testing_support::highlighted_row(testing_support::last_picture(r.out)), 7);
}

TEST(ConnectionsScreen, SuggestedNamesCountTheNumbersAfterTheDefaultName) {
    Operator op;
    std::string script = kConnections;
    script += add(2);  // "Внешн. модем"
    script += "1 Enter\nwait\n" + pick(2) + "wait\nexpect Внешн. модем1\nEnter\nwait\nEsc\n";
    // The suggestion "...1" changed to "...7".
    script += "1 Enter\nwait\n" + pick(2) + "wait\nBackspace 7\nEnter\nwait\nEsc\n";
    // With ...1 and ...7 present: ...8; a letter after the name is not
    // counted (Down, then key 1 of the second layer: "Q").
    script += "1 Enter\nwait\n" + pick(2) +
              "wait\nexpect Внешн. модем8\nBackspace Down 1\nEnter\nwait\nEsc\n";
    // An empty name brings back the plain name.
    script += "1 Enter\nwait\n" + pick(2) + "wait\nexpect Внешн. модем8\n" +
              times("Backspace", 13) +
              "Enter\nwait\nexpect Внешн. модем\nscreen\nEnter\nwait\nEsc\n";
    script += "Esc\n";
    script += kFinish;
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The entry after the empty name shows the plain name, not "...8".
    auto screens = screen_texts(r.out);
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(joined(screens.back()).find("модем8"), std::string::npos) << joined(screens.back());
    json s = op.settings();
    std::vector<std::string> names;
    for (const json& c : s["connections"]) names.push_back(c["Name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Внешн. модем", "Внешн. модем1", "Внешн. модем7",
                                               "Внешн. модемQ", "Внешн. модем"}));
}

TEST(ConnectionsScreen, AbandonedTypeMenuOrNameEntryAddsNothing) {
    Operator op;
    RunResult r = op.run(std::string(kConnections) +
                         "1 Enter\nwait\nexpect Исход. подкл.\nEsc\n"  // type menu
                         "wait\n1 Enter\nwait\n3 Enter\nwait\nexpect Назв. соединения\nEsc\n"
                         "wait\nexpect Добавить\nscreen\nEsc\n" +
                         kFinish);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json s = op.settings();
    EXPECT_EQ(s["connections"].size(), 0u);
    EXPECT_EQ(s["collect_hosts"].size(), 0u);
    // Only "Добавить" and the exit item are listed, the cursor on "Добавить".
    EXPECT_EQ(testing_support::highlighted_row(testing_support::last_picture(r.out)), 2);
    auto screens = screen_texts(r.out);
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back().size(), 3u) << joined(screens.back());
}

TEST(ConnectionsScreen, TheThirteenthIsRefusedWithTheLimitNotice) {
    Operator op;
    std::string script = kConnections;
    for (int i = 0; i < 12; ++i) script += add(7);
    script +=
        "1 Enter\nwait\nexpect Добавл. невозможно\nexpect Превышено кол-во\n"
        "expect подключений\nexpect Продолжить\n1\nwait\nexpect Добавл. невозможно\n"
        "Enter\nwait\nexpect Добавить\nEsc\n";
    script += kFinish;
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json s = op.settings();
    ASSERT_EQ(s["connections"].size(), 12u);
    EXPECT_EQ(s["connections"][11]["Name"], "Ethernet11");
}

// External modem editor items: 1 Размер пакета, 2 Настройки порта,
// 3 Таймауты, 4 Инициал. дозвона1, 5 Инициал. дозвона2, 6 Префикс набора #,
// 7 Колич.попыт.дозв., 8 Разрешенное время, 9 Удалить.
std::string external_modem_editor() {
    return std::string(kConnections) + "1 Enter\nwait\n" + pick(2) + "wait\nEnter\nwait\n";
}

TEST(ConnectionEditor, NumbersOutsideTheirLimitsAreCorrectedInTheEntry) {
    Operator op;
    std::string script = external_modem_editor();
    // Packet size 100 -> 126 offered; then 2000 taken.
    script += pick(1) + "wait\n" + retype("100", 4) + "wait\nexpect ->126\n" + retype("2000", 4);
    // Attempts 0 -> 1, 11 -> 10, then 10 taken.
    script += pick(7) + "wait\n" + retype("0", 2) + "wait\nexpect ->1\n" + retype("11", 2) +
              "wait\nexpect ->10\nEnter\n";
    // Command time-out 99999 -> 65000, confirmed.
    script += pick(3) + "wait\n" + pick(1) + "wait\n" + retype("99999") +
              "wait\nexpect ->65000\nEnter\nwait\nEsc\n";
    script += "wait\nEsc\nwait\nEsc\n";
    script += kFinish;
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json c = op.settings()["connections"][0];
    EXPECT_EQ(c["PacketSize"], 2000);
    EXPECT_EQ(c["Attempts"], 10);
    EXPECT_EQ(c["CommandTimeout"], 65000);
}

TEST(ConnectionEditor, TimesOfDay) {
    struct Case {
        const char* keys;    // after opening "Начало"
        const char* stored;  // as the settings tool shows the seconds after midnight
    } cases[] = {
        {"0000", "00:00"},  // 0
        {"2359", "23:59"},  // 86340
        {"0930", "09:30"},  // 34200
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Operator op;
        RunResult r = op.run(external_modem_editor() + pick(8) + "wait\n" + pick(1) + "wait\n" +
                             retype(c.keys, 4) + "wait\nEsc\nwait\nEsc\nwait\nEsc\n" + kFinish);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(op.settings()["connections"][0]["AllowedFrom"], c.stored);
    }
}

TEST(ConnectionEditor, WrongTimesAreNoticedAndShortEntriesAskedAgain) {
    Operator op;
    std::string script = external_modem_editor() + pick(8) + "wait\n" + pick(2) + "wait\n";
    for (const char* wrong : {"2400", "1260"})
        script += retype(wrong, 4) +
                  "wait\nexpect Некорректно\nexpect задано время\nEnter\n"
                  "wait\nexpect ->0000\n";
    // Three digits: the entry comes back with them, without a notice.
    script += retype("930", 4) + "wait\nexpect ->930\n" + retype("1745", 4);
    script += "wait\nEsc\nwait\nEsc\nwait\nEsc\n";
    script += kFinish;
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(op.settings()["connections"][0]["AllowedTo"], "17:45");
}

TEST(ConnectionEditor, LineSpeedChoiceIsMarkedAndMoves) {
    Operator op;
    // Port settings: 1 Выбор порта, 2 Скорость порта, 3 Биты данных,
    // 4 Четность, 5 Стоп-биты. The speed menu starts on the mark, 9600.
    RunResult r =
        op.run(external_modem_editor() + pick(2) + "wait\n" + pick(2) +
               "wait\nexpect (+)9600 бод\nDown Down Down Enter\n"
               "wait\nexpect (+)57600 бод\nscreen\nEsc\nwait\nEsc\nwait\nEsc\nwait\nEsc\n" +
               kFinish);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    auto screens = screen_texts(r.out);
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(joined(screens.back()).find("(+)9600"), std::string::npos);
    EXPECT_EQ(op.settings()["connections"][0]["BaudCode"], 57600);  // code 14
}

TEST(ConnectionEditor, EveryChoiceListTakesItsLastChoice) {
    struct List {
        int item;  // in the port settings
        int choices;
        const char* last;  // the last choice's text
        const char* field;
        int stored;  // as the settings tool shows it
    };
    const List lists[] = {
        {2, 15, "187500 бод", "BaudCode", 187500},
        {3, 4, "8", "DataBits", 8},
        {4, 3, "Чет", "Parity", 2},
        {5, 2, "2", "StopBits", 3},
    };
    Operator op;
    // Each list: the first choice, then down to the last one and take it.
    std::string script = external_modem_editor() + pick(2) + "wait\n";
    for (const List& l : lists)
        script += pick(l.item) + "wait\n" + pick(1) + "wait\n" + times("Down", l.choices - 1) +
                  "Enter\nwait\nexpect (+)" + l.last + "\nEsc\nwait\n";
    script += "Esc\nwait\nEsc\nwait\nEsc\n" + std::string(kFinish);
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json c = op.settings()["connections"][0];
    for (const List& l : lists) EXPECT_EQ(c[l.field], l.stored) << l.field;
}

TEST(ConnectionEditor, PinShowsStarsKeepsEightDigitsAndCancelKeepsTheOld) {
    Operator op;
    // Internal GSM: 1 Размер пакета, 2 PIN.
    std::string open_pin = std::string(kConnections) + "1 Enter\nwait\n" + pick(3) +
                           "wait\nEnter\nwait\n" + pick(2) + "wait\n";
    RunResult r =
        op.run(open_pin + digits("123456789") +
               "wait\nexpect ->********\nscreen\n"
               "Enter\nwait\n" +
               pick(2) + "wait\n" + digits("55") + "Esc\nwait\nEsc\nwait\nEsc\n" + kFinish);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    auto screens = screen_texts(r.out);
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(joined(screens.back()).find("*********"), std::string::npos);
    EXPECT_EQ(op.settings()["connections"][0]["Pin"], "12345678");
}

TEST(ConnectionEditor, TextsAreStoredWhole) {
    struct Edit {
        int item;
        int backspaces;
        const char* typed;
        const char* field;
        const char* stored;
    };
    const Edit edits[] = {
        // "ATZ" replaced by the longest text the field takes.
        {4, 3, "12345678901234567890123456789012", "InitString1",
         "12345678901234567890123456789012"},
        // "ATS0=0" cut short: no tail of the longer text is kept.
        {5, 2, "", "InitString2", "ATS0"},
        {6, 0, "9", "DialPrefix", "ATDP9"},
    };
    Operator op;
    std::string script = external_modem_editor();
    for (const Edit& e : edits) {
        script += pick(e.item) + "wait\n";
        if (e.backspaces) script += times("Backspace", e.backspaces);
        if (*e.typed) script += digits(e.typed);
        script += "Enter\nwait\n";
    }
    RunResult r = op.run(script + "Esc\nwait\nEsc\n" + kFinish);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json c = op.settings()["connections"][0];
    for (const Edit& e : edits) EXPECT_EQ(c[e.field], e.stored) << e.field;
}

}  // namespace
