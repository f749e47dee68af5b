// korvant-settings: the terminal's settings file "CSET" for technicians.
//
//   korvant-settings dump FILE        the file (any version 1 ... 7) as JSON on standard output
//   korvant-settings build JSON OUT   a version-7 file OUT from such JSON
//
// dump then build of a version-7 file gives back the same bytes. Texts are
// UTF-8 in the JSON and DOS-866 in the file.
//
// The JSON (keys in this order; build takes any order, fills a missing key
// with its default and refuses unknown keys):
//
// {
//   "version": 7,                      the file's version (build writes 7)
//   "collect_delay_s": 3, "auto_collect_on": 0,
//   "window_start": {"hour": 0, "minute": 0, "second": 0},
//   "window_end": {"hour": 23, "minute": 59, "second": 59},
//   "session_interval_min": 2, "calls_per_session": 3, "series_duration_min": 1,
//   "limit_by_calls": 1, "limit_by_duration": 0, "several_calls": 0,
//   "suspend_timeout_min": 1,
//   "connections": [                   in list order; at most 12
//     {"slot": 0, "class": "dialup" | "ip" | "ppp", "type": 1,
//      "AuxCount": 2, "Attempts": 2, "SimRegAttempts": 6, "SimRegTimeout": 10,
//      "Interface": 2, "BaudCode": 9, "Parity": 0, "StopBits": 1, "DataBits": 3,
//      "Port": 0, "PacketSize": 126, "CallTimeout": 30, "CommandTimeout": 5,
//      "ServerTimeout": 60, "ReserveHostTimeout": 60, "AllowedFrom": 0,
//      "AllowedTo": 86340, "ConnType": 1, "Name": "...", "SimChoice": 0,
//      dialup: "DialPrefix", "InitString1", "InitString2", "Pin"
//      ip:     "Apn", "Pin", "Login", "Password"
//      ppp:    "User", "Password", "DialPrefix", "InitString1", "InitString2"}
//   ],
//   "collect_hosts": [                 one entry per connection, in table order
//     {"Connection": 0,                the slot of the entry's connection
//      "Enabled": 0, "Main": 0,
//      "Order": [0, 1, 2, 3, 4, 5, 6, 7], "PosMain": [0, 0, 0, 0, 0, 0, 0, 0],
//      "Positions": [                  eight, by the class of the connection:
//        {"HostId": "", "Enabled": 0,
//         dialup and ppp: "Phone", ip and ppp: "Address", "IpPort"}]}
//   ],
//   "auth_hosts": [ ... as collect_hosts ... ],
//   "damage": [                        dump only, and only for a damaged file
//     {"offset": 123, "part": "connection 2", "what": "the file ends here"}]
// }
//
// "type" is the type number before a connection's record, "ConnType" the one
// inside it; the program writes the same number twice.
//
// Exit codes: 0 done; 1 the file is damaged (dump: the JSON shows what the
// program would load, "damage" says where it stops making sense) or not a
// settings file, or the JSON is refused; 2 wrong use or a file that cannot be
// read or written.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.h"
#include "collect_values.h"
#include "connections.h"
#include "file_replace.h"
#include "host_tables.h"
#include "settings_format.h"

using Json = nlohmann::ordered_json;
using namespace app;
using namespace ConnEditors;

// The tool edits nothing and saves nothing itself.
int32_t TDialup_Connection::Edit(int32_t) {
    return 0;
}
int32_t TIP_Connection::Edit(int32_t) {
    return 0;
}
int32_t TPPP_Connection::Edit(int32_t) {
    return 0;
}

