// The settings file through real files in a temporary working folder:
// versions 1 ... 7 from a writer of the tests' own, the round trip of the
// program's save and load, the "CSTM" fallback, and damaged files.
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Common/SvRAM.h"
#include "app/catalogue.h"
#include "app/collect_values.h"
#include "app/connections.h"
#include "app/host_tables.h"
#include "support/dos_text.h"
#include "support/process.h"
#include "support/settings_writer.h"

using namespace app;
using namespace ConnEditors;
using testing_support::sample_settings;
using testing_support::SettingsWriter;
using testing_support::TestSettings;

namespace {

namespace fs = std::filesystem;

// Checks loading and saving of the settings by comparing real files with the program's global
// state. The tests write CSET or CSTM bytes with put and SettingsWriter, or let settings_save make
// them, call settings_start or settings_load, then look at the connection list, the two host
// tables and the scalar settings. Those are globals of the whole process, so what one load leaves
// is still there when the next begins, and some tests build on that. The fixture moves the working
// folder because the files are opened by relative names, and expect_whole_tables holds the rules
// both tables must keep after a load.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is closed when the statement ends and a loader called
// next sees all of it. Opening also empties an existing file, which lets a short damaged CSET
// replace a longer good one.
void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        msg_init();
    }
    void TearDown() override {
        connections_clear();
        fs::current_path(old_);
    }

    // Every table refers to every connection exactly once, and every Order is
    // a permutation of the eight positions.
    static void expect_whole_tables() {
        // Both tables hold one entry per connection, packed at the front. With three connections,
        // entries 0 to 2 must name each of them once and the entries from 3 on must be null.
        for (const HostEntry* table : {collect_hosts, auth_hosts}) {
            for (int i = 0; i < connection_list.count; ++i) {
                // A result of 0 means the connection was lost, 2 that it was entered twice. As
                // many entries as connections are searched, so 1 for each also rules out a null
                // entry among them.
                int refs = 0;
                for (int h = 0; h < connection_list.count; ++h)
                    refs += table[h].Connection == connection_list.slots[i];
                EXPECT_EQ(refs, 1) << "connection " << i;
                bool seen[8] = {};
                for (int k = 0; k < 8; ++k) {
                    int16_t p = table[i].Order[k];
                    // The range is asserted before p indexes seen. A failed assertion leaves this
                    // helper only; the calling test goes on.
                    ASSERT_TRUE(p >= 0 && p < 8);
                    EXPECT_FALSE(seen[p]);
                    seen[p] = true;
                }
            }
            for (int h = connection_list.count; h < kMaxConnections; ++h)
                EXPECT_EQ(table[h].Connection, nullptr);
        }
    }

    testing_support::TempDir dir_;
    fs::path old_;
};

