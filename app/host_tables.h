// The two host tables: for every connection, whether it serves transaction
// collection (collect_hosts) and online authorisation (auth_hosts), which
// connection is the table's main one, and the eight host positions to call
// through it. With n connections in connection_list, entries 0 ... n - 1 of
// each table are in use and refer to the n connections, each exactly once, in
// the table's own order; the entries from n on are free (all zero).
#pragma once

#include <cstdint>

#include "connections.h"

namespace app {

inline constexpr int kHostPositions = 8;

// One host. The fields after Enabled depend on the class of the entry's
// connection: Phone for dial-up and PPP, Address and IpPort for IP and PPP.
struct HostPosition {
    char HostId[64];   // up to 63 characters
    int32_t Enabled;   // nonzero: switched on
    char Phone[21];    // up to 20 characters
    char Address[32];  // up to 31 characters
    uint16_t IpPort;   // 1 ... 65535, 0 while not entered
};

struct HostEntry {
    uint8_t Enabled;                         // 1: switched on in this table
    TConnectionTemplate* Connection;         // owned by connection_list
    HostPosition Positions[kHostPositions];  // hosts 1 ... 8
    int16_t Order[kHostPositions];           // Order[k]: the position at place k
    uint8_t PosMain[kHostPositions];         // 1 on the main host position
    uint8_t Main;                            // 1 on the table's main connection
};

extern HostEntry collect_hosts[kMaxConnections];
extern HostEntry auth_hosts[kMaxConnections];

// Sets up the entries of a connection just added as the n-th (index n - 1 in
// both tables): off, not main, Order 0 ... 7, every position empty and off;
// the collection entry's first position gets the host ID "1234567890".
void host_entry_init(TConnectionTemplate* connection);
// Index of the connection's entry among the 12 entries, or -1.
int host_table_find(const HostEntry* table, const TConnectionTemplate* connection);
// Moves the entry at place from to place to, whole; the entries between move
// by one place. Places outside 0 ... 11 do nothing.
void host_table_move(HostEntry* table, int to, int from);
// Takes the connection's entry out of the entries in use; the later ones move
// up by one place, whole, and the entry left free is cleared.
void host_table_remove(HostEntry* table, const TConnectionTemplate* connection);
// Takes the connection out of both tables, then out of the list, which deletes it.
void connection_remove(TConnectionTemplate* connection);
// Removes connection after connection from the front until the list is empty.
void connections_clear();

// The place of a position index in an Order, or -1 when absent.
int position_place_of(const int16_t* order, int index);
// Moves the index at place from to place to; the places between shift by one.
// Places outside 0 ... 7 do nothing.
void position_move(int16_t* order, int to, int from);

}  // namespace app
