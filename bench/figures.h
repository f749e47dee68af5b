// What the benchmarks share: the floors hand-offs are measured against (a
// round trip between two threads through a mutex and a condition variable,
// the threads pinned to two different CPUs; a cold two-hop chain for keys),
// spreads of samples, and one line per figure printed beside its goal.
//
// This machine's absolute times move from run to run; a hand-off's ratio to
// the floor measured in the same run moves much less.
#pragma once

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Median, 99th percentile and largest of samples.
struct Spread {
    double mean = 0, median = 0, p90 = 0, p99 = 0, max = 0;
};

inline Spread spread(std::vector<double> samples) {
    Spread s;
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double v : samples) sum += v;
    s.mean = sum / static_cast<double>(samples.size());
    s.p90 = samples[samples.size() * 9 / 10];
    s.median = samples[samples.size() / 2];
    s.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    s.max = samples.back();
    return s;
}

// CPU time of the whole process (every thread), in seconds.
inline double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Two different CPUs this process may run on (the last two it is allowed),
// or -1 where there is only one.
inline void two_cpus(int* first, int* second) {
    *first = *second = -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        if (*second < 0)
            *second = cpu;
        else if (*first < 0)
            *first = cpu;
    }
}

inline void pin_to(std::thread& t, int cpu) {
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(t.native_handle(), sizeof set, &set);
}

struct Floor {
    Spread round_trip;  // microseconds
    int cpus[2] = {-1, -1};
};

// The floor: one thread hands a turn to the other through a mutex and a
// condition variable and waits for it to come back; each round trip is two
// wake-ups of a thread sleeping on another CPU. With a pause, the caller
// sleeps that long before each trip, so that both threads have slept as
// long before it.
inline Floor measure_floor(unsigned round_trips = 4000,
                           std::chrono::microseconds pause = std::chrono::microseconds(0)) {
    Floor f;
    two_cpus(&f.cpus[0], &f.cpus[1]);
    std::mutex m;
    std::condition_variable to_echo, to_caller;
    bool ball_out = false;  // true: the echo thread holds the turn
    bool done = false;
    std::vector<double> us;
    us.reserve(round_trips);
    std::thread echo([&] {
        std::unique_lock lock(m);
        for (;;) {
            to_echo.wait(lock, [&] { return ball_out || done; });
            if (done) return;
            ball_out = false;
            lock.unlock();
            to_caller.notify_one();
            lock.lock();
        }
    });
    std::thread caller([&] {
        const unsigned warm_up = pause.count() ? 20 : 200;
        for (unsigned i = 0; i < warm_up + round_trips; ++i) {
            if (pause.count()) std::this_thread::sleep_for(pause);
            auto t0 = Clock::now();
            {
                std::lock_guard lock(m);
                ball_out = true;
            }
            to_echo.notify_one();
            {
                std::unique_lock lock(m);
                to_caller.wait(lock, [&] { return !ball_out; });
            }
            if (i >= warm_up) us.push_back(micros(Clock::now() - t0));
        }
        {
            std::lock_guard lock(m);
            done = true;
        }
        to_echo.notify_one();
    });
    pin_to(caller, f.cpus[0]);
    pin_to(echo, f.cpus[1]);
    caller.join();
    echo.join();
    f.round_trip = spread(std::move(us));
    return f;
}