// The conditions on v tell from which version a field is stored; before it, the loader's default
// is expected. SimChoice, for example, is 0 up to version 6 and 2 in version 7.
TEST_F(Settings, EveryVersionReadsWhatItHolds) {
    for (uint16_t v = 1; v <= 7; ++v) {
        SCOPED_TRACE(testing::Message() << "version " << v);
        put("CSET", SettingsWriter().write(sample_settings(v)));
        settings_start();
        EXPECT_EQ(settings_version, v);
        EXPECT_EQ(collect_delay_s, 45);
        EXPECT_EQ(auto_collect_on, 1);
        EXPECT_EQ(window_start.hour, 7);
        EXPECT_EQ(window_start.minute, 30);
        EXPECT_EQ(window_end.hour, 22);
        EXPECT_EQ(calls_per_session, 9);
        // Versions 1 and 2 lack the limits: their defaults, and the interval 2.
        EXPECT_EQ(session_interval_min, v < 3 ? 2 : v < 5 ? 200 : 1000);
        // The stored limits differ from the defaults in every field, so a default cannot pass for
        // a value that was read: duration 20 against 1, by calls 0 against 1, by duration 1
        // against 0.
        EXPECT_EQ(series_duration_min, v < 3 ? 1 : 20);
        EXPECT_EQ(limit_by_calls, v < 3 ? 1 : 0);
        EXPECT_EQ(limit_by_duration, v < 3 ? 0 : 1);
        EXPECT_EQ(several_calls, v < 3 ? 0 : 1);
        EXPECT_EQ(suspend_timeout_min, v < 6 ? 1 : 77);

        ASSERT_EQ(connection_list.count, 3);
        auto* d = dynamic_cast<TDialup_Connection*>(connection_list.slots[0]);
        auto* ip = dynamic_cast<TIP_Connection*>(connection_list.slots[1]);
        auto* ppp = dynamic_cast<TPPP_Connection*>(connection_list.slots[2]);
        ASSERT_TRUE(d && ip && ppp);
        EXPECT_STREQ(d->Name, "Modem");
        EXPECT_STREQ(d->DialPrefix, "ATDT");
        EXPECT_STREQ(d->Pin, "4321");
        EXPECT_EQ(d->BaudCode, 15);
        EXPECT_EQ(d->AllowedFrom, 3600u);
        for (TConnectionTemplate* c :
             {static_cast<TConnectionTemplate*>(d), static_cast<TConnectionTemplate*>(ip)}) {
            EXPECT_EQ(c->SimRegTimeout, v < 2 ? 10 : 30);
            EXPECT_EQ(c->SimRegAttempts, v < 2 ? 6 : 99);
            EXPECT_EQ(c->ReserveHostTimeout, v < 2 ? 60 : 15);
            EXPECT_EQ(c->SimChoice, v < 7 ? 0 : 2);
        }
        EXPECT_STREQ(ip->Apn, "apn.test");
        EXPECT_STREQ(ip->Password, "pass");
        EXPECT_EQ(ip->PacketSize, 1500);
        EXPECT_STREQ(ppp->User, "user");
        EXPECT_STREQ(ppp->InitString2, "ATS7");
        EXPECT_EQ(ppp->ConnType, 19);
        EXPECT_EQ(ppp->ReserveHostTimeout, 60);  // not in the PPP record

        // The collection table in its own (reverse) order, with its marks.
        EXPECT_EQ(collect_hosts[0].Connection, ppp);
        EXPECT_EQ(collect_hosts[2].Connection, d);
        EXPECT_EQ(auth_hosts[0].Connection, d);
        EXPECT_EQ(collect_hosts[0].Enabled, 1);
        EXPECT_EQ(auth_hosts[1].Enabled, 1);
        EXPECT_EQ(collect_hosts[1].Main, v < 4 ? 0 : 1);
        EXPECT_EQ(auth_hosts[2].Main, v < 4 ? 0 : 1);
        // Order lists position numbers by rank, while PosMain is indexed by the position number
        // itself: position 3 stands first here and its mark is at PosMain[3].
        EXPECT_EQ(collect_hosts[0].Order[0], 3);
        EXPECT_EQ(collect_hosts[0].PosMain[3], v < 2 ? 0 : 1);
        // Positions by class: PPP has them all, IP no phone, dial-up no address.
        EXPECT_STREQ(collect_hosts[0].Positions[5].HostId, "C05");
        EXPECT_STREQ(collect_hosts[0].Positions[5].Phone, "5555");
        EXPECT_STREQ(collect_hosts[0].Positions[5].Address, "10.0.0.5");
        EXPECT_EQ(collect_hosts[0].Positions[5].IpPort, 105);
        EXPECT_EQ(collect_hosts[0].Positions[5].Enabled, 1);
        EXPECT_STREQ(collect_hosts[1].Positions[2].Phone, "");
        EXPECT_EQ(collect_hosts[1].Positions[2].IpPort, 102);
        EXPECT_STREQ(auth_hosts[0].Positions[7].Phone, "777");
        EXPECT_STREQ(auth_hosts[0].Positions[7].Address, "");
        expect_whole_tables();
    }
}

