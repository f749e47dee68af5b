// System services of the terminal that do nothing, or next to nothing, on a
// PC: the tenth-of-a-second pause, key scanning, the back light, flags, the
// random number, and the services without any effect.
#include <chrono>

#include "clock.h"
#include "mirtel.h"

extern "C" {

void OsTenthSec(void) {
    pw::clock_sleep_for(std::chrono::milliseconds(100));
}

unsigned char OsScanning(void) {
    return _KeyBoardGet();
}

unsigned char OsBackLight(unsigned char value) {
    return value;
}

unsigned char OsSetFlag(int, int second) {
    return static_cast<unsigned char>(second);
}

unsigned char Random(void) {
    return 33;
}

// One empty body serves every service that has no effect here.
__attribute__((visibility("hidden"))) void mirtel_no_effect(void) {}

#define MIRTEL_NO_EFFECT __attribute__((alias("mirtel_no_effect"), copy(mirtel_no_effect)))
void FirstResetTimers(void) MIRTEL_NO_EFFECT;
void OsAccessOn(void) MIRTEL_NO_EFFECT;
void OsAccessOff(void) MIRTEL_NO_EFFECT;
void OsSelpagD(void) MIRTEL_NO_EFFECT;
void PrintInit(void) MIRTEL_NO_EFFECT;
void OsResetSb(void) MIRTEL_NO_EFFECT;
#undef MIRTEL_NO_EFFECT

}  // extern "C"
