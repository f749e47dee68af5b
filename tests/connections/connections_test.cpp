// Connection objects: defaults of every type, the stream records by version,
// the connection list, and the host-table operations.
#include "app/connections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/host_tables.h"
#include "app/operator_defaults.h"
#include "app/settings.h"
#include "support/dos_text.h"
#include "support/process.h"

using namespace ConnEditors;
using namespace app;
using testing_support::dos;

namespace {

// A stream over bytes in memory; writes fail once `limit` bytes are held.
class MemoryStream : public TStream {
  public:
    // Writes append here and reads advance position separately, so a test can write a record,
    // shorten it and read it back from the start through one stream.
    std::vector<uint8_t> bytes;
    size_t position = 0;
    size_t limit = SIZE_MAX;

    uint8_t Write(const void* buffer, uint32_t count) override {
        // A write that would pass the limit is refused whole, so bytes never holds part of a
        // value.
        if (bytes.size() + count > limit) return 0;
        auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return 1;
    }
    uint8_t Read(void* buffer, uint32_t count) override {
        // A read past the end copies what is left, advances by that much and reports failure. The
        // subtraction needs position to stay within bytes, so shorten bytes only before reading.
        size_t n = std::min<size_t>(count, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return n == count;
    }
};

class Connections : public ::testing::Test {
  protected:
    void SetUp() override { msg_init(); }
    // The connection list and the host tables are globals, so each test has to leave them empty
    // for the next one.
    void TearDown() override { connections_clear(); }

