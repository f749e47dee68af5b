// A host program with saved data areas, built in several forms:
// SAVED_SV / SAVED_SI = 1 for an area named in capitals, 2 for lower case,
// undefined for none.
//
//   saved_areas [fill SV SI] [switchoff]
//
// Prints each area it has ("NAME size address hex-contents"), then fills
// them with the given byte values, then ends by returning from main or
// through _SwitchOff.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mirtel.h"

#if SAVED_SV == 1
__attribute__((section(".SVDATA"))) unsigned char sv[37] = {1, 2, 3};
#elif SAVED_SV == 2
__attribute__((section(".svdata"))) unsigned char sv[37] = {1, 2, 3};
#endif
#if SAVED_SI == 1
__attribute__((section(".SIDATA"))) unsigned char si[100] = {4, 5, 6};
#elif SAVED_SI == 2
__attribute__((section(".sidata"))) unsigned char si[100] = {4, 5, 6};
#endif

namespace {

[[maybe_unused]] void show(const char* name, const unsigned char* area, size_t size) {
    std::printf("%s %zu %lx ", name, size,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(area)));
    for (size_t i = 0; i < size; ++i) std::printf("%02x", area[i]);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("base %u\n", OsTestBase());
#ifdef SAVED_SV
    show("SVDATA", sv, sizeof sv);
#endif
#ifdef SAVED_SI
    show("SIDATA", si, sizeof si);
#endif
    std::fflush(stdout);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "fill") == 0 && i + 2 < argc) {
            [[maybe_unused]] int a = std::atoi(argv[++i]);
            [[maybe_unused]] int b = std::atoi(argv[++i]);
#ifdef SAVED_SV
            std::memset(sv, a, sizeof sv);
#endif
#ifdef SAVED_SI
            std::memset(si, b, sizeof si);
#endif
        } else if (std::strcmp(argv[i], "switchoff") == 0) {
            _SwitchOff();
        }
    }
    return 0;
}