// The key's floor: a cold two-hop chain. A poster that has slept wakes a
// relay asleep on a condition variable, which wakes a receiver asleep on
// another: the shape of a key pressed after idle (the poster, the window
// thread, the terminal thread). Each sleeps `pause` first, as long as the
// window thread has slept when a key comes (keys come at least one
// key-test wait apart): a thread long asleep wakes more slowly than one just
// gone to sleep. Microseconds from the poster's notice to the receiver awake;
// the threads are not pinned, as the program's are not.
inline Spread measure_cold_chain(unsigned chains, std::chrono::microseconds pause) {
    struct Hop {
        std::mutex m;
        std::condition_variable cv;
        unsigned count = 0;
        bool done = false;
    };
    Hop to_relay, to_receiver, to_poster;
    Clock::time_point posted_at;  // written before the first hop, read after the last
    std::vector<double> us;
    us.reserve(chains);
    // Waits for the hop's count to pass `seen`; false once it is done.
    auto wait = [](Hop& h, unsigned seen) {
        std::unique_lock lock(h.m);
        h.cv.wait(lock, [&] { return h.count > seen || h.done; });
        return h.count > seen;
    };
    auto pass = [](Hop& h) {
        {
            std::lock_guard lock(h.m);
            ++h.count;
        }
        h.cv.notify_one();
    };
    std::thread relay([&] {
        for (unsigned i = 0; wait(to_relay, i); ++i) pass(to_receiver);
    });
    std::thread receiver([&] {
        for (unsigned i = 0; wait(to_receiver, i); ++i) {
            us.push_back(micros(Clock::now() - posted_at));
            pass(to_poster);
        }
    });
    for (unsigned i = 0; i < chains; ++i) {
        std::this_thread::sleep_for(pause);
        posted_at = Clock::now();
        pass(to_relay);
        wait(to_poster, i);
    }
    for (Hop* h : {&to_relay, &to_receiver}) {
        {
            std::lock_guard lock(h->m);
            h->done = true;
        }
        h->cv.notify_one();
    }
    relay.join();
    receiver.join();
    return spread(std::move(us));
}

// The in-process benchmarks' window runs headless wherever they are started:
// a terminal they were started in is never taken.
inline void run_headless() {
    setenv("MIRTEL_FRONTEND", "headless", 1);
    unsetenv("MIRTEL_SCRIPT");
    unsetenv("MIRTEL_RECORD");
}

inline void print_floor(const Floor& f) {
    std::printf(
        "floor: mutex + condition variable round trip, threads on CPUs %d and %d: "
        "median %.1f us, p99 %.1f us\n",
        f.cpus[0], f.cpus[1], f.round_trip.median, f.round_trip.p99);
}

// One figure beside its goal: "name  value  [= ratio]  goal ...  met|MISSED".
inline void print_figure(const std::string& name, const std::string& value, const std::string& goal,
                         bool met) {
    std::printf("  %-44s %-26s goal %-26s %s\n", name.c_str(), value.c_str(), goal.c_str(),
                met ? "met" : "MISSED");
    std::fflush(stdout);
}

inline std::string format(const char* fmt, double a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

inline std::string format(const char* fmt, double a, double b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// A time beside a goal stated as a ratio to the floor.
inline void print_ratio(const std::string& name, double us, double floor_us, double goal_ratio) {
    double ratio = floor_us > 0 ? us / floor_us : 0;
    print_figure(name, format("%.1f us = %.2fx", us, ratio), format("<= %.1fx floor", goal_ratio),
                 ratio <= goal_ratio);
}

// Google Benchmark's console table, keeping every run so that its figures can
// be printed beside their goals afterwards.
class KeepingReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal.
    KeepingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) kept_[r.benchmark_name()] = r;
    }
    // The run of that name, or null if it did not run (filtered out, failed).
    const Run* find(const std::string& name) const {
        auto it = kept_.find(name);
        return it == kept_.end() || it->second.error_occurred ? nullptr : &it->second;
    }
    // Real time per iteration in microseconds, or a negative value.
    double micros(const std::string& name) const {
        const Run* r = find(name);
        if (!r) return -1;
        return r->GetAdjustedRealTime() *
               benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
               benchmark::GetTimeUnitMultiplier(r->time_unit);
    }
    double counter(const std::string& name, const std::string& counter) const {
        const Run* r = find(name);
        if (!r) return -1;
        auto it = r->counters.find(counter);
        return it == r->counters.end() ? -1 : static_cast<double>(it->second);
    }

  private:
    std::map<std::string, Run> kept_;
};

}  // namespace bench
