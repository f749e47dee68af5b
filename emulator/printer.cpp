// Placeholder until the receipt printer is built.
#include "mirtel.h"

extern "C" {
int PrtStrCR(const char*) {
    return 0;
}
int PrtFF(int) {
    return 0;
}
}
