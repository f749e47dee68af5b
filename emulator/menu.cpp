// Placeholder until the menus are built.
#include "mirtel.h"

extern "C" {
int Flex_Menu_Rus(const char*, int, int, const unsigned char*, const char*) {
    return 0;
}
int Menu_Rus(const char*, int) {
    return 0;
}
}