    // The list takes the connection, so callers must not delete the pointer they get back. EXPECT
    // is used because ASSERT returns without a value and does not compile in a function that
    // returns one.
    TConnectionTemplate* add(int type) {
        TConnectionTemplate* c = connection_create(type);
        EXPECT_TRUE(connection_list_add(c));
        host_entry_init(c);
        return c;
    }
};

// The expected name is written in UTF-8 and goes through dos() before it is compared with the
// object's bytes.
struct DialupCase {
    int type;
    const char* name;
    uint8_t port;
    const char* prefix;
    const char* init2;
};

// Types 0, 6 and 11 also come out as dial-up connections; they have the name of type 1 but port 1
// instead of 0. The GSM types 3, 4, 9 and 10 dial with ATD, the others with ATDP.
TEST_F(Connections, DialupDefaultsByType) {
    const DialupCase cases[] = {
        {1, "Внутр. модем", 0, "ATDP", "ATS0=0"},    {2, "Внешн. модем", 1, "ATDP", "ATS0=0"},
        {3, "Внутр. GSM", 1, "ATD", "ATS0=0"},       {4, "Внешн. GSM", 1, "ATD", "ATS0=0"},
        {5, "Прям.соед.по COM", 1, "ATDP", ""},      {6, "Внутр. модем", 1, "ATDP", "ATS0=0"},
        {7, "Вход.внут.модем", 0, "ATDP", "ATS0=0"}, {8, "Вход.внеш.модем", 1, "ATDP", "ATS0=0"},
        {9, "Вход.внут.GSM", 1, "ATD", "ATS0=0"},    {10, "Вход.внеш.GSM", 1, "ATD", "ATS0=0"},
        {11, "Внутр. модем", 1, "ATDP", "ATS0=0"},   {0, "Внутр. модем", 1, "ATDP", "ATS0=0"},
    };
    for (const DialupCase& k : cases) {
        SCOPED_TRACE(k.type);
        // These objects never enter the connection list, so the unique_ptr is their only owner and
        // connections_clear does not touch them.
        std::unique_ptr<TConnectionTemplate> c(connection_create(k.type));
        auto* d = dynamic_cast<TDialup_Connection*>(c.get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ConnType, k.type);
        EXPECT_EQ(std::string(d->Name), dos(k.name));
        EXPECT_EQ(d->Port, k.port);
        EXPECT_STREQ(d->DialPrefix, k.prefix);
        EXPECT_STREQ(d->InitString1, "ATZ");
        EXPECT_STREQ(d->InitString2, k.init2);
        EXPECT_STREQ(d->Pin, "");
        EXPECT_EQ(d->PacketSize, 126);
        EXPECT_EQ(d->ServerTimeout, 60);
        EXPECT_EQ(d->IsIncoming(), k.type >= 7 && k.type <= 10);
        EXPECT_EQ(d->OnChanged, &settings_save);
    }
}

// The values here hold whatever class the type leads to; PacketSize, ServerTimeout and the strings
// differ by class and are checked in the tests around this one.
TEST_F(Connections, SharedDefaults) {
    for (int type : {1, 5, 13, 15, 17, 20}) {
        SCOPED_TRACE(type);
        std::unique_ptr<TConnectionTemplate> c(connection_create(type));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->AuxCount, 2);
        EXPECT_EQ(c->Attempts, 2);
        EXPECT_EQ(c->SimRegAttempts, 6);
        EXPECT_EQ(c->SimRegTimeout, 10);
        EXPECT_EQ(c->Interface, 2);
        EXPECT_EQ(c->BaudCode, 9);
        EXPECT_EQ(c->Parity, 0);
        EXPECT_EQ(c->StopBits, 1);
        EXPECT_EQ(c->DataBits, 3);
        EXPECT_EQ(c->CallTimeout, 30);
        EXPECT_EQ(c->CommandTimeout, 5);
        EXPECT_EQ(c->ReserveHostTimeout, 60);
        EXPECT_EQ(c->AllowedFrom, 0u);
        EXPECT_EQ(c->AllowedTo, 86340u);
        EXPECT_EQ(c->SimChoice, 0);
    }
    // Codes do not follow the order of speeds: 12 gives 93750 and 14 only 57600. The default code
    // 9 is 9600, and a code without a speed, such as 16, gives 0.
    EXPECT_EQ(baud_of_code(14), 57600u);
    EXPECT_EQ(baud_of_code(12), 93750u);
    EXPECT_EQ(baud_of_code(9), 9600u);
    EXPECT_EQ(baud_of_code(16), 0u);
}

// The account word fills both the login and the password. The comparison is with the built-in
// constants, so it holds only while the operator globals have not been left with values from an
// ini file.
TEST_F(Connections, IpAndPppDefaultsUseTheOperatorWords) {
    for (int type : {13, 14, 15}) {
        SCOPED_TRACE(type);
        std::unique_ptr<TConnectionTemplate> c(connection_create(type));
        auto* ip = dynamic_cast<TIP_Connection*>(c.get());
        ASSERT_NE(ip, nullptr);
        EXPECT_STREQ(ip->Apn, kDefaultApn);
        EXPECT_STREQ(ip->Login, kDefaultAccount);
        EXPECT_STREQ(ip->Password, kDefaultAccount);
        EXPECT_STREQ(ip->Pin, "");
        EXPECT_EQ(ip->Port, 1);
        EXPECT_EQ(ip->PacketSize, 1024);
        EXPECT_EQ(ip->ServerTimeout, 30);
    }
    std::unique_ptr<TConnectionTemplate> c(connection_create(19));
    auto* ppp = dynamic_cast<TPPP_Connection*>(c.get());
    ASSERT_NE(ppp, nullptr);
    EXPECT_EQ(std::string(ppp->Name), dos("PPP(внут.GSM)"));
    EXPECT_STREQ(ppp->User, kDefaultAccount);
    EXPECT_STREQ(ppp->Password, kDefaultAccount);
    // The PPP class dials with ATDP even for this GSM type and has an empty second init string,
    // whereas the dial-up GSM types use ATD and ATS0=0.
    EXPECT_STREQ(ppp->DialPrefix, "ATDP");
    EXPECT_STREQ(ppp->InitString1, "ATZ");
    EXPECT_STREQ(ppp->InitString2, "");
    EXPECT_EQ(ppp->PacketSize, 2048);
    EXPECT_EQ(ppp->ServerTimeout, 30);
    std::unique_ptr<TConnectionTemplate> e(connection_create(15));
    EXPECT_EQ(std::string(e->Name), "Ethernet");
}

// Gaps inside the range and negative numbers give null, but a number far above the range is not
// refused: 300 becomes a PPP connection with an empty name. Callers cannot rely on null to catch
// every bad type.
TEST_F(Connections, TypesWithoutClass) {
    EXPECT_EQ(connection_create(12), nullptr);
    EXPECT_EQ(connection_create(16), nullptr);
    EXPECT_EQ(connection_create(-1), nullptr);
    std::unique_ptr<TConnectionTemplate> c(connection_create(300));
    ASSERT_NE(dynamic_cast<TPPP_Connection*>(c.get()), nullptr);
    EXPECT_STREQ(c->Name, "");
}

TEST_F(Connections, StringsInTheStream) {
    MemoryStream s;
    ASSERT_TRUE(s.WriteString(""));
    // A string is stored as a two-byte length followed by its characters, without a terminator, so
    // an empty one is just two zero bytes.
    EXPECT_EQ(s.bytes, (std::vector<uint8_t>{0, 0}));
    char field[5] = "old";
    ASSERT_TRUE(s.ReadString(field));
    EXPECT_STREQ(field, "");

    // A stored text longer than its field: cut to the field, and the next
    // value is still read in step.
    MemoryStream t;
    ASSERT_TRUE(t.WriteString("ABCDEFGH"));
    ASSERT_TRUE(t.WriteWord(0x1234));
    // Five bytes hold four characters and the terminator. ReadString must still consume the other
    // four, EFGH, or the word after them would be read from the text.
    char small[5] = {};
    ASSERT_TRUE(t.ReadString(small));
    EXPECT_STREQ(small, "ABCD");
    int32_t word = 0;
    ASSERT_TRUE(t.ReadWord(word));
    EXPECT_EQ(word, 0x1234);

    // A length that cannot be written writes no bytes.
    MemoryStream full;
    // One byte of room is less than the two-byte length, so the first write already fails and
    // WriteString must not go on to the characters.
    full.limit = 1;
    EXPECT_FALSE(full.WriteString("AB"));
    EXPECT_TRUE(full.bytes.empty());

    // A failed word read still zero-extends what arrived.
    MemoryStream cut;
    cut.bytes = {0x7F};
    // Starting from -1 shows that the upper bytes are cleared: the one byte that arrives gives
    // 0x7F and not 0xFFFFFF7F, although the call returns false.
    word = -1;
    EXPECT_FALSE(cut.ReadWord(word));
    EXPECT_EQ(word, 0x7F);
}

// Fields at their limits written and read back whole, and the neighbours unchanged.
TEST_F(Connections, RecordsRoundTripAtTheLimits) {
    TDialup_Connection d("", 3);
    // memset writes no terminator, so reading the name back as 21 characters relies on a zero byte
    // already standing after the run.
    std::memset(d.Name, 'N', 21);
    std::memset(d.InitString1, 'I', 32);
    std::strcpy(d.Pin, "12345678");
    d.AllowedTo = 0xFFFFFFFF;
    d.SimRegAttempts = 9999;
    d.SimChoice = 2;
    d.BaudCode = 15;
    MemoryStream s;
    ASSERT_TRUE(d.WriteTo(s));
    // The target starts with another name and type, so equal values afterwards can only have come
    // from the stream. Version 7 is needed here for SimChoice to be read.
    TDialup_Connection back("x", 1);
    ASSERT_TRUE(back.ReadFrom(s, 7));
    EXPECT_EQ(std::string(back.Name), std::string(21, 'N'));
    EXPECT_EQ(std::string(back.InitString1), std::string(32, 'I'));
    EXPECT_STREQ(back.InitString2, "ATS0=0");
    EXPECT_STREQ(back.DialPrefix, "ATD");
    EXPECT_STREQ(back.Pin, "12345678");
    EXPECT_EQ(back.ConnType, 3);
    EXPECT_EQ(back.AllowedTo, 0xFFFFFFFFu);
    EXPECT_EQ(back.SimRegAttempts, 9999);
    EXPECT_EQ(back.SimChoice, 2);
    EXPECT_EQ(back.BaudCode, 15);
    // Ending exactly at the last byte shows that reading and writing agree on the length of the
    // whole record.
    EXPECT_EQ(s.position, s.bytes.size());

    TPPP_Connection p("", 18);
    std::memset(p.User, 'U', 30);
    std::memset(p.InitString2, 'S', 31);
    p.Attempts = 10;
    MemoryStream t;
    ASSERT_TRUE(p.WriteTo(t));
    TPPP_Connection pb("", 17);
    // The full PPP record is read as version 1 and still has to be consumed to its end, with no
    // values missing. The dial-up and IP records do depend on the version, as the next test shows.
    ASSERT_TRUE(pb.ReadFrom(t, 1));
    EXPECT_EQ(std::string(pb.User), std::string(30, 'U'));
    EXPECT_EQ(std::string(pb.InitString2), std::string(31, 'S'));
    EXPECT_EQ(pb.Attempts, 10);
    EXPECT_EQ(pb.ConnType, 18);
    EXPECT_EQ(t.position, t.bytes.size());
}

// What each version holds: version 1 lacks the SIM and reserve-host values,
// versions 2 ... 6 the SIM choice.
TEST_F(Connections, DialupAndIpRecordsByVersion) {
    // Type 2 stands for the dial-up class and type 13 for the IP class.
    for (int type : {2, 13}) {
        for (uint16_t version = 1; version <= 7; ++version) {
            SCOPED_TRACE(testing::Message() << "type " << type << " version " << version);
            std::unique_ptr<TConnectionTemplate> w(connection_create(type));
            // All four values differ from the construction defaults 10, 6, 60 and 0, so each check
            // below can tell a value that was read from one that was left alone.
            w->SimRegTimeout = 1440;
            w->SimRegAttempts = 77;
            w->ReserveHostTimeout = 5;
            w->SimChoice = 1;
            MemoryStream s;
            ASSERT_TRUE(w->WriteTo(s));
            // Cut the file's record down to what the version holds.
            size_t lacks = version == 1 ? 7 : version < 7 ? 1 : 0;
            // WriteTo takes no version and writes the newest layout. Cutting the tail gives an
            // older record only because the later values stand at the end: one byte for SimChoice,
            // and six more for the two SIM registration values and the reserve-host timeout.
            s.bytes.resize(s.bytes.size() - lacks);
            std::unique_ptr<TConnectionTemplate> r(connection_create(type));
            ASSERT_TRUE(r->ReadFrom(s, version));
            // An older version must stop where its record ends; in a file the next record's bytes
            // would follow there.
            EXPECT_EQ(s.position, s.bytes.size());
            EXPECT_EQ(r->SimRegTimeout, version >= 2 ? 1440 : 10);
            EXPECT_EQ(r->SimRegAttempts, version >= 2 ? 77 : 6);
            EXPECT_EQ(r->ReserveHostTimeout, version >= 2 ? 5 : 60);
            EXPECT_EQ(r->SimChoice, version >= 7 ? 1 : 0);
        }
    }
}

TEST_F(Connections, WriteStopsAtTheFirstFailure) {
    TIP_Connection c("GPRS", 13);
    MemoryStream s;
    s.limit = 10;
    EXPECT_FALSE(c.WriteTo(s));
    EXPECT_LE(s.bytes.size(), 10u);
    MemoryStream cut;
    ASSERT_TRUE(c.WriteTo(cut));
    cut.bytes.resize(12);
    TIP_Connection r("", 14);
    // A failed read leaves the object partly changed: the type goes from 14 to 13 while the APN
    // keeps its default. False therefore does not mean that nothing was read.
    EXPECT_FALSE(r.ReadFrom(cut, 7));
    EXPECT_EQ(r.ConnType, 13);         // read before the cut
    EXPECT_STREQ(r.Apn, kDefaultApn);  // after it: construction values
}

TEST_F(Connections, ListOwnsAndOrdersItsConnections) {
    TConnectionTemplate* a = add(1);
    TConnectionTemplate* b = add(13);
    TConnectionTemplate* c = add(5);
    EXPECT_EQ(connection_list.count, 3);
    EXPECT_EQ(connection_list_index_of(b), 1);
    // From here on a serves only as an address to search for and must not be followed.
    connection_list_remove_at(0);
    EXPECT_EQ(connection_list.count, 2);
    // Removal closes the gap, so every later connection moves down one slot and indexes taken
    // earlier are no longer valid.
    EXPECT_EQ(connection_list.slots[0], b);
    EXPECT_EQ(connection_list.slots[1], c);
    EXPECT_EQ(connection_list_index_of(a), -1);
    connection_list_remove_at(5);  // outside the list
    EXPECT_EQ(connection_list.count, 2);
    while (connection_list.count < kMaxConnections) add(2);
    TConnectionTemplate* extra = connection_create(2);
    // A full list refuses the connection and does not take it over, so the caller still has to
    // delete it.
    EXPECT_FALSE(connection_list_add(extra));
    delete extra;
    EXPECT_EQ(connection_list.count, kMaxConnections);
}

// The entry of the second connection is at index 1 in both tables, matching its place in the list.
// Order starts as the identity, so place k shows position k.
TEST_F(Connections, NewEntriesAreOffWithTheCollectionHostId) {
    add(1);
    TConnectionTemplate* c = add(13);
    for (HostEntry* table : {collect_hosts, auth_hosts}) {
        const HostEntry& e = table[1];
        EXPECT_EQ(e.Connection, c);
        EXPECT_EQ(e.Enabled, 0);
        EXPECT_EQ(e.Main, 0);
        for (int k = 0; k < kHostPositions; ++k) {
            EXPECT_EQ(e.Order[k], k);
            EXPECT_EQ(e.PosMain[k], 0);
            EXPECT_EQ(e.Positions[k].Enabled, 0);
        }
    }
    // Only the first position of the collection table gets the host id; its other positions and
    // the authorisation table start blank.
    EXPECT_STREQ(collect_hosts[1].Positions[0].HostId, "1234567890");
    EXPECT_STREQ(collect_hosts[1].Positions[1].HostId, "");
    EXPECT_STREQ(auth_hosts[1].Positions[0].HostId, "");
}

TEST_F(Connections, MovingAndRemovingEntries) {
    TConnectionTemplate* a = add(1);
    TConnectionTemplate* b = add(2);
    TConnectionTemplate* c = add(13);
    collect_hosts[2].Main = 1;
    std::strcpy(collect_hosts[2].Positions[3].HostId, "third");
    // The third entry to place 1: it comes first with its mark and positions.
    host_table_move(collect_hosts, 0, 2);
    // The arguments are the target place and then the source. Moving 2 to 0 turns a, b, c into c,
    // a, b: the entries in between shift by one and keep their order.
    EXPECT_EQ(collect_hosts[0].Connection, c);
    EXPECT_EQ(collect_hosts[1].Connection, a);
    EXPECT_EQ(collect_hosts[2].Connection, b);
    EXPECT_EQ(collect_hosts[0].Main, 1);
    EXPECT_STREQ(collect_hosts[0].Positions[3].HostId, "third");
    host_table_move(collect_hosts, 2, 0);
    EXPECT_EQ(collect_hosts[2].Connection, c);
    EXPECT_EQ(collect_hosts[0].Connection, a);
    host_table_move(collect_hosts, 12, 0);  // outside the table
    EXPECT_EQ(collect_hosts[0].Connection, a);
    EXPECT_EQ(host_table_find(collect_hosts, b), 1);
    // Free entries hold a null Connection, yet searching for null reports nothing found instead of
    // the first free place.
    EXPECT_EQ(host_table_find(collect_hosts, nullptr), -1);

    // Removing the main connection takes its mark with it; the free entry refers to nothing.
    connection_remove(c);
    EXPECT_EQ(connection_list.count, 2);
    EXPECT_EQ(host_table_find(collect_hosts, c), -1);
    EXPECT_EQ(collect_hosts[2].Connection, nullptr);
    // One removal clears the entry in both tables, although only the collection table was
    // reordered above.
    EXPECT_EQ(auth_hosts[2].Connection, nullptr);
    for (int i = 0; i < kMaxConnections; ++i) EXPECT_EQ(collect_hosts[i].Main, 0);
    connection_remove(a);
    // The entries behind the removed one move up, so b passes from index 1 to 0 in each table.
    EXPECT_EQ(collect_hosts[0].Connection, b);
    EXPECT_EQ(auth_hosts[0].Connection, b);
    connections_clear();
    EXPECT_EQ(connection_list.count, 0);
    EXPECT_EQ(collect_hosts[0].Connection, nullptr);
}

TEST_F(Connections, PositionOrder) {
    int16_t order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The order holds position numbers by place, and as in host_table_move the target comes before
    // the source.
    position_move(order, 0, 2);  // position 3 to place 1
    EXPECT_EQ(std::vector<int16_t>(order, order + 8),
              (std::vector<int16_t>{2, 0, 1, 3, 4, 5, 6, 7}));
    // This is the inverse look-up, from position to place: position 1 now stands at place 2. A
    // number that is not in the order gives -1.
    EXPECT_EQ(position_place_of(order, 2), 0);
    EXPECT_EQ(position_place_of(order, 1), 2);
    EXPECT_EQ(position_place_of(order, 9), -1);
    // Position 2, now first, goes to the last place and the seven behind it move up by one.
    position_move(order, 7, 0);
    EXPECT_EQ(std::vector<int16_t>(order, order + 8),
              (std::vector<int16_t>{0, 1, 3, 4, 5, 6, 7, 2}));
    // Place 8 is just past the eight entries, so the call must leave the order as it was.
    position_move(order, 8, 0);
    EXPECT_EQ(order[0], 0);
}

}  // namespace

