// Placeholder until the input editors are built.
#include "mirtel.h"

extern "C" {
unsigned char SelectMode(int, const char*, const char*, const char*, MirtelIdleFn) {
    return 255;
}
unsigned char enter_alpha(const char*, const char*, char*, unsigned char, MirtelIdleFn) {
    return 255;
}
unsigned char enter_dec(const char*, const char*, char*, unsigned char, MirtelIdleFn) {
    return 255;
}
unsigned char enter_pin(const char*, const char*, const char*, char*, unsigned char, MirtelIdleFn) {
    return 255;
}
unsigned char enter_alpha_ex(const char*, const char*, char*, unsigned char, MirtelIdleFn) {
    return 255;
}
}
