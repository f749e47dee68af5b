// A process killed at any moment of a save leaves a "CSET" that loads to a
// complete state: the one before the save or the one after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "app/catalogue.h"
#include "app/collect_values.h"
#include "app/connections.h"
#include "app/host_tables.h"
#include "app/settings.h"
#include "support/process.h"

using namespace app;

namespace {

namespace fs = std::filesystem;

// State k: 12 connections named after k, the delay and interval from k.
void make_state(int k) {
    connections_clear();
    for (int i = 0; i < kMaxConnections; ++i) {
        TConnectionTemplate* c = connection_create(i % 2 ? 13 : 2);
        std::snprintf(c->Name, sizeof c->Name, "%d", k);
        connection_list_add(c);
        host_entry_init(c);
    }
    collect_delay_s = static_cast<uint16_t>(k % 60 + 1);
    session_interval_min = k;
}

// The state a loaded file holds, or -1 when it is not one complete state.
int loaded_state() {
    if (!settings_load() || connection_list.count != kMaxConnections) return -1;
    int k = session_interval_min;
    for (int i = 0; i < kMaxConnections; ++i)
        if (std::to_string(k) != connection_list.slots[i]->Name) return -1;
    return collect_delay_s == k % 60 + 1 ? k : -1;
}

// The child: announces state k on the pipe, then saves it; again and again
// from the state after the one in the file.
[[noreturn]] void save_forever(int announce, int from) {
    for (int k = from;; ++k) {
        make_state(k);
        if (write(announce, &k, sizeof k) != sizeof k) _exit(1);
        settings_save();
    }
}

TEST(CrashSafety, KilledSavesLeaveAWholeFile) {
    testing_support::TempDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    msg_init();
    make_state(1);
    settings_save();
    int state = 1;
    std::mt19937 random(12345);
    const auto started = std::chrono::steady_clock::now();
    int kills = 0;
    for (; kills < 200; ++kills) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            save_forever(fds[1], state + 1);
        }
        close(fds[1]);
        int first = 0;
        ASSERT_EQ(read(fds[0], &first, sizeof first), static_cast<ssize_t>(sizeof first));
        usleep(std::uniform_int_distribution<int>(0, 3000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The last state announced: its save may or may not have finished.
        int last = first;
        for (int k; read(fds[0], &k, sizeof k) == static_cast<ssize_t>(sizeof k);) last = k;
        close(fds[0]);
        state = loaded_state();
        ASSERT_TRUE(state == last || state == last - 1)
            << "kill " << kills << ": loaded state " << state << ", last announced " << last;
        // The next child starts from the file as it is.
        ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(90));
    }
    EXPECT_EQ(kills, 200);
    connections_clear();
    fs::current_path(old);
}

}  // namespace
