// A writer of settings files of every version 1 ... 7, made from the format's
// description and independent of the program's own writer: for tests and for
// the fuzzing corpus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Builds settings files byte by byte from plain structs. A test fills a TestSettings, or takes
// sample_settings(), and passes it to SettingsWriter::write(), which puts out the header, the
// connection records and then the pairs of collection and authorisation entries. The version
// decides which fields exist and how wide the interval is, and the class of a connection decides
// the layout of its record and of the positions that refer to it. The helpers all append to the
// shared bytes, so the order of the calls is the file format.
struct TestPosition {
    std::string host_id, phone, address;
    int32_t enabled = 0;
    uint16_t port = 0;
};

struct TestEntry {
    uint8_t enabled = 0, main = 0;
    int32_t slot = 0;
    // Starts as the identity, position k holding k.
    int16_t order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint8_t pos_main[8] = {};
    TestPosition positions[8];
};

// One connection record; texts are the class's own texts in record order:
// dial-up prefix, init 1, init 2, PIN; IP APN, PIN, login, password; PPP user,
// password, prefix, init 1, init 2.
struct TestConnection {
    uint16_t type = 1;      // the number before the record
    // Kept apart from type so that a test can make the two disagree; the layout follows type
    // alone.
    uint16_t own_type = 1;  // the number inside it
    std::string name;
    std::vector<std::string> texts;
    uint8_t port = 1, aux = 2, attempts = 2, sim_choice = 0;
    uint16_t command_timeout = 5, server_timeout = 60, call_timeout = 30, packet = 126;
    uint16_t baud = 9, data_bits = 3, interface = 2, parity = 0, stop_bits = 1;
    uint32_t from = 0, to = 86340;
    uint16_t sim_timeout = 10, sim_attempts = 6, reserve = 60;
};

struct TestSettings {
    uint16_t version = 7;
    uint16_t delay = 3;
    uint8_t on = 0;
    uint8_t start[3] = {0, 0, 0}, end[3] = {23, 59, 59};
    int32_t interval = 2;
    uint8_t calls = 3, series = 1, by_calls = 1, by_duration = 0, several = 0;
    int32_t suspend = 1;
    int32_t count = -1;  // the stored count; -1: the number of connections
    std::vector<TestConnection> connections;
    std::vector<TestEntry> collect, auth;  // one pair per connection
};

class SettingsWriter {
  public:
    std::string bytes;

