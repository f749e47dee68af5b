// The host tables and host positions through the real program: switching
// connections on, main marks, places, deletion, the positions and their
// entries, and everything still there after a restart.
#include <gtest/gtest.h>

#include "operator.h"
#include "support/screen_picture.h"

namespace {

using namespace operator_support;

// Adds connections of the add screen's items under their suggested names,
// from the main menu and back to it.
std::string add_all(std::initializer_list<int> items) {
    std::string s = "1 Enter\nwait\n";
    for (int item : items) s += "1 Enter\nwait\n" + pick(item) + "wait\nEnter\nwait\nEsc\nwait\n";
    return s + "Esc\nwait\n";
}

// From the main menu into a host screen: 2 collection, 3 authorisation.
std::string host_screen(int item) {
    return pick(item) + "wait\n";
}

// Host items in host mode: 1 switch, 2 place, 3 main, 4 host settings.
constexpr int kSwitch = 1, kPlace = 2, kMain = 3, kHosts = 4;

std::vector<std::string> names_in(const json& s, const char* table) {
    std::vector<std::string> names;
    for (const json& e : s[table])
        names.push_back(s["connections"][e["Connection"].get<int>()]["Name"]);
    return names;
}

TEST(HostTableScreens, HostModeShowsExactlyTheFourHostItems) {
    Operator op;
    RunResult r = op.run(add_all({2}) + host_screen(2) + "expect (-)Внешн. модем\n" + pick(1) +
                         "wait\nscreen\nEsc\nwait\nEsc\n" + kFinish);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    auto screens = screen_texts(r.out);
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back(), (std::vector<std::string>{
                                  "НАСТР. ПОДКЛЮЧ.", "▶ 1.Включить подкл.", "2.Изм.позицию(тек.1)",
                                  "3.(-)Основное подкл.", "4.Настройки хостов", "5.Выход"}));
}

TEST(HostTableScreens, OnlyIpConnectionsSwitchOnForAuthorisation) {
    Operator op;
    // Ethernet first, then an external modem.
    RunResult r = op.run(add_all({7, 2}) + host_screen(3) + pick(1) + "wait\n" + pick(kSwitch) +
                         "wait\nexpect Выключить подкл.\nEsc\nwait\nexpect (+)Ethernet\n" +
                         pick(2) + "wait\n" + pick(kSwitch) +
                         "wait\nexpect Подключение не\nexpect поддерживается\nEnter\n"
                         "wait\nexpect Включить подкл.\nEsc\nwait\nexpect (-)Внешн. модем\nEsc\n" +
                         kFinish);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json s = op.settings();
    EXPECT_EQ(s["auth_hosts"][0]["Enabled"], 1);
    EXPECT_EQ(s["auth_hosts"][1]["Enabled"], 0);
}

