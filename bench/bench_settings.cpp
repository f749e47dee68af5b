// The settings file: the save of 12 full connections (every text at its
// longest, every host position filled), against the two flushes a save makes
// measured bare in the same run and the same folder (an fsync of a file of
// the same size, then one of the folder), and the load of that file.
// Goals: save < 5 ms plus the two flushes; load < 1 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.h"
#include "connections.h"
#include "figures.h"
#include "host_tables.h"
#include "settings.h"
#include "support/process.h"

using namespace app;
using namespace ConnEditors;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// N is deduced from the array itself, so each field gets the longest text it can hold: a char[16]
// gets 15 characters and the closing zero. A plain pointer does not compile here, which keeps its
// size from being mistaken for the field's.
template <size_t N>
void fill(char (&field)[N], char c) {
    std::memset(field, c, N - 1);
    field[N - 1] = 0;
}

void make_full_settings() {
    connections_clear();
    // One type for each connection. A list shorter than kMaxConnections would still compile, with
    // zeros passed to connection_create for the rest.
    const int types[kMaxConnections] = {1, 2, 3, 4, 5, 7, 13, 14, 15, 17, 18, 20};
    for (int t : types) {
        TConnectionTemplate* c = connection_create(t);
        fill(c->Name, 'N');
        // The object's class decides which texts exist; a connection of none of these three
        // classes gets only its Name filled.
        if (auto* d = dynamic_cast<TDialup_Connection*>(c)) {
            fill(d->DialPrefix, 'D');
            fill(d->InitString1, 'I');
            fill(d->InitString2, 'J');
            fill(d->Pin, '1');
        } else if (auto* ip = dynamic_cast<TIP_Connection*>(c)) {
            fill(ip->Apn, 'A');
            fill(ip->Pin, '2');
            fill(ip->Login, 'L');
            fill(ip->Password, 'P');
        } else if (auto* p = dynamic_cast<TPPP_Connection*>(c)) {
            fill(p->User, 'U');
            fill(p->Password, 'P');
            fill(p->DialPrefix, 'D');
            fill(p->InitString1, 'I');
            fill(p->InitString2, 'J');
        }
        connection_list_add(c);
        host_entry_init(c);
    }
    // Filled after the last host_entry_init, so these values are the ones that get saved. 65535 is
    // the highest port, five digits long.
    for (HostEntry* table : {collect_hosts, auth_hosts})
        for (int h = 0; h < kMaxConnections; ++h)
            for (HostPosition& p : table[h].Positions) {
                fill(p.HostId, 'H');
                fill(p.Phone, '9');
                fill(p.Address, 'a');
                p.IpPort = 65535;
                p.Enabled = 1;
            }
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's samples in order. With an even count it returns the
// upper of the two middle values: of 200 samples, v[100]. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Filled by the benchmarks and read by main once they have run. g_size also passes from the save
// to the flush benchmark, so the save has to run first.
std::vector<double> g_save, g_fsync, g_load;
size_t g_size = 0;

class InFolder {
  public:
    InFolder() : old_(fs::current_path()) { fs::current_path(dir_.path()); }
    // This body runs before the members are destroyed, so the process has left the folder by the
    // time dir_ goes.
    ~InFolder() { fs::current_path(old_); }

  private:
    testing_support::TempDir dir_;
    fs::path old_;
};

// The save and its floor work in one folder.
testing_support::TempDir* g_folder = nullptr;

void BM_SettingsSave(benchmark::State& state) {
    fs::current_path(g_folder->path());
    make_full_settings();
    for (auto _ : state) {
        auto start = Clock::now();
        settings_save();
        double ms = ms_since(start);
        g_save.push_back(ms);
        // Manual time is given in seconds, hence the division.
        state.SetIterationTime(ms / 1000);
    }
    g_size = fs::file_size("CSET");
    state.counters["bytes"] = static_cast<double>(g_size);
}
// A fixed iteration count spares the trial runs that would otherwise add samples to g_save.
BENCHMARK(BM_SettingsSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The save's two flushes alone: a file of the settings file's size written,
// then the file and its folder flushed, in the folder the save works in.
void BM_TwoFsyncs(benchmark::State& state) {
    fs::current_path(g_folder->path());
    // 20000 bytes stand in when no save has run before, as when a filter leaves it out.
    std::string bytes(g_size ? g_size : 20000, 'x');
    int folder = open(".", O_RDONLY | O_DIRECTORY);
    for (auto _ : state) {
        // Truncated and rewritten on each pass so that fsync has new data to flush; opening and
        // writing stay outside the timed part.
        int fd = open("F", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("write");
        auto start = Clock::now();
        fsync(fd);
        fsync(folder);
        double ms = ms_since(start);
        close(fd);
        g_fsync.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    close(folder);
    unlink("F");
}
BENCHMARK(BM_TwoFsyncs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SettingsLoad(benchmark::State& state) {
    InFolder folder;
    make_full_settings();
    settings_save();
    for (auto _ : state) {
        auto start = Clock::now();
        bool ok = settings_load();
        double ms = ms_since(start);
        // The count must still be right after every repeat, so a load that added to the list
        // instead of replacing it would end the run with an error.
        if (!ok || connection_list.count != kMaxConnections) state.SkipWithError("load");
        g_load.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    connections_clear();
}
BENCHMARK(BM_SettingsLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

int main(int argc, char** argv) {
    msg_init();
    const fs::path start = fs::current_path();
    testing_support::TempDir folder;
    g_folder = &folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The save and flush benchmarks leave the process inside the folder; it moves out before the
    // folder's destructor runs at return.
    fs::current_path(start);
    benchmark::Shutdown();
    const double save = median(g_save), sync = median(g_fsync), load = median(g_load);
    std::printf(
        "floor: two bare fsync calls (a file of that size, then its folder), same folder: "
        "median %.3f ms\n",
        sync);
    // The goal applies to what the save costs beyond its flushes: a 9 ms save beside a 6 ms floor
    // leaves 3 ms and passes.
    bench::print_figure("settings save of 12 connections (" + std::to_string(g_size) + " bytes)",
                        bench::format("%.3f ms = %.3f ms + two flushes", save, save - sync),
                        "< 5 ms plus two flushes", save - sync < 5);
    bench::print_figure("settings load of that file", bench::format("%.3f ms", load), "< 1 ms",
                        load < 1);
    return 0;
}