// Every type's defaults, all fields at their limits, 12 connections and both
// tables reordered: saved, loaded back, and saved again to the same bytes.
TEST_F(Settings, SaveAndLoadGiveEverythingBack) {
    // The place in this array becomes the slot number. The reference casts below depend on it:
    // slot 2 gets type 3 (dial-up), slot 9 type 15 (IP) and slot 11 type 20 (PPP); a wrong class
    // would throw.
    const int types[kMaxConnections] = {1, 2, 3, 4, 5, 7, 10, 13, 14, 15, 17, 20};
    for (int t : types) {
        connection_list_add(connection_create(t));
        host_entry_init(connection_list.slots[connection_list.count - 1]);
    }
    auto& dial = dynamic_cast<TDialup_Connection&>(*connection_list.slots[2]);
    // The fills write no end mark. The byte after each run must already be zero from the creation
    // of the connection, or the comparisons after the load would see a longer text.
    std::memset(dial.Name, 'N', 21);
    std::memset(dial.InitString1, 'I', 32);
    std::memset(dial.Pin, '9', 8);
    dial.AllowedTo = 86399;
    dial.SimChoice = 2;
    dial.Attempts = 10;
    dial.SimRegAttempts = 9999;
    dial.Interface = 40000;  // a word of 0x8000 or more comes back positive
    auto& ip = dynamic_cast<TIP_Connection&>(*connection_list.slots[9]);
    std::memset(ip.Apn, 'A', 31);
    std::memset(ip.Password, 'P', 31);
    ip.PacketSize = 2048;
    auto& ppp = dynamic_cast<TPPP_Connection&>(*connection_list.slots[11]);
    std::memset(ppp.User, 'U', 30);
    std::memset(ppp.InitString2, 'S', 31);
    // p names the place collect_hosts[11], not a connection. The entry has to be filled before
    // host_table_move, after which another connection stands there.
    HostPosition& p = collect_hosts[11].Positions[7];
    std::memset(p.HostId, 'H', 63);
    std::memset(p.Phone, '1', 20);
    std::memset(p.Address, 'a', 31);
    p.IpPort = 65535;
    p.Enabled = 1;
    collect_hosts[11].PosMain[7] = 1;
    position_move(collect_hosts[11].Order, 0, 7);
    collect_hosts[11].Main = 1;
    auth_hosts[9].Enabled = 1;
    // The second argument is the target and the third the source; the entries between shift by
    // one. For auth_hosts the first move gives the slots 9, 0, 1 ... 8, 10, 11, and the second
    // takes slot 0 from place 1 to place 11, giving 9, 1 ... 8, 10, 11, 0.
    host_table_move(collect_hosts, 0, 11);
    host_table_move(auth_hosts, 0, 9);
    host_table_move(auth_hosts, 11, 1);
    collect_delay_s = 60;
    window_end = {12, 34, 56};
    // This is more than the 999 the settings tool accepts, and it is expected back unchanged: the
    // loader does not apply that limit.
    suspend_timeout_min = 1440;
    settings_save();
    const std::string saved = bytes_of("CSET");
    struct stat st {};
    ASSERT_EQ(stat("CSET", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(".CSET.tmp"));

    // Memory goes back to the defaults first, so that the changed values checked below can come
    // only from the file.
    connections_clear();
    collect_values_defaults();
    settings_start();
    ASSERT_EQ(connection_list.count, kMaxConnections);
    for (int i = 0; i < kMaxConnections; ++i)
        EXPECT_EQ(connection_list.slots[i]->ConnType, types[i]);
    auto* d = dynamic_cast<TDialup_Connection*>(connection_list.slots[2]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->Name), std::string(21, 'N'));
    EXPECT_EQ(std::string(d->InitString1), std::string(32, 'I'));
    EXPECT_STREQ(d->InitString2, "ATS0=0");
    EXPECT_STREQ(d->Pin, "99999999");
    EXPECT_EQ(d->SimChoice, 2);
    // 40000 is 0x9C40; read as a signed word it would come back as -25536.
    EXPECT_EQ(d->Interface, 40000);
    EXPECT_EQ(std::string(dynamic_cast<TIP_Connection*>(connection_list.slots[9])->Apn),
              std::string(31, 'A'));
    EXPECT_EQ(std::string(dynamic_cast<TPPP_Connection*>(connection_list.slots[11])->User),
              std::string(30, 'U'));
    EXPECT_EQ(collect_hosts[0].Connection, connection_list.slots[11]);
    EXPECT_EQ(collect_hosts[0].Main, 1);
    EXPECT_EQ(collect_hosts[0].Order[0], 7);
    EXPECT_EQ(collect_hosts[0].PosMain[7], 1);
    EXPECT_EQ(std::string(collect_hosts[0].Positions[7].HostId), std::string(63, 'H'));
    EXPECT_EQ(std::string(collect_hosts[0].Positions[7].Phone), std::string(20, '1'));
    EXPECT_EQ(collect_hosts[0].Positions[7].IpPort, 65535);
    EXPECT_EQ(auth_hosts[0].Connection, connection_list.slots[9]);
    EXPECT_EQ(auth_hosts[0].Enabled, 1);
    EXPECT_EQ(auth_hosts[11].Connection, connection_list.slots[0]);
    EXPECT_STREQ(collect_hosts[1].Positions[0].HostId, "1234567890");
    EXPECT_EQ(collect_delay_s, 60);
    EXPECT_EQ(window_end.second, 56);
    EXPECT_EQ(suspend_timeout_min, 1440);
    expect_whole_tables();
    settings_save();
    EXPECT_EQ(bytes_of("CSET"), saved);
}