TEST(HostTableScreens, MainMarkMovesAndPlacesChange) {
    Operator op;
    std::string script = add_all({3, 4, 7}) + host_screen(2);
    // A main, then B main: only B keeps "(O)".
    script += pick(1) + "wait\n" + pick(kMain) + "Esc\nwait\n";
    script += pick(2) + "wait\n" + pick(kMain) + "Esc\nwait\n";
    script += "screen\n";
    // The third entry (Ethernet), switched on with a host ID changed and
    // then moved to place 1; the cursor comes back on it.
    script += pick(3) + "wait\n" + pick(kSwitch) + pick(kPlace) + "wait\n" + retype("1", 2) +
              "wait\nexpect Изм.позицию(тек.1)\nEsc\nwait\nscreen\n";
    script += "Esc\n";
    script += kFinish;
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    auto screens = screen_texts(r.out);
    ASSERT_GE(screens.size(), 2u);
    // Trailing blanks are not read off the screen; "(O)" is compared up to its
    // letter, which reads as Latin or Cyrillic alike.
    EXPECT_EQ(screens[0][1], "1.(-)Внутр. GSM");
    EXPECT_EQ(screens[0][2].rfind("▶ 2.(-)Внешн. GSM (", 0), 0u) << screens[0][2];
    EXPECT_EQ(screens[1][1], "▶ 1.(+)Ethernet");
    EXPECT_EQ(screens[1][2], "2.(-)Внутр. GSM");
    EXPECT_EQ(screens[1][3].rfind("3.(-)Внешн. GSM (", 0), 0u) << screens[1][3];
    json s = op.settings();
    EXPECT_EQ(names_in(s, "collect_hosts"),
              (std::vector<std::string>{"Ethernet", "Внутр. GSM", "Внешн. GSM"}));
    EXPECT_EQ(s["collect_hosts"][0]["Enabled"], 1);
    EXPECT_EQ(s["collect_hosts"][2]["Main"], 1);
    EXPECT_EQ(s["collect_hosts"][0]["Main"], 0);
    // The moved entry kept its positions; the authorisation table is as added.
    EXPECT_EQ(s["collect_hosts"][0]["Positions"][0]["HostId"], "1234567890");
    EXPECT_EQ(names_in(s, "auth_hosts"),
              (std::vector<std::string>{"Внутр. GSM", "Внешн. GSM", "Ethernet"}));
    // Choosing the main item again on the main connection takes the mark off.
    RunResult again = op.run(host_screen(2) + pick(3) + "wait\n" + pick(kMain) +
                             "Esc\nwait\nscreen\nEsc\n" + kFinish);
    ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
    auto last = screen_texts(again.out);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(joined(last.back()).find("(O)"), std::string::npos) << joined(last.back());
}

TEST(HostTableScreens, PlacesOutsideTheTableAreAskedAgain) {
    struct Case {
        const char* typed;
        const char* offered;  // the entry asks again with this
        const char* place;    // the place taken with Enter
    };
    // Two connections: places 1 and 2.
    const Case cases[] = {{"3", "->2", "2"}, {"0", "->1", "1"}, {"99", "->2", "2"}};
    Operator op;
    std::string script = add_all({2, 7}) + host_screen(2) + pick(1) + "wait\n";
    for (const Case& c : cases)
        script += pick(kPlace) + "wait\n" + retype(c.typed, 2) + "wait\nexpect " + c.offered +
                  "\nEnter\nwait\nexpect Изм.позицию(тек." + c.place + ")\n";
    script += "Esc\nwait\nEsc\n" + std::string(kFinish);
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json s = op.settings();
    EXPECT_EQ(names_in(s, "collect_hosts"), (std::vector<std::string>{"Ethernet", "Внешн. модем"}));
}

TEST(HostTableScreens, DeletingFromTheEditorLeavesBothTablesWithoutIt) {
    Operator op;
    std::string script = add_all({1, 2, 7});
    // Internal modem main in collection, Ethernet main in authorisation.
    script += host_screen(2) + pick(1) + "wait\n" + pick(kMain) + "Esc\nwait\nEsc\nwait\n";
    script += host_screen(3) + pick(3) + "wait\n" + pick(kMain) + "Esc\nwait\nEsc\nwait\n";
    // Delete the second connection, "Внешн. модем" (its editor's item 9):
    // Esc at the question first keeps it.
    script += pick(1) + "3 Enter\nwait\n" + pick(9) + "wait\nexpect Подтвердите\nEsc\nwait\n" +
              pick(9) + "wait\nexpect удаление\nEnter\nwait\nscreen\nEsc\nwait\n";
    script += kFinish;
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    auto screens = screen_texts(r.out);
    ASSERT_FALSE(screens.empty());
    // The cursor on the item before the deleted one.
    EXPECT_EQ(testing_support::highlighted_row(testing_support::last_picture(r.out)), 3);
    EXPECT_EQ(screens.back(),
              (std::vector<std::string>{"Подключения", "1.Добавить", "▶ 2.Внутр. модем",
                                        "3.Ethernet", "4.Выход"}));
    json s = op.settings();
    ASSERT_EQ(s["connections"].size(), 2u);
    EXPECT_EQ(names_in(s, "collect_hosts"), (std::vector<std::string>{"Внутр. модем", "Ethernet"}));
    EXPECT_EQ(names_in(s, "auth_hosts"), (std::vector<std::string>{"Внутр. модем", "Ethernet"}));
    EXPECT_EQ(s["collect_hosts"][0]["Main"], 1);
    EXPECT_EQ(s["auth_hosts"][1]["Main"], 1);
    // Deleting the authorisation table's main connection (Ethernet, now the
    // second) leaves that table without one.
    r = op.run("1 Enter\nwait\n3 Enter\nwait\n" + pick(5) + "wait\nEnter\nwait\nEsc\nwait\n" +
               kFinish);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    s = op.settings();
    EXPECT_EQ(names_in(s, "auth_hosts"), (std::vector<std::string>{"Внутр. модем"}));
    EXPECT_EQ(s["auth_hosts"][0]["Main"], 0);
    EXPECT_EQ(s["collect_hosts"][0]["Main"], 1);
}

