// The settings file "CSET", version 7 as written (the reader takes 1 ... 7).
// Little-endian, no alignment; a string is a 16-bit byte count and the bytes,
// without a terminating zero.
//
//   offset  size  content                               read from version
//   0       2     version, 7 when written               (only 1 ... 7 accepted)
//   2       2     collect_delay_s                       1
//   4       1     auto_collect_on                       1
//   5       3     window_start: hour, minute, second    1
//   8       3     window_end: hour, minute, second      1
//   11      4     session_interval_min (1 byte in 1 ... 4)
//   15      1     calls_per_session                     1
//   16      1     series_duration_min                   3
//   17      1     limit_by_calls                        3
//   18      1     limit_by_duration                     3
//   19      1     several_calls                         3
//   20      4     suspend_timeout_min                   6
//   24      4     n, the number of connections
//   28      ...   n connections, in list order: the type number (2 bytes),
//                 then the class's record (connection_fields.h: its fields in
//                 order, each from the version its row names)
//           ...   n host-entry pairs h = 0 ... n - 1, collect_hosts[h] (C)
//                 and auth_hosts[h] (A):
//                   C Enabled 1, C Main 1 (from 4), C's slot 4 (signed),
//                   A Enabled 1, A Main 1 (from 4), A's slot 4 (signed),
//                   then for k = 0 ... 7: C Order[k] 2, C PosMain[k] 1 (from 2),
//                   A Order[k] 2, A PosMain[k] 1 (from 2), C position k,
//                   A position k
//   position, by the class of the entry's connection:
//     dial-up  HostId string, Enabled 4, Phone string
//     IP       HostId string, Enabled 4, Address string, IpPort 2
//     PPP      HostId string, Enabled 4, Phone string, Address string, IpPort 2
#include "settings_format.h"

#include <cstring>

#include "collect_values.h"
#include "connections.h"
#include "host_tables.h"

