// The buzzer: a tone at the beep frequency for the beep duration factor times
// the asked length. Both settings are 0 until FirstInit, so the terminal is
// silent before its reset.
#include <atomic>

#include "mirtel.h"
#include "timers.h"
#include "window.h"

namespace mirtel {
namespace {

// Set on the terminal thread; read also on the window thread, whose
// full-queue handling beeps.
std::atomic<unsigned> g_frequency{0};
std::atomic<unsigned> g_factor{0};

std::atomic<unsigned> g_beep_count{0};
std::atomic<unsigned> g_last_frequency{0};
std::atomic<unsigned> g_last_ms{0};

}  // namespace

void sound_first_init() {
    g_frequency.store(1170, std::memory_order_relaxed);
    g_factor.store(1, std::memory_order_relaxed);
}

BeepRecord beeps_sounded() {
    BeepRecord r;
    r.count = g_beep_count.load(std::memory_order_acquire);
    r.frequency = g_last_frequency.load(std::memory_order_relaxed);
    r.ms = g_last_ms.load(std::memory_order_relaxed);
    return r;
}

}  // namespace mirtel

using namespace mirtel;

extern "C" {

void OS_Beep(unsigned short duration) {
    unsigned factor = g_factor.load(std::memory_order_relaxed);
    if (!factor) return;
    unsigned frequency = g_frequency.load(std::memory_order_relaxed);
    unsigned ms = factor * duration;
    g_last_frequency.store(frequency, std::memory_order_relaxed);
    g_last_ms.store(ms, std::memory_order_relaxed);
    g_beep_count.fetch_add(1, std::memory_order_release);
    pw::beep(frequency, ms);  // returns when the tone has ended
}

void OsBeep(unsigned short value) {
    OS_Beep(static_cast<unsigned short>(value / 100));
}

void OsBuzzer(unsigned char value) {
    OS_Beep(static_cast<unsigned short>(value * 50));
}

}  // extern "C"