// Host positions of the first connection's collection entry: list items
// 1 ... 8 in their order; editor items 1 switch, 2 place, 3 main host,
// 4 host ID (collection only), then the class's entries.
std::string positions_of_first(int table_item = 2) {
    return host_screen(table_item) + pick(1) + "wait\n" + pick(kHosts) + "wait\n";
}

TEST(HostPositionScreens, MovedPositionsAndTheMainHost) {
    Operator op;
    std::string script = add_all({2}) + positions_of_first();
    script += "expect (-)Хост 1\nexpect (-)Хост 6\n";
    // Position 5 main, then position 2 main.
    script += pick(5) + "wait\n" + pick(3) + "Esc\nwait\n";
    script += pick(2) + "wait\n" + pick(3) + "Esc\nwait\n";
    // Position 3 to place 1.
    script += pick(3) + "wait\n" + pick(2) + "wait\n" + retype("1", 1) +
              "wait\nexpect Изм.позицию(тек.1)\nscreen\nEsc\nwait\nscreen\n";
    script += "Esc\nwait\nEsc\nwait\nEsc\n" + std::string(kFinish);
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    auto screens = screen_texts(r.out);
    ASSERT_GE(screens.size(), 2u);
    EXPECT_EQ(screens[0][0], "Настройки Хоста3");
    EXPECT_EQ(screens[1][1], "▶ 1.(-)Хост 3");
    EXPECT_EQ(screens[1][2], "2.(-)Хост 1");
    EXPECT_EQ(screens[1][3], "3.(-)Хост 2 (осн.)");
    json e = op.settings()["collect_hosts"][0];
    EXPECT_EQ(e["Order"], json({2, 0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(e["PosMain"], json({0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(HostPositionScreens, PlacesOutsideTheListAreAskedAgain) {
    struct Case {
        const char* typed;
        const char* offered;  // the entry asks again with this
        const char* place;    // the place taken with Enter
    };
    const Case cases[] = {{"9", "->8", "8"}, {"0", "->1", "1"}};
    Operator op;
    std::string script = add_all({2}) + positions_of_first() + pick(1) + "wait\n";
    for (const Case& c : cases)
        script += pick(2) + "wait\n" + retype(c.typed, 1) + "wait\nexpect " + c.offered +
                  "\nEnter\nwait\nexpect Изм.позицию(тек." + c.place + ")\n";
    script += "Esc\nwait\nEsc\nwait\nEsc\nwait\nEsc\n" + std::string(kFinish);
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(op.settings()["collect_hosts"][0]["Order"], json({0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(HostPositionScreens, DialupPositionNeedsItsTelephoneNumber) {
    Operator op;
    // External modem: 5 "#ТЛФ Хоста" after the host ID. Direct COM: no
    // telephone item, switched on without a number.
    std::string script = add_all({2, 8}) + positions_of_first();
    // Switching on without a number shows the timed notice, then the editor.
    script += pick(1) + "wait\nexpect ТЛФ Хоста\n" + pick(1) +
              "expect Не введен\nexpect ТЛФ хоста\nexpect gone Не введен\n"
              "wait\nexpect Включить хост\n";
    script += pick(5) + "wait\n" + digits("5550123") + "Enter\nwait\n" + pick(1) +
              "wait\nexpect Выключить хост\nEsc\nwait\nEsc\nwait\nEsc\nwait\n";
    script += pick(2) + "wait\n" + pick(kHosts) + "wait\n" + pick(1) + "wait\nscreen\n" + pick(1) +
              "wait\nexpect Выключить хост\nEsc\nwait\nEsc\nwait\nEsc\nwait\nEsc\n";
    script += kFinish;
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    auto screens = screen_texts(r.out);
    ASSERT_FALSE(screens.empty());
    // The direct COM position: ID Хоста is the last item before the exit.
    EXPECT_EQ(screens.back()[4], "4.ID Хоста");
    EXPECT_EQ(screens.back()[5], "5.Выход");
    json s = op.settings();
    EXPECT_EQ(s["collect_hosts"][0]["Positions"][0]["Phone"], "5550123");
    EXPECT_NE(s["collect_hosts"][0]["Positions"][0]["Enabled"], 0);
    EXPECT_NE(s["collect_hosts"][1]["Positions"][0]["Enabled"], 0);
}

TEST(HostPositionScreens, IpPositionNeedsAddressAndPort) {
    Operator op;
    // Ethernet in authorisation: 1 switch, 2 place, 3 main, 4 Address, 5 Port.
    std::string script = add_all({7}) + positions_of_first(3) + pick(1) + "wait\n";
    script += "expect 4.Address\n";
    // Switching on is refused with a timed notice: no address, then no port.
    script += pick(1) + "expect Не введен\nexpect адрес хоста\nwait\nexpect Включить хост\n";
    script += pick(4) + "wait\n" + "1 0 Period 0 Period 0 Period 1\nEnter\nwait\n";
    script += pick(1) + "expect Не введен\nexpect порт хоста\nwait\nexpect Включить хост\n";
    script += pick(5) + "wait\n" + retype("0") + "wait\nexpect ->1\n" + retype("70000") +
              "wait\nexpect ->65535\nEnter\nwait\n";
    script += pick(1) + "wait\nexpect Выключить хост\n";
    script += "Esc\nwait\nEsc\nwait\nEsc\nwait\nEsc\n" + std::string(kFinish);
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json p = op.settings()["auth_hosts"][0]["Positions"][0];
    EXPECT_EQ(p["Address"], "10.0.0.1");
    EXPECT_EQ(p["IpPort"], 65535);
    EXPECT_NE(p["Enabled"], 0);
}

TEST(HostPositionScreens, HostIdOfSixtyThreeCharactersAndTheRestart) {
    Operator op;
    const std::string id = "123456789012345678901234567890123456789012345678901234567890123";
    std::string script = add_all({7}) + positions_of_first() + pick(1) + "wait\n";
    script += pick(4) + "wait\n" + times("Backspace", 10) + digits(id + "4") + "Enter\nwait\n";
    script += "Esc\nwait\nEsc\nwait\nEsc\nwait\nEsc\n" + std::string(kFinish);
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json before = op.settings();
    EXPECT_EQ(before["collect_hosts"][0]["Positions"][0]["HostId"], id);
    EXPECT_EQ(before["collect_hosts"][0]["Positions"][0]["Enabled"], 0);
    // Started again: the list still shows the connection, and leaving saves
    // the same settings.
    RunResult again = op.run(std::string("1 Enter\nwait\nexpect Ethernet\nEsc\n") + kFinish);
    ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_EQ(op.settings(), before);
}

}  // namespace

namespace {

// Changes reach the settings file when an editor ends and when a host screen
// is left; the window closed at any moment after that keeps them.
TEST(Saving, ChangesReachTheFileWhenAnEditorEndsOrAHostScreenIsLeft) {
    Operator op;
    // Inside the editor the new packet size is not saved yet.
    RunResult r =
        op.run("1 Enter\nwait\n1 Enter\nwait\n7 Enter\nwait\nEnter\nwait\nEsc\nwait\n" + pick(2) +
               "wait\n" + pick(1) + "wait\n" + retype("1500", 4) + "wait\nclose\n");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(op.settings()["connections"][0]["PacketSize"], 1024);
    // Left: saved.
    r = op.run("1 Enter\nwait\n2 Enter\nwait\n" + pick(1) + "wait\n" + retype("1500", 4) +
               "wait\nEsc\nwait\nclose\n");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(op.settings()["connections"][0]["PacketSize"], 1500);
    // Switched on and its first host's address entered: saved when the
    // connection's host items are left.
    r = op.run(host_screen(2) + pick(1) + "wait\n" + pick(kSwitch) + pick(kHosts) + "wait\n" +
               pick(1) + "wait\n" + pick(5) + "wait\n1 0 Period 0 Period 0 Period 1\nEnter\n" +
               "wait\nEsc\nwait\nEsc\nwait\nEsc\nwait\nclose\n");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json s = op.settings();
    EXPECT_EQ(s["collect_hosts"][0]["Enabled"], 1);
    EXPECT_EQ(s["collect_hosts"][0]["Positions"][0]["Address"], "10.0.0.1");
}

TEST(Saving, EverythingEnteredIsThereAfterARestart) {
    Operator op;
    std::string script = add_all({7, 3});
    // Ethernet: on and main in both tables, host 1 with address and port, on.
    for (int table : {2, 3}) {
        script += host_screen(table) + pick(1) + "wait\n" + pick(kSwitch) + pick(kMain) +
                  pick(kHosts) + "wait\n" + pick(1) + "wait\n";
        const int address = table == 2 ? 5 : 4;  // after "ID Хоста" in collection only
        script += pick(address) + "wait\n1 0 Period 0 Period 0 Period 1\nEnter\nwait\n" +
                  pick(address + 1) + "wait\n" + retype("8080") + "wait\n" + pick(1) +
                  "wait\nEsc\nwait\nEsc\nwait\nEsc\nwait\nEsc\nwait\n";
    }
    // The GSM connection: its PIN and packet size.
    script += "1 Enter\nwait\n3 Enter\nwait\n" + pick(2) + "wait\n" + digits("4321") +
              "Enter\nwait\n" + pick(1) + "wait\n" + retype("512", 4) + "wait\nEsc\nwait\nEsc\n";
    script += kFinish;
    RunResult r = op.run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    json before = op.settings();
    // Started again, every screen shows what was entered.
    RunResult again =
        op.run(host_screen(2) + "expect 1.(+)Ethernet (\nexpect 2.(-)Внутр. GSM\n" + pick(1) +
               "wait\n" + pick(kHosts) + "wait\nexpect 1.(+)Хост 1\nEsc\nwait\nEsc\nwait\nEsc\n" +
               "wait\n" + host_screen(3) + "expect 1.(+)Ethernet (\nEsc\nwait\n" +
               "1 Enter\nwait\nexpect 2.Ethernet\nexpect 3.Внутр. GSM\nEsc\n" + kFinish);
    ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
    json after = op.settings();
    EXPECT_EQ(after, before);
    ASSERT_EQ(after["connections"].size(), 2u);
    EXPECT_EQ(after["connections"][1]["Pin"], "4321");
    EXPECT_EQ(after["connections"][1]["PacketSize"], 512);
    for (const char* table : {"collect_hosts", "auth_hosts"}) {
        const json& e = after[table][0];
        EXPECT_EQ(e["Enabled"], 1) << table;
        EXPECT_EQ(e["Main"], 1) << table;
        EXPECT_NE(e["Positions"][0]["Enabled"], 0) << table;
        EXPECT_EQ(e["Positions"][0]["Address"], "10.0.0.1") << table;
        EXPECT_EQ(e["Positions"][0]["IpPort"], 8080) << table;
    }
}

}  // namespace