namespace {

TEST(OperatorDefaults, ComeFromTheIniFileOrTheBuiltInValues) {
    testing_support::TempDir dir;
    const std::string ini = dir.file("Terminal.ini");
    // Section and key are matched without regard to case, and the blanks around the equals sign
    // and the quotes are not part of the value. The stream is a temporary, so the file is closed
    // at the end of the statement, before it is read.
    std::ofstream(ini) << "[application]\nPriorityClass=Idle\n[OPERATOR]\n"
                       << "apn = \"apn.operator.test\"\nAccount=" << std::string(40, 'w') << "\n";
    operator_defaults_read(ini.c_str());
    EXPECT_STREQ(operator_apn, "apn.operator.test");
    EXPECT_EQ(std::string(operator_account), std::string(30, 'w'));  // cut to the PPP field
    // New connections copy the words at construction, so the ini file has to be read before they
    // are created.
    std::unique_ptr<TConnectionTemplate> ip(connection_create(13));
    EXPECT_STREQ(dynamic_cast<TIP_Connection&>(*ip).Apn, "apn.operator.test");
    EXPECT_EQ(std::string(dynamic_cast<TIP_Connection&>(*ip).Login), std::string(30, 'w'));
    std::unique_ptr<TConnectionTemplate> ppp(connection_create(17));
    EXPECT_EQ(std::string(dynamic_cast<TPPP_Connection&>(*ppp).User), std::string(30, 'w'));

    // The file is UTF-8; the connections hold DOS-866, cut by characters.
    // A value that is not UTF-8 gives the built-in value.
    std::ofstream(ini) << "[Operator]\nApn=" << std::string(40, '\xD0')
                       << "\nAccount=" << std::string("\xD0\xBE\xD0\xBF").append(60, 'w')
                       << "\xD0\xB5\n";  // "оп", 60 w, "е": the first 30 kept
    operator_defaults_read(ini.c_str());
    // Each 0xD0 starts a two-byte character whose second byte never comes, so the APN falls back.
    // The fallback is per key: the account from the same file is still used.
    EXPECT_STREQ(operator_apn, kDefaultApn);
    // Two Cyrillic letters, one byte each after conversion, and 28 of the 60 w make up the 30
    // characters; the final letter is cut off.
    EXPECT_EQ(std::string(operator_account), std::string("\xAE\xAF").append(28, 'w'));

    // However long the value, its first characters: "п" is 2 bytes in
    // UTF-8, 0xAF in DOS-866.
    for (size_t letters : {31u, 511u, 512u, 513u, 5000u}) {
        // With 31 letters the APN just fits while the account loses one. The larger counts go
        // around 512 letters, or 1024 bytes of UTF-8, and far beyond, where a limit applied to the
        // raw bytes could split a letter or lose the value.
        SCOPED_TRACE(letters);
        std::string value;
        for (size_t i = 0; i < letters; ++i) value += "\xD0\xBF";
        std::ofstream(ini) << "[Operator]\nApn=" << value << "\nAccount=" << value << "\n";
        operator_defaults_read(ini.c_str());
        EXPECT_EQ(std::string(operator_apn), std::string(31, '\xAF'));
        EXPECT_EQ(std::string(operator_account), std::string(30, '\xAF'));
    }

    // A missing file resets both words instead of keeping the last ones read. This also has to
    // stay the final step, since it puts the globals back for tests that expect the built-in
    // values.
    operator_defaults_read(dir.file("missing.ini").c_str());
    EXPECT_STREQ(operator_apn, kDefaultApn);
    EXPECT_STREQ(operator_account, kDefaultAccount);
}

}  // namespace
