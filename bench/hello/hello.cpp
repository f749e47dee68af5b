// The start-up benchmark's floor: a program linked to the same libraries as
// korvant (the emulator library, the file API, the C++ runtime) that prints
// one line and ends.
#include <cstdio>

int main() {
    std::puts("hello");
    return 0;
}