namespace {

struct Refused {
    std::string what;
};

[[noreturn]] void refuse(const std::string& what) {
    throw Refused{what};
}

// ---- texts ----

std::string convert(const std::string& text, const char* from, const char* to, bool& ok) {
    iconv_t cd = iconv_open(to, from);
    ok = cd != reinterpret_cast<iconv_t>(-1);
    if (!ok) return {};
    std::string in = text;
    std::string out(in.size() * 4 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
         iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

std::string utf8_of(const char* dos866) {
    bool ok = false;
    std::string out = convert(dos866, "CP866", "UTF-8", ok);
    return ok ? out : std::string(dos866);
}

// The first line of the type's default name message, in DOS-866 as the
// file holds names; empty for a type without one.
std::string default_name(int32_t type) {
    const uint16_t message = connection_name_message(type);
    if (message == 0 || message >= msg_count || !msg_texts[message]) return {};
    bool ok = false;
    std::string name = convert(msg_texts[message], "CP1251", "CP866", ok);
    return ok ? name : std::string();
}

// ---- dump ----

// Bytes of a file as a stream, remembering where the first read failed.
class ByteStream : public TStream {
  public:
    std::vector<uint8_t> bytes;
    size_t position = 0;
    long failed_at = -1;

    uint8_t Write(const void* buffer, uint32_t count) override {
        auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return 1;
    }
    uint8_t Read(void* buffer, uint32_t count) override {
        size_t n = std::min<size_t>(count, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        if (n != count && failed_at < 0) failed_at = static_cast<long>(position);
        return n == count;
    }
};

class DamageReport : public SettingsReadReport {
  public:
    explicit DamageReport(const ByteStream& s) : stream_(s) {}
    void part(const char* name, int index) override {
        note_cut();
        part_ = name;
        if (std::strcmp(name, "connection") == 0 || std::strcmp(name, "host entries") == 0)
            part_ += " " + std::to_string(index);
    }
    // What the reader sets right after the end of the file follows from the
    // cut alone and is not listed.
    void damage(const char* what) override {
        note_cut();
        if (!cut_noted_) add(static_cast<long>(stream_.position), what);
    }
    // A read that failed since the last part began: the file ends there.
    void note_cut() {
        if (stream_.failed_at >= 0 && !cut_noted_) {
            cut_noted_ = true;
            add(stream_.failed_at, "the file ends here");
        }
    }
    void add(long offset, const std::string& what) {
        for (const Json& d : list)
            if (d["part"] == part_ && d["what"] == what) return;
        list.push_back({{"offset", offset}, {"part", part_}, {"what", what}});
    }
    Json list = Json::array();

  private:
    const ByteStream& stream_;
    std::string part_ = "header";
    bool cut_noted_ = false;
};

TConnectionTemplate* tool_factory(int32_t type) {
    return connection_make(type, "");
}

const char* class_name(ConnClass c) {
    switch (c) {
        case ConnClass::Dialup:
            return "dialup";
        case ConnClass::IP:
            return "ip";
        case ConnClass::PPP:
            return "ppp";
        default:
            return "none";
    }
}

Json time_json(const WindowTime& t) {
    return {{"hour", t.hour}, {"minute", t.minute}, {"second", t.second}};
}

Json connection_json(int slot, int32_t type, TConnectionTemplate* c) {
    Json j;
    j["slot"] = slot;
    j["class"] = class_name(connection_class_of(c));
    j["type"] = type;
    j["AuxCount"] = c->AuxCount;
    j["Attempts"] = c->Attempts;
    j["SimRegAttempts"] = c->SimRegAttempts;
    j["SimRegTimeout"] = c->SimRegTimeout;
    j["Interface"] = c->Interface;
    j["BaudCode"] = c->BaudCode;
    j["Parity"] = c->Parity;
    j["StopBits"] = c->StopBits;
    j["DataBits"] = c->DataBits;
    j["Port"] = c->Port;
    j["PacketSize"] = c->PacketSize;
    j["CallTimeout"] = c->CallTimeout;
    j["CommandTimeout"] = c->CommandTimeout;
    j["ServerTimeout"] = c->ServerTimeout;
    j["ReserveHostTimeout"] = c->ReserveHostTimeout;
    j["AllowedFrom"] = c->AllowedFrom;
    j["AllowedTo"] = c->AllowedTo;
    j["ConnType"] = c->ConnType;
    j["Name"] = utf8_of(c->Name);
    j["SimChoice"] = c->SimChoice;
    if (auto* d = dynamic_cast<TDialup_Connection*>(c)) {
        j["DialPrefix"] = utf8_of(d->DialPrefix);
        j["InitString1"] = utf8_of(d->InitString1);
        j["InitString2"] = utf8_of(d->InitString2);
        j["Pin"] = utf8_of(d->Pin);
    } else if (auto* ip = dynamic_cast<TIP_Connection*>(c)) {
        j["Apn"] = utf8_of(ip->Apn);
        j["Pin"] = utf8_of(ip->Pin);
        j["Login"] = utf8_of(ip->Login);
        j["Password"] = utf8_of(ip->Password);
    } else if (auto* p = dynamic_cast<TPPP_Connection*>(c)) {
        j["User"] = utf8_of(p->User);
        j["Password"] = utf8_of(p->Password);
        j["DialPrefix"] = utf8_of(p->DialPrefix);
        j["InitString1"] = utf8_of(p->InitString1);
        j["InitString2"] = utf8_of(p->InitString2);
    }
    return j;
}

Json table_json(const HostEntry* table) {
    Json list = Json::array();
    for (int h = 0; h < connection_list.count; ++h) {
        const HostEntry& e = table[h];
        const ConnClass c = connection_class_of(e.Connection);
        Json j;
        j["Connection"] = connection_list_index_of(e.Connection);
        j["Enabled"] = e.Enabled;
        j["Main"] = e.Main;
        j["Order"] = Json::array();
        j["PosMain"] = Json::array();
        j["Positions"] = Json::array();
        for (int k = 0; k < kHostPositions; ++k) {
            j["Order"].push_back(e.Order[k]);
            j["PosMain"].push_back(e.PosMain[k]);
            const HostPosition& p = e.Positions[k];
            Json pj;
            pj["HostId"] = utf8_of(p.HostId);
            pj["Enabled"] = p.Enabled;
            if (c != ConnClass::IP) pj["Phone"] = utf8_of(p.Phone);
            if (c != ConnClass::Dialup) {
                pj["Address"] = utf8_of(p.Address);
                pj["IpPort"] = p.IpPort;
            }
            j["Positions"].push_back(pj);
        }
        list.push_back(j);
    }
    return list;
}

// A whole file's bytes; false with errno set when it cannot be read (a
// folder gives EISDIR rather than an error from deep inside the stream).
bool read_file(const char* path, std::vector<uint8_t>& bytes) {
    struct stat st {};
    if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The type number before each connection record, as the file holds it.
std::vector<int32_t> record_types(const ByteStream& s, uint16_t version);

int dump(const char* path) {
    ByteStream s;
    if (!read_file(path, s.bytes)) {
        std::fprintf(stderr, "korvant-settings: cannot read %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    DamageReport report(s);
    uint16_t version = 0;
    if (!settings_read_header(s, version, &report)) {
        report.note_cut();
        std::fprintf(stderr, "korvant-settings: %s is not a settings file: ", path);
        if (s.failed_at >= 0)
            std::fprintf(stderr, "it ends at byte %ld, inside the header\n", s.failed_at);
        else
            std::fprintf(stderr, "version %u (the program reads 1 ... 7)\n", version);
        return 1;
    }
    const size_t body_start = s.position;
    settings_read_body(s, version, tool_factory, &report);
    report.note_cut();
    if (s.failed_at < 0 && s.position < s.bytes.size())
        report.add(static_cast<long>(s.position),
                   std::to_string(s.bytes.size() - s.position) + " bytes after the settings");

    // The record types as they stand before each record.
    std::vector<int32_t> types;
    {
        ByteStream again;
        again.bytes = s.bytes;
        again.position = body_start;
        types = record_types(again, version);
    }

    Json j;
    j["version"] = version;
    j["collect_delay_s"] = collect_delay_s;
    j["auto_collect_on"] = auto_collect_on;
    j["window_start"] = time_json(window_start);
    j["window_end"] = time_json(window_end);
    j["session_interval_min"] = session_interval_min;
    j["calls_per_session"] = calls_per_session;
    j["series_duration_min"] = series_duration_min;
    j["limit_by_calls"] = limit_by_calls;
    j["limit_by_duration"] = limit_by_duration;
    j["several_calls"] = several_calls;
    j["suspend_timeout_min"] = suspend_timeout_min;
    j["connections"] = Json::array();
    for (int i = 0; i < connection_list.count; ++i) {
        TConnectionTemplate* c = connection_list.slots[i];
        int32_t type = i < static_cast<int>(types.size()) ? types[i] : c->ConnType;
        j["connections"].push_back(connection_json(i, type, c));
    }
    j["collect_hosts"] = table_json(collect_hosts);
    j["auth_hosts"] = table_json(auth_hosts);
    if (!report.list.empty()) j["damage"] = report.list;
    std::cout << j.dump(2) << "\n";
    for (const Json& d : report.list)
        std::fprintf(stderr, "korvant-settings: %s: damaged at byte %ld (%s): %s\n", path,
                     d["offset"].get<long>(), d["part"].get<std::string>().c_str(),
                     d["what"].get<std::string>().c_str());
    connections_clear();
    return report.list.empty() ? 0 : 1;
}

// Reads the connection records once more, keeping the leading type numbers.
std::vector<int32_t> record_types(const ByteStream& source, uint16_t version) {
    ByteStream s = source;
    std::vector<int32_t> types;
    int32_t n = 0;
    if (!s.ReadValue(n)) return types;
    n = std::clamp(n, 0, kMaxConnections);
    for (int32_t i = 0; i < n; ++i) {
        int32_t type = 0;
        if (!s.ReadWord(type)) break;
        TConnectionTemplate* c = tool_factory(type);
        if (!c) break;
        types.push_back(type);
        c->ReadFrom(s, version);
        delete c;
    }
    return types;
}

// ---- build ----

// A value of the object at key, checked against its range; the default when absent.
template <typename T>
void take(const Json& j, const char* key, T& field, long long lo, long long hi,
          const std::string& where) {
    if (!j.contains(key)) return;
    const Json& v = j[key];
    if (!v.is_number_integer()) refuse(where + ": \"" + key + "\" must be a whole number");
    long long x = v.is_number_unsigned() ? static_cast<long long>(v.get<unsigned long long>())
                                         : v.get<long long>();
    if (x < lo || x > hi)
        refuse(where + ": \"" + key + "\" is " + std::to_string(x) + ", allowed " +
               std::to_string(lo) + " ... " + std::to_string(hi));
    field = static_cast<T>(x);
}

template <size_t N>
void take_text(const Json& j, const char* key, char (&field)[N], const std::string& where,
               bool digits_only = false) {
    if (!j.contains(key)) return;
    if (!j[key].is_string()) refuse(where + ": \"" + key + "\" must be a text");
    const std::string utf8 = j[key].get<std::string>();
    bool ok = false;
    std::string dos = convert(utf8, "UTF-8", "CP866", ok);
    if (!ok) refuse(where + ": \"" + key + "\" holds a character the terminal cannot show");
    if (dos.find('\0') != std::string::npos)
        refuse(where + ": \"" + key + "\" holds a zero character");
    if (dos.size() > N - 1)
        refuse(where + ": \"" + key + "\" has " + std::to_string(dos.size()) +
               " characters, at most " + std::to_string(N - 1) + " fit");
    if (digits_only && dos.find_first_not_of("0123456789") != std::string::npos)
        refuse(where + ": \"" + key + "\" may hold digits only");
    std::memcpy(field, dos.c_str(), dos.size() + 1);
}

void only_keys(const Json& j, std::initializer_list<const char*> keys, const std::string& where) {
    if (!j.is_object()) refuse(where + " must be an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* k : keys) known |= it.key() == k;
        if (!known) refuse(where + ": unknown field \"" + it.key() + "\"");
    }
}

void take_time(const Json& j, const char* key, WindowTime& t) {
    if (!j.contains(key)) return;
    const std::string where = std::string("\"") + key + "\"";
    only_keys(j[key], {"hour", "minute", "second"}, where);
    take(j[key], "hour", t.hour, 0, 23, where);
    take(j[key], "minute", t.minute, 0, 59, where);
    take(j[key], "second", t.second, 0, 59, where);
}

TConnectionTemplate* build_connection(const Json& j, int index, int32_t& type) {
    const std::string where = "connection " + std::to_string(index);
    if (!j.is_object()) refuse(where + " must be an object");
    if (!j.contains("type")) refuse(where + ": \"type\" is missing");
    take(j, "type", type, 0, 0xFFFF, where);
    const ConnClass cls = connection_class(type);
    if (cls == ConnClass::None)
        refuse(where + ": type " + std::to_string(type) + " has no connection class");
    if (j.contains("class") && j["class"] != class_name(cls))
        refuse(where + ": type " + std::to_string(type) + " is of class \"" + class_name(cls) +
               "\", not " + j["class"].dump());
    if (j.contains("slot") && j["slot"] != index)
        refuse(where + ": \"slot\" must be " + std::to_string(index) + " (the list order)");
    static const char* const common[] = {"slot",           "class",         "type",
                                         "AuxCount",       "Attempts",      "SimRegAttempts",
                                         "SimRegTimeout",  "Interface",     "BaudCode",
                                         "Parity",         "StopBits",      "DataBits",
                                         "Port",           "PacketSize",    "CallTimeout",
                                         "CommandTimeout", "ServerTimeout", "ReserveHostTimeout",
                                         "AllowedFrom",    "AllowedTo",     "ConnType",
                                         "Name",           "SimChoice"};
    std::vector<std::string> keys(std::begin(common), std::end(common));
    if (cls == ConnClass::Dialup)
        keys.insert(keys.end(), {"DialPrefix", "InitString1", "InitString2", "Pin"});
    if (cls == ConnClass::IP) keys.insert(keys.end(), {"Apn", "Pin", "Login", "Password"});
    if (cls == ConnClass::PPP)
        keys.insert(keys.end(), {"User", "Password", "DialPrefix", "InitString1", "InitString2"});
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
            refuse(where + ": unknown field \"" + it.key() + "\" for class " + class_name(cls));

    TConnectionTemplate* c = connection_make(type, default_name(type).c_str());
    try {
        take(j, "AuxCount", c->AuxCount, 0, 255, where);
        take(j, "Attempts", c->Attempts, 1, 10, where);
        take(j, "SimRegAttempts", c->SimRegAttempts, 1, 9999, where);
        take(j, "SimRegTimeout", c->SimRegTimeout, 1, 1440, where);
        take(j, "Interface", c->Interface, INT32_MIN, INT32_MAX, where);
        take(j, "BaudCode", c->BaudCode, 1, 15, where);
        take(j, "Parity", c->Parity, 0, 2, where);
        take(j, "StopBits", c->StopBits, 1, 3, where);
        if (c->StopBits == 2) refuse(where + ": \"StopBits\" is 1 (one) or 3 (two stop bits)");
        take(j, "DataBits", c->DataBits, 0, 3, where);
        take(j, "Port", c->Port, 0, 3, where);
        take(j, "PacketSize", c->PacketSize, 126, 2048, where);
        take(j, "CallTimeout", c->CallTimeout, 1, 65000, where);
        take(j, "CommandTimeout", c->CommandTimeout, 1, 65000, where);
        take(j, "ServerTimeout", c->ServerTimeout, 1, 65000, where);
        take(j, "ReserveHostTimeout", c->ReserveHostTimeout, 1, 1440, where);
        take(j, "AllowedFrom", c->AllowedFrom, 0, 86399, where);
        take(j, "AllowedTo", c->AllowedTo, 0, 86399, where);
        take(j, "ConnType", c->ConnType, 0, 0xFFFF, where);
        if (connection_class(c->ConnType) != cls)
            refuse(where + ": \"ConnType\" " + std::to_string(c->ConnType) +
                   " is not of the class of type " + std::to_string(type));
        take_text(j, "Name", c->Name, where);
        take(j, "SimChoice", c->SimChoice, 0, 2, where);
        if (auto* d = dynamic_cast<TDialup_Connection*>(c)) {
            take_text(j, "DialPrefix", d->DialPrefix, where);
            take_text(j, "InitString1", d->InitString1, where);
            take_text(j, "InitString2", d->InitString2, where);
            take_text(j, "Pin", d->Pin, where, true);
        } else if (auto* ip = dynamic_cast<TIP_Connection*>(c)) {
            take_text(j, "Apn", ip->Apn, where);
            take_text(j, "Pin", ip->Pin, where, true);
            take_text(j, "Login", ip->Login, where);
            take_text(j, "Password", ip->Password, where);
        } else if (auto* p = dynamic_cast<TPPP_Connection*>(c)) {
            take_text(j, "User", p->User, where);
            take_text(j, "Password", p->Password, where);
            take_text(j, "DialPrefix", p->DialPrefix, where);
            take_text(j, "InitString1", p->InitString1, where);
            take_text(j, "InitString2", p->InitString2, where);
        }
    } catch (...) {
        delete c;
        throw;
    }
    return c;
}

void build_table(const Json& root, const char* key, HostEntry* table) {
    const int n = connection_list.count;
    std::memset(table, 0, sizeof(HostEntry) * kMaxConnections);
    bool taken[kMaxConnections] = {};
    const Json empty = Json::array();
    const Json& list = root.contains(key) ? root[key] : empty;
    if (!list.is_array()) refuse(std::string("\"") + key + "\" must be a list");
    if (root.contains(key) && static_cast<int>(list.size()) != n)
        refuse(std::string("\"") + key + "\" has " + std::to_string(list.size()) +
               " entries; it needs one per connection (" + std::to_string(n) + ")");
    int main_count = 0;
    for (int h = 0; h < n; ++h) {
        HostEntry& e = table[h];
        const std::string where = std::string(key) + " entry " + std::to_string(h);
        Json j = h < static_cast<int>(list.size()) ? list[h] : Json::object();
        only_keys(j, {"Connection", "Enabled", "Main", "Order", "PosMain", "Positions"}, where);
        int32_t slot = h;
        take(j, "Connection", slot, 0, n - 1, where);
        if (taken[slot])
            refuse(where + ": connection " + std::to_string(slot) + " has an entry already");
        taken[slot] = true;
        e.Connection = connection_list.slots[slot];
        take(j, "Enabled", e.Enabled, 0, 1, where);
        take(j, "Main", e.Main, 0, 1, where);
        main_count += e.Main;
        bool seen[kHostPositions] = {};
        for (int k = 0; k < kHostPositions; ++k) e.Order[k] = static_cast<int16_t>(k);
        if (j.contains("Order")) {
            if (!j["Order"].is_array() || j["Order"].size() != kHostPositions)
                refuse(where + ": \"Order\" must list the eight positions 0 ... 7");
            for (int k = 0; k < kHostPositions; ++k) {
                Json item = {{"v", j["Order"][k]}};
                take(item, "v", e.Order[k], 0, 7, where + " Order");
                if (seen[e.Order[k]]) refuse(where + ": \"Order\" names a position twice");
                seen[e.Order[k]] = true;
            }
        }
        if (j.contains("PosMain")) {
            if (!j["PosMain"].is_array() || j["PosMain"].size() != kHostPositions)
                refuse(where + ": \"PosMain\" must have eight marks");
            int marks = 0;
            for (int k = 0; k < kHostPositions; ++k) {
                Json item = {{"v", j["PosMain"][k]}};
                take(item, "v", e.PosMain[k], 0, 1, where + " PosMain");
                marks += e.PosMain[k];
            }
            if (marks > 1) refuse(where + ": \"PosMain\" marks more than one main host");
        }
        const ConnClass c = connection_class_of(e.Connection);
        if (j.contains("Positions")) {
            const Json& ps = j["Positions"];
            if (!ps.is_array() || ps.size() != kHostPositions)
                refuse(where + ": \"Positions\" must have eight positions");
            for (int k = 0; k < kHostPositions; ++k) {
                const std::string pw = where + " position " + std::to_string(k);
                if (c == ConnClass::Dialup)
                    only_keys(ps[k], {"HostId", "Enabled", "Phone"}, pw);
                else if (c == ConnClass::IP)
                    only_keys(ps[k], {"HostId", "Enabled", "Address", "IpPort"}, pw);
                else
                    only_keys(ps[k], {"HostId", "Enabled", "Phone", "Address", "IpPort"}, pw);
                HostPosition& p = e.Positions[k];
                take_text(ps[k], "HostId", p.HostId, pw);
                take(ps[k], "Enabled", p.Enabled, INT32_MIN, INT32_MAX, pw);
                take_text(ps[k], "Phone", p.Phone, pw);
                take_text(ps[k], "Address", p.Address, pw);
                take(ps[k], "IpPort", p.IpPort, 0, 65535, pw);
            }
        }
    }
    if (main_count > 1)
        refuse(std::string("\"") + key + "\": more than one entry is the main connection");
}

void build_settings(const Json& j) {
    only_keys(j,
              {"version", "collect_delay_s", "auto_collect_on", "window_start", "window_end",
               "session_interval_min", "calls_per_session", "series_duration_min", "limit_by_calls",
               "limit_by_duration", "several_calls", "suspend_timeout_min", "connections",
               "collect_hosts", "auth_hosts", "damage"},
              "the settings");
    uint16_t version = 7;
    take(j, "version", version, 1, 7, "the settings");
    collect_values_defaults();
    const std::string where = "the settings";
    take(j, "collect_delay_s", collect_delay_s, 1, 60, where);
    take(j, "auto_collect_on", auto_collect_on, 0, 1, where);
    take_time(j, "window_start", window_start);
    take_time(j, "window_end", window_end);
    take(j, "session_interval_min", session_interval_min, 2, 1440, where);
    take(j, "calls_per_session", calls_per_session, 1, 99, where);
    take(j, "series_duration_min", series_duration_min, 1, 255, where);
    take(j, "limit_by_calls", limit_by_calls, 0, 1, where);
    take(j, "limit_by_duration", limit_by_duration, 0, 1, where);
    take(j, "several_calls", several_calls, 0, 1, where);
    take(j, "suspend_timeout_min", suspend_timeout_min, 1, 1440, where);
    if (suspend_timeout_min > session_interval_min)
        refuse("\"suspend_timeout_min\" " + std::to_string(suspend_timeout_min) +
               " is above \"session_interval_min\" " + std::to_string(session_interval_min));
    // The terminal keeps the two limits opposite, and a series limited by its
    // duration shorter than the interval, with the suspension inside the rest.
    if (limit_by_calls == limit_by_duration)
        refuse("\"limit_by_calls\" and \"limit_by_duration\" must differ: one limit is on");
    if (!limit_by_calls && session_interval_min <= series_duration_min)
        refuse("\"session_interval_min\" " + std::to_string(session_interval_min) +
               " must be above \"series_duration_min\" " + std::to_string(series_duration_min) +
               " when the series duration limits a session");
    if (!limit_by_calls && suspend_timeout_min > session_interval_min - series_duration_min)
        refuse("\"suspend_timeout_min\" " + std::to_string(suspend_timeout_min) +
               " is above \"session_interval_min\" less \"series_duration_min\", " +
               std::to_string(session_interval_min - series_duration_min));
    connections_clear();
    if (j.contains("connections")) {
        const Json& list = j["connections"];
        if (!list.is_array()) refuse("\"connections\" must be a list");
        if (list.size() > static_cast<size_t>(kMaxConnections))
            refuse("\"connections\" has " + std::to_string(list.size()) +
                   " connections, at most 12 fit");
        for (size_t i = 0; i < list.size(); ++i) {
            int32_t type = 0;
            connection_list_add(build_connection(list[i], static_cast<int>(i), type));
        }
    }
    build_table(j, "collect_hosts", collect_hosts);
    build_table(j, "auth_hosts", auth_hosts);
}

// A stream that collects the written bytes. The type number before each
// record comes from the connection's ConnType, as the program writes it.
int build(const char* json_path, const char* out_path) {
    std::vector<uint8_t> text;
    if (!read_file(json_path, text)) {
        std::fprintf(stderr, "korvant-settings: cannot read %s: %s\n", json_path,
                     std::strerror(errno));
        return 2;
    }
    Json j;
    try {
        j = Json::parse(text);
    } catch (const Json::exception& e) {
        std::fprintf(stderr, "korvant-settings: %s is not JSON: %s\n", json_path, e.what());
        return 1;
    }
    try {
        build_settings(j);
        // A record's leading type must match what the program writes.
        if (j.contains("connections"))
            for (size_t i = 0; i < j["connections"].size(); ++i) {
                const Json& cj = j["connections"][i];
                if (cj.contains("ConnType") && cj["ConnType"] != cj["type"])
                    refuse("connection " + std::to_string(i) +
                           ": \"type\" and \"ConnType\" differ; the program writes one number");
            }
    } catch (const Refused& r) {
        std::fprintf(stderr, "korvant-settings: %s: %s\n", json_path, r.what.c_str());
        connections_clear();
        return 1;
    }
    ByteStream s;
    settings_write(s);
    connections_clear();
    // OUT is replaced as the program replaces its own files: a link followed to
    // its target, the old mode and owner kept (0600 for a new file, since it
    // holds PINs and passwords), anything but a regular file refused.
    file_replace::Replacement out;
    if (!file_replace::begin(out, out_path) ||
        !file_replace::write(out, s.bytes.data(), s.bytes.size()) || !file_replace::commit(out)) {
        file_replace::abandon(out);
        std::fprintf(stderr, "korvant-settings: cannot write %s: %s\n", out_path,
                     file_replace::reason(out.error));
        return 2;
    }
    return 0;
}

constexpr const char* kUsage =
    "usage: korvant-settings dump FILE\n"
    "       korvant-settings build JSON-FILE OUT\n";

constexpr const char* kHelp =
    "Looks into a Korvant terminal's settings file (CSET) and prepares the same\n"
    "configuration for many terminals.\n"
    "\n"
    "Commands:\n"
    "  dump FILE             the settings file (any version 1 ... 7) as JSON on\n"
    "                        standard output; a damaged file is dumped as the\n"
    "                        program would load it, with a \"damage\" list\n"
    "  build JSON-FILE OUT   a version-7 settings file from JSON, every value\n"
    "                        checked against what the terminal accepts\n"
    "  --help                print this help\n"
    "\n"
    "Texts are UTF-8 in the JSON and DOS-866 in the file. The JSON's keys are\n"
    "listed in the README's section on the settings tool.\n"
    "\n"
    "Exit codes:\n"
    "  0    done\n"
    "  1    the file is damaged or no settings file (dump), the JSON refused (build)\n"
    "  2    wrong arguments, or a file cannot be read or written\n";

int usage() {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s\n%s", kUsage, kHelp);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return dump(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "build") == 0) return build(argv[2], argv[3]);
    return usage();
}