TEST_F(Settings, UnreadableFilesGiveTheDefaults) {
    struct Case {
        const char* name;
        std::string bytes;  // empty name: no file
        bool file;
    };
    std::string good = SettingsWriter().write(sample_settings(7));
    // The version is the first two bytes, low byte first. The strings are made with an explicit
    // length because the zero byte would otherwise end them.
    const Case cases[] = {
        {"no file", "", false},
        {"version 0", std::string("\0\0", 2) + good.substr(2), true},
        {"version 8", std::string("\x08\0", 2) + good.substr(2), true},
        {"cut in the header", good.substr(0, 10), true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("CSET", good);
        settings_start();  // something loaded before
        ASSERT_EQ(connection_list.count, 3);
        if (c.file)
            put("CSET", c.bytes);
        else
            fs::remove("CSET");
        settings_start();
        // Nothing of the load before may remain: the list goes from 3 connections to 0 and the
        // delay from 45 to 3.
        EXPECT_EQ(connection_list.count, 0);
        EXPECT_EQ(settings_version, 7);
        EXPECT_EQ(collect_delay_s, 3);
        EXPECT_EQ(auto_collect_on, 0);
        EXPECT_EQ(window_end.hour, 23);
        EXPECT_EQ(window_end.second, 59);
        EXPECT_EQ(session_interval_min, 2);
        EXPECT_EQ(calls_per_session, 3);
        EXPECT_EQ(limit_by_calls, 1);
        EXPECT_EQ(suspend_timeout_min, 1);
        // Falling back to the defaults neither creates the file nor deletes an unreadable one.
        EXPECT_EQ(fs::exists("CSET"), c.file);
    }
    // The first save makes a version 7 file.
    fs::remove("CSET");
    settings_start();
    settings_save();
    EXPECT_EQ(bytes_of("CSET").substr(0, 2), std::string("\x07\0", 2));
}

TEST_F(Settings, CstmReplacesAnUnreadableCset) {
    const std::string cstm = SettingsWriter().write(sample_settings(5));
    for (bool cset_present : {false, true}) {
        SCOPED_TRACE(cset_present);
        if (cset_present)
            put("CSET", std::string("\x08\0", 2));
        else
            fs::remove("CSET");
        put("CSTM", cstm);
        settings_start();
        EXPECT_EQ(connection_list.count, 3);
        // The version stays 5 and CSET gets the same bytes, so CSTM is taken over as it is and not
        // converted to version 7 at load.
        EXPECT_EQ(settings_version, 5);
        EXPECT_FALSE(fs::exists("CSTM"));
        EXPECT_EQ(bytes_of("CSET"), cstm);
    }
}

// A file cut anywhere: the header gives the defaults, later cuts keep what
// was read, and the tables stay whole.
TEST_F(Settings, FilesCutAnywhere) {
    const std::string full = SettingsWriter().write(sample_settings(7));
    const size_t header = 28;  // rows 1 ... 13
    for (size_t cut = 0; cut < full.size(); cut += cut < 100 ? 1 : 7) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        put("CSET", full.substr(0, cut));
        // The last four header bytes are the connection count, and a file without them still
        // loads. Cut at 23 the load fails; cut at 24 to 27 it succeeds with no connections.
        EXPECT_EQ(settings_load(), cut >= header - 4);
        EXPECT_LE(connection_list.count, 3);
        if (cut < header) {
            EXPECT_EQ(connection_list.count, 0);
        }
        expect_whole_tables();
        if (connection_list.count > 0) {
            // The first record began: its type number was read.
            EXPECT_EQ(connection_list.slots[0]->ConnType, 4);
        }
    }
}

