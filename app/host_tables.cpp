/*
 * Keeps both host tables in step with connection_list. An added connection gets its entries at
 * index count - 1, after it has joined the list; a removed one leaves both tables before the list,
 * whose count still tells how many entries are in use. Reordering connections and reordering host
 * positions share one move routine.
 */
#include "host_tables.h"

#include <cstring>

namespace app {

HostEntry collect_hosts[kMaxConnections];
HostEntry auth_hosts[kMaxConnections];

namespace {

void clear_entry(HostEntry& e, TConnectionTemplate* connection) {
    std::memset(&e, 0, sizeof e);
    e.Connection = connection;
    // All zeros would name position 0 at every place, so the order is filled in.
    for (int k = 0; k < kHostPositions; ++k) e.Order[k] = static_cast<int16_t>(k);
}

// Moves the item at place from of `count` items to place to; the items
// between shift by one place towards from. Places outside do nothing.
template <typename Item>
void move_to_place(Item* items, int count, int to, int from) {
    if (to < 0 || to >= count || from < 0 || from >= count) return;
    // The copy is needed because the first shift overwrites this place. Only one loop runs: moving
    // 0 to 2 turns A B C D into B C A D.
    Item moved = items[from];
    for (int i = from; i < to; ++i) items[i] = items[i + 1];
    for (int i = from; i > to; --i) items[i] = items[i - 1];
    items[to] = moved;
}

}  // namespace

void host_entry_init(TConnectionTemplate* connection) {
    int i = connection_list.count - 1;
    if (i < 0 || i >= kMaxConnections) return;
    clear_entry(collect_hosts[i], connection);
    clear_entry(auth_hosts[i], connection);
    std::strcpy(collect_hosts[i].Positions[0].HostId, "1234567890");
}

int host_table_find(const HostEntry* table, const TConnectionTemplate* connection) {
    // Free entries hold null, so a null search would otherwise find one.
    if (!connection) return -1;
    for (int i = 0; i < kMaxConnections; ++i)
        if (table[i].Connection == connection) return i;
    return -1;
}

void host_table_move(HostEntry* table, int to, int from) {
    move_to_place(table, kMaxConnections, to, from);
}

void host_table_remove(HostEntry* table, const TConnectionTemplate* connection) {
    const int n = connection_list.count;
    for (int i = 0; i < n && i < kMaxConnections; ++i) {
        if (table[i].Connection != connection) continue;
        // With n = 4 and i = 1, entries 2 and 3 move to 1 and 2, and entry 3 is cleared.
        for (int j = i; j + 1 < n; ++j) table[j] = table[j + 1];
        // The entry left free refers to nothing.
        std::memset(&table[n - 1], 0, sizeof table[n - 1]);
        return;
    }
}

void connection_remove(TConnectionTemplate* connection) {
    int slot = connection_list_index_of(connection);
    if (slot < 0) return;
    host_table_remove(collect_hosts, connection);
    host_table_remove(auth_hosts, connection);
    connection_list_remove_at(slot);
}

void connections_clear() {
    while (connection_list.count > 0) connection_remove(connection_list.slots[0]);
}

// Searches the reverse way: when order starts 2, 0, 1, index 2 is at place 0.
int position_place_of(const int16_t* order, int index) {
    for (int k = 0; k < kHostPositions; ++k)
        if (order[k] == index) return k;
    return -1;
}

void position_move(int16_t* order, int to, int from) {
    move_to_place(order, kHostPositions, to, from);
}

}  // namespace app