namespace app {

using ConnEditors::TStream;

namespace {

bool read_time(TStream& s, WindowTime& t) {
    return s.ReadValue(t.hour) && s.ReadValue(t.minute) && s.ReadValue(t.second);
}

bool write_time(TStream& s, const WindowTime& t) {
    return s.WriteValue(t.hour) && s.WriteValue(t.minute) && s.WriteValue(t.second);
}

// The connection's class decides which fields are present: IP has no phone, Dialup has no address
// or port, None stores nothing. The tests must mirror write_position, or the reads after this one
// start at the wrong place.
void read_position(TStream& s, HostPosition& p, ConnClass c) {
    if (c == ConnClass::None) return;
    s.ReadString(p.HostId);
    s.ReadValue(p.Enabled);
    if (c != ConnClass::IP) s.ReadString(p.Phone);
    if (c != ConnClass::Dialup) {
        s.ReadString(p.Address);
        s.ReadValue(p.IpPort);
    }
}

bool write_position(TStream& s, const HostPosition& p, ConnClass c) {
    if (c == ConnClass::None) return true;
    bool ok = s.WriteString(p.HostId) && s.WriteValue(p.Enabled);
    if (c != ConnClass::IP) ok = ok && s.WriteString(p.Phone);
    if (c != ConnClass::Dialup) ok = ok && s.WriteString(p.Address) && s.WriteValue(p.IpPort);
    return ok;
}

// The connection an entry refers to after a load: the one in the stored slot
// when that is in the list and not yet referenced by an earlier entry of the
// table, otherwise the first connection of the list the table does not
// reference yet.
TConnectionTemplate* pick_connection(int32_t slot, bool taken[kMaxConnections],
                                     SettingsReadReport* report) {
    // With three connections and stored slots 1, 1, 7, successive calls give 1, then 0 as the
    // first one free, then 2. Null is returned when the table already refers to the whole list; a
    // caller that asks once per connection does not get there.
    const int32_t n = connection_list.count;
    if (slot < 0 || slot >= n || taken[slot]) {
        if (report) report->damage("connection slot outside the list or already taken");
        slot = 0;
        while (slot < n && taken[slot]) ++slot;
        if (slot >= n) return nullptr;
    }
    taken[slot] = true;
    return connection_list.slots[slot];
}

// Indices out of range or repeated give their places to the missing indices,
// in ascending order. True when the Order was whole.
bool repair_order(int16_t order[kHostPositions]) {
    bool seen[kHostPositions] = {};
    bool keep[kHostPositions] = {};
    // The first occurrence of a valid index keeps its place. {0, 0, 2, 9, 4, 5, 6, 7} keeps
    // positions 0, 2 and 4 to 7; the second 0 and the 9 then become 1 and 3.
    for (int k = 0; k < kHostPositions; ++k) {
        int16_t v = order[k];
        if (v >= 0 && v < kHostPositions && !seen[v]) seen[v] = keep[k] = true;
    }
    bool whole = true;
    // There are as many places to fill as indices missing, so the search for the next unseen index
    // ends before it runs past the array.
    int16_t next = 0;
    for (int k = 0; k < kHostPositions; ++k) {
        if (keep[k]) continue;
        while (seen[next]) ++next;
        seen[next] = true;
        order[k] = next;
        whole = false;
    }
    return whole;
}

// ReadValue stands before "&& ok", so the later fields are still read after a failed one. Main is
// left as it was for versions below 4.
bool read_entry_head(TStream& s, HostEntry& e, int32_t& slot, uint16_t version) {
    bool ok = s.ReadValue(e.Enabled);
    if (version >= 4) ok = s.ReadValue(e.Main) && ok;
    return s.ReadValue(slot) && ok;
}

}  // namespace

bool settings_read_header(TStream& s, uint16_t& version, SettingsReadReport* report) {
    if (report) report->part("header", 0);
    version = 0;
    uint16_t delay = 0;
    if (!s.ReadValue(version)) return false;
    if (version < 1 || version > 7) {
        if (report) report->damage("unknown version");
        return false;
    }
    if (!s.ReadValue(delay) || !s.ReadValue(auto_collect_on) || !read_time(s, window_start) ||
        !read_time(s, window_end))
        return false;
    bool ok;
    if (version >= 5) {
        // The interval is a 32-bit value from version 5 on and a single byte before; reading the
        // wrong width would shift the rows that follow.
        ok = s.ReadValue(session_interval_min);
    } else {
        uint8_t interval = 0;
        ok = s.ReadValue(interval);
        session_interval_min = interval;
    }
    if (!ok || !s.ReadValue(calls_per_session)) return false;
    // Versions 1 and 2 do not reach the reads and take the values below, which also replace the
    // interval just read: a version 2 file with interval 10 ends up with 2. A failed read in a
    // later version does the same and does not fail the header.
    if (version < 3 || !(s.ReadValue(series_duration_min) && s.ReadValue(limit_by_calls) &&
                         s.ReadValue(limit_by_duration) && s.ReadValue(several_calls))) {
        limit_by_calls = 1;
        limit_by_duration = 0;
        several_calls = 0;
        series_duration_min = 1;
        session_interval_min = 2;
    }
    if (version >= 6) {
        if (!s.ReadValue(suspend_timeout_min)) return false;
    } else {
        suspend_timeout_min = 1;
    }
    // The delay is stored last, so a header that fails leaves collect_delay_s unchanged.
    collect_delay_s = delay;
    return true;
}

void settings_read_body(TStream& s, uint16_t version, ConnectionFactory factory,
                        SettingsReadReport* report) {
    connections_clear();
    std::memset(collect_hosts, 0, sizeof collect_hosts);
    std::memset(auth_hosts, 0, sizeof auth_hosts);
    if (report) report->part("connection count", 0);
    int32_t n = 0;
    bool readable = s.ReadValue(n);
    if (n < 0 || n > kMaxConnections) {
        if (report) report->damage("connection count outside 0 ... 12");
        n = n < 0 ? 0 : kMaxConnections;
    }
    for (int32_t i = 0; readable && i < n; ++i) {
        if (report) report->part("connection", i);
        int32_t type = 0;
        if (!s.ReadWord(type)) break;
        TConnectionTemplate* c = factory(type);
        if (!c) {
            if (report) report->damage("connection type without class");
            readable = false;
            break;
        }
        connection_list_add(c);
        // The own record names the type once more. A record cut short (its
        // type perhaps half read) and a type of another class, which would
        // mislead the editors, keep the type the connection was made as.
        if (!c->ReadFrom(s, version)) {
            c->SetType(type);
        } else if (connection_class(c->Type()) != connection_class_of(c)) {
            if (report) report->damage("record type of another class");
            c->SetType(type);
        }
    }
    bool collect_taken[kMaxConnections] = {};
    bool auth_taken[kMaxConnections] = {};
    for (int32_t h = 0; h < connection_list.count; ++h) {
        if (report) report->part("host entries", h);
        HostEntry& C = collect_hosts[h];
        HostEntry& A = auth_hosts[h];
        int32_t collect_slot = -1;
        int32_t auth_slot = -1;
        if (readable) {
            read_entry_head(s, C, collect_slot, version);
            read_entry_head(s, A, auth_slot, version);
        }
        C.Connection = pick_connection(collect_slot, collect_taken, report);
        A.Connection = pick_connection(auth_slot, auth_taken, report);
        const ConnClass cc = connection_class_of(C.Connection);
        const ConnClass ac = connection_class_of(A.Connection);
        for (int k = 0; readable && k < kHostPositions; ++k) {
            s.ReadValue(C.Order[k]);
            if (version >= 2) s.ReadValue(C.PosMain[k]);
            s.ReadValue(A.Order[k]);
            if (version >= 2) s.ReadValue(A.PosMain[k]);
            read_position(s, C.Positions[k], cc);
            read_position(s, A.Positions[k], ac);
        }
        const bool collect_whole = repair_order(C.Order);
        const bool auth_whole = repair_order(A.Order);
        if (report && !(collect_whole && auth_whole)) report->damage("position order set right");
    }
}

bool settings_write(TStream& s) {
    bool ok = s.WriteValue(uint16_t{7}) && s.WriteValue(collect_delay_s) &&
              s.WriteValue(auto_collect_on) && write_time(s, window_start) &&
              write_time(s, window_end) && s.WriteValue(session_interval_min) &&
              s.WriteValue(calls_per_session) && s.WriteValue(series_duration_min) &&
              s.WriteValue(limit_by_calls) && s.WriteValue(limit_by_duration) &&
              s.WriteValue(several_calls) && s.WriteValue(suspend_timeout_min);
    const int32_t n = connection_list.count;
    ok = ok && s.WriteValue(n);
    for (int32_t i = 0; ok && i < n; ++i) {
        TConnectionTemplate* c = connection_list.slots[i];
        ok = s.WriteWord(c->Type()) && c->WriteTo(s);
    }
    for (int32_t h = 0; ok && h < n; ++h) {
        const HostEntry& C = collect_hosts[h];
        const HostEntry& A = auth_hosts[h];
        ok = s.WriteValue(C.Enabled) && s.WriteValue(C.Main) &&
             s.WriteValue(connection_list_index_of(C.Connection)) && s.WriteValue(A.Enabled) &&
             s.WriteValue(A.Main) && s.WriteValue(connection_list_index_of(A.Connection));
        const ConnClass cc = connection_class_of(C.Connection);
        const ConnClass ac = connection_class_of(A.Connection);
        for (int k = 0; ok && k < kHostPositions; ++k) {
            ok = s.WriteValue(C.Order[k]) && s.WriteValue(C.PosMain[k]) &&
                 s.WriteValue(A.Order[k]) && s.WriteValue(A.PosMain[k]) &&
                 write_position(s, C.Positions[k], cc) && write_position(s, A.Positions[k], ac);
        }
    }
    return ok;
}

}  // namespace app