TEST_F(Settings, DamagedContentIsSetRight) {
    // A count above 12 with 13 records: 12 are read.
    TestSettings many = sample_settings(7);
    many.collect.clear();
    many.auth.clear();
    while (many.connections.size() < 13) many.connections.push_back(many.connections[0]);
    put("CSET", SettingsWriter().write(many));
    ASSERT_TRUE(settings_load());
    EXPECT_EQ(connection_list.count, 12);
    expect_whole_tables();

    // A type without class stops the connections there; the ones before stay.
    for (uint16_t bad : {12, 16}) {
        TestSettings s = sample_settings(7);
        // Each connection carries two numbers: type stands before the record and picks the class,
        // own_type is stored inside the record.
        s.connections[1].type = s.connections[1].own_type = bad;
        put("CSET", SettingsWriter().write(s));
        ASSERT_TRUE(settings_load());
        EXPECT_EQ(connection_list.count, 1);
        // The tables in the file were written for three connections, so the load has to reduce
        // them to the one that was kept.
        expect_whole_tables();
    }

    // A type above 20 is a PPP connection with an empty default name; an own
    // type of another class keeps the type it was made as.
    TestSettings s = sample_settings(7);
    s.connections[2].type = 300;
    s.connections[2].own_type = 300;
    // Slot 0 is made as type 4, a dial-up connection, and 13 belongs to the IP class, so ConnType
    // must stay 4.
    s.connections[0].own_type = 13;
    s.connections[1].name = std::string(40, 'L');
    put("CSET", SettingsWriter().write(s));
    ASSERT_TRUE(settings_load());
    ASSERT_EQ(connection_list.count, 3);
    EXPECT_NE(dynamic_cast<TPPP_Connection*>(connection_list.slots[2]), nullptr);
    EXPECT_EQ(connection_list.slots[2]->ConnType, 300);
    EXPECT_EQ(connection_list.slots[0]->ConnType, 4);
    // A text longer than its field is cut, and the fields after it stay in step.
    EXPECT_EQ(std::string(connection_list.slots[1]->Name), std::string(21, 'L'));
    EXPECT_STREQ(dynamic_cast<TIP_Connection*>(connection_list.slots[1])->Password, "pass");
    EXPECT_STREQ(collect_hosts[0].Positions[5].Address, "10.0.0.5");

    // Slots outside the list or used twice: the connections not yet
    // referenced, in list order; Orders with bad indices become whole.
    s = sample_settings(7);
    // With -1 in its last entry, collect no longer names slot 0 and that entry gets it. With slot
    // 1 used twice, auth keeps the first use and its last entry gets slot 2.
    s.collect[2].slot = -1;
    s.auth[2].slot = 1;
    // Index 9 does not exist and gives way to 1, while the valid 0 after it keeps its place.
    s.auth[1].order[0] = 9;
    s.auth[1].order[1] = 0;
    put("CSET", SettingsWriter().write(s));
    ASSERT_TRUE(settings_load());
    EXPECT_EQ(collect_hosts[0].Connection, connection_list.slots[2]);
    EXPECT_EQ(collect_hosts[1].Connection, connection_list.slots[1]);
    EXPECT_EQ(collect_hosts[2].Connection, connection_list.slots[0]);
    EXPECT_EQ(auth_hosts[1].Connection, connection_list.slots[1]);
    EXPECT_EQ(auth_hosts[2].Connection, connection_list.slots[2]);
    EXPECT_EQ(auth_hosts[1].Order[0], 1);
    EXPECT_EQ(auth_hosts[1].Order[1], 0);
    expect_whole_tables();
}

TEST_F(Settings, SessionCallsAreResetAndTheImageSaved) {
    struct Case {
        const char* name;
        bool file;
        uint8_t by_calls, calls_made;
        uint8_t after;
    };
    // The count is reset once it has reached the limit of 3: the cases with 5 and 3 calls go to 0,
    // those with 2 keep it. With by_calls at 0 the count is not compared, so 9 stays.
    const Case cases[] = {
        {"defaults, 5 calls made", false, 1, 5, 0},
        {"defaults, 2 calls made", false, 1, 2, 2},
        {"limit by calls, 3 of 3 made", true, 1, 3, 0},
        {"limit by calls, 2 of 3 made", true, 1, 2, 2},
        {"limit by duration, 9 made", true, 0, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A RAM file left by the case before would spoil the check that one appears only after a
        // reset.
        fs::remove("RAM");
        fs::remove("CSET");
        if (c.file) {
            TestSettings s = sample_settings(7);
            s.by_calls = c.by_calls;
            s.calls = 3;
            put("CSET", SettingsWriter().write(s));
        }
        session_calls_made = c.calls_made;
        settings_start();
        EXPECT_EQ(session_calls_made, c.after);
        EXPECT_EQ(fs::exists("RAM"), c.after != c.calls_made);
        if (fs::exists("RAM")) {
            EXPECT_EQ(fs::file_size("RAM"), kRamImageSize);
        }
    }
}

}  // namespace