    // Keeps the low 8 bits; the wider writers build on this and put the low byte first, so
    // u16(0x1234) gives 34 12.
    void u8(uint32_t v) { bytes += static_cast<char>(v & 0xFF); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    // The length counts bytes, not characters, and goes before the text without a terminator:
    // "Modem" becomes 05 00 and five bytes. Texts must stay below 65536 bytes for the length to
    // fit.
    void str(const std::string& s) {
        u16(static_cast<uint32_t>(s.size()));
        bytes += s;
    }

    // For example 4 is dial-up, 14 is IP and 19 is PPP; 12 and 16 lie between the ranges and
    // belong to no class.
    static int class_of(uint16_t type) {  // 0 dial-up, 1 IP, 2 PPP, -1 none
        if (type == 12 || type == 16) return -1;
        return type <= 11 ? 0 : type <= 15 ? 1 : 2;
    }

    void connection(const TestConnection& c, uint16_t v) {
        // A text left out is written as an empty string with length 0, so the fields after it keep
        // their places.
        auto text = [&](size_t i) { return i < c.texts.size() ? c.texts[i] : std::string(); };
        u16(c.type);
        u16(c.own_type);
        str(c.name);
        u8(c.port);
        const int k = class_of(c.type);
        if (k == 0) {
            str(text(0));
            str(text(1));
            str(text(2));
            u8(c.aux);
            u8(c.attempts);
            u16(c.command_timeout);
            u16(c.server_timeout);
            u16(c.call_timeout);
            u16(c.packet);
            for (uint16_t w : {c.baud, c.data_bits, c.interface, c.parity, c.stop_bits}) u16(w);
            // The PIN, the fourth text, comes only after the number fields, unlike the first
            // three.
            str(text(3));
        } else if (k == 1) {
            u8(c.aux);
            u8(c.attempts);
            for (uint16_t w : {c.baud, c.data_bits, c.interface, c.parity, c.stop_bits}) u16(w);
            u16(c.packet);
            for (size_t i = 0; i < 4; ++i) str(text(i));
            u16(c.call_timeout);
            u16(c.command_timeout);
            u16(c.server_timeout);
        } else {
            for (uint16_t w : {c.baud, c.data_bits, c.interface, c.parity, c.stop_bits}) u16(w);
            u16(c.packet);
            str(text(0));
            str(text(1));
            u16(c.call_timeout);
            u16(c.command_timeout);
            u16(c.server_timeout);
            str(text(2));
            str(text(3));
            str(text(4));
            u8(c.aux);
            u8(c.attempts);
            // PPP records end here in all versions: they carry neither the from and to times nor
            // the SIM fields.
            return;
        }
        u32(c.from);
        u32(c.to);
        // Each version only adds to the tail: version 1 stops after the times, 2 to 6 add three
        // words, and 7 adds one more byte.
        if (v >= 2) {
            u16(c.sim_timeout);
            u16(c.sim_attempts);
            u16(c.reserve);
        }
        if (v >= 7) u8(c.sim_choice);
    }

    // k is the class of the connection the entry points to. Dial-up gets the phone, IP the address
    // and port, PPP all three; with -1 nothing is written, not even the host id.
    void position(const TestPosition& p, int k) {
        if (k < 0) return;
        str(p.host_id);
        u32(static_cast<uint32_t>(p.enabled));
        if (k != 1) str(p.phone);
        if (k != 0) {
            str(p.address);
            u16(p.port);
        }
    }

    std::string write(const TestSettings& s) {
        // Starts afresh, so one writer can write several files in turn.
        bytes.clear();
        const uint16_t v = s.version;
        u16(v);
        u16(s.delay);
        u8(s.on);
        for (uint8_t b : s.start) u8(b);
        for (uint8_t b : s.end) u8(b);
        // Below version 5 the interval has a single byte, so 300 would be stored as 44.
        if (v >= 5)
            u32(static_cast<uint32_t>(s.interval));
        else
            u8(static_cast<uint32_t>(s.interval));
        u8(s.calls);
        if (v >= 3) {
            u8(s.series);
            u8(s.by_calls);
            u8(s.by_duration);
            u8(s.several);
        }
        if (v >= 6) u32(static_cast<uint32_t>(s.suspend));
        // A count of 0 or more is stored as given, while the loop below still writes all the
        // connections; this makes files whose count disagrees with their records.
        u32(static_cast<uint32_t>(s.count >= 0 ? s.count
                                               : static_cast<int32_t>(s.connections.size())));
        for (const TestConnection& c : s.connections) connection(c, v);
        // No count is stored for the pairs, and the loop stops at the shorter table.
        for (size_t h = 0; h < s.collect.size() && h < s.auth.size(); ++h) {
            const TestEntry& C = s.collect[h];
            const TestEntry& A = s.auth[h];
            // A slot outside the connection list gives -1, so the entry's positions have no
            // contents.
            auto class_at = [&](int32_t slot) {
                return slot >= 0 && static_cast<size_t>(slot) < s.connections.size()
                           ? class_of(s.connections[static_cast<size_t>(slot)].type)
                           : -1;
            };
            // Both entry heads come first; after them the eight positions alternate between the
            // two tables. From version 4 on, a pair whose slots point nowhere takes 2 * 6 + 8 * 6
            // = 60 bytes.
            for (const TestEntry* e : {&C, &A}) {
                u8(e->enabled);
                if (v >= 4) u8(e->main);
                u32(static_cast<uint32_t>(e->slot));
            }
            for (int k = 0; k < 8; ++k) {
                u16(static_cast<uint16_t>(C.order[k]));
                if (v >= 2) u8(C.pos_main[k]);
                u16(static_cast<uint16_t>(A.order[k]));
                if (v >= 2) u8(A.pos_main[k]);
                position(C.positions[k], class_at(C.slot));
                position(A.positions[k], class_at(A.slot));
            }
        }
        return bytes;
    }
};

// A settings file with a connection of every class and distinct values in
// every field, as version v.
inline TestSettings sample_settings(uint16_t v) {
    TestSettings s;
    s.version = v;
    s.delay = 45;
    s.on = 1;
    s.start[0] = 7;
    s.start[1] = 30;
    s.end[0] = 22;
    // 1000 needs the wide field of version 5 and later; 200 still fits the single byte of the
    // older ones.
    s.interval = v >= 5 ? 1000 : 200;
    s.calls = 9;
    s.series = 20;
    s.by_calls = 0;
    s.by_duration = 1;
    s.several = 1;
    s.suspend = 77;
    TestConnection d;
    // Types 4, 14 and 19 cover the three classes.
    d.type = d.own_type = 4;
    d.name = "Modem";
    d.texts = {"ATDT", "AT&F", "ATE0", "4321"};
    d.port = 2;
    d.attempts = 7;
    d.baud = 15;
    d.from = 3600;
    d.sim_timeout = 30;
    d.sim_attempts = 99;
    d.reserve = 15;
    d.sim_choice = 2;
    // The copies keep the unusual values set on d, such as baud 15 and reserve 15; only what is
    // assigned after them differs.
    TestConnection ip = d;
    ip.type = ip.own_type = 14;
    ip.name = "GPRS";
    ip.texts = {"apn.test", "1111", "login", "pass"};
    ip.packet = 1500;
    TestConnection ppp = d;
    ppp.type = ppp.own_type = 19;
    ppp.name = "PPP";
    ppp.texts = {"user", "pw", "ATD", "ATZ9", "ATS7"};
    s.connections = {d, ip, ppp};
    for (int h = 0; h < 3; ++h) {
        TestEntry c, a;
        // Collection entry 0 points to the PPP connection in slot 2 and authorisation entry 0 to
        // the modem in slot 0, so a reader that mixes up table index and slot shows.
        c.slot = 2 - h;  // the collection table in reverse order
        a.slot = h;
        c.enabled = h == 0;
        a.enabled = h == 1;
        c.main = h == 1;
        a.main = h == 2;
        // Swaps 0 and 3, giving 3, 1, 2, 0, 4 and so on, which still names each position once.
        c.order[0] = 3;
        c.order[3] = 0;
        c.pos_main[3] = 1;
        for (int k = 0; k < 8; ++k) {
            c.positions[k] = {"C" + std::to_string(h) + std::to_string(k),
                              "555" + std::to_string(k), "10.0.0." + std::to_string(k), k % 2,
                              static_cast<uint16_t>(100 + k)};
            a.positions[k] = {"A" + std::to_string(h) + std::to_string(k), "777", "host.test", 1,
                              static_cast<uint16_t>(200 + k)};
        }
        s.collect.push_back(c);
        s.auth.push_back(a);
    }
    return s;
}

}  // namespace testing_support
