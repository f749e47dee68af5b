// Placeholder until the timers and services are built.
#include "timers.h"

#include "mirtel.h"

extern "C" {
void _TimerSet(unsigned char, unsigned int) {}
short _TimerTest(unsigned char) {
    return 0;
}
void _Wait(unsigned short) {}
void OsTenthSec(void) {}
void OS_Beep(unsigned short) {}
void OsBeep(unsigned short) {}
void OsBuzzer(unsigned char) {}
unsigned char OsScanning(void) {
    return 0;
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
void FirstResetTimers(void) {}
void OsAccessOn(void) {}
void OsAccessOff(void) {}
void OsSelpagD(void) {}
void PrintInit(void) {}
void OsSel00(void) {}
void OsResetSb(void) {}
void WaitTx(void) {}
void WaitTxEmpty(void) {}
}

namespace mirtel {
void TimerFired(unsigned) {}
void WaitWakeUp() {}
void timers_load() {}
void timers_unload() {}
void sound_first_init() {}
}  // namespace mirtel
