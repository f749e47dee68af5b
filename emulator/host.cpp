// Calls for the host program, tools and tests: the message loop, reading the
// display back, posting keys and the close request, the ordinal table.
#include <cstring>
#include <string>

#include "display.h"
#include "idle.h"
#include "lifecycle.h"
#include "mirtel.h"
#include "script.h"

namespace {

// Gives a host plain C access to the emulator by forwarding to the window layer, the display and
// the process stop steps. Two calls do more: posting a key also feeds the idle count, and the
// message-box log is cut to fit the caller's buffer. The ordinal table is expanded from the
// header's lists, so a call added there appears here too.
struct OrdinalEntry {
    unsigned ordinal;
    const char* name;
    void* address;
};

#define MIRTEL_ORDINAL_CALL(name, ordinal) {ordinal, #name, reinterpret_cast<void*>(&name)},
// The entry holds the variable's own address, so ordinal 9 yields a pointer to the hook pointer.
#define MIRTEL_ORDINAL_VARIABLE(name, ordinal) {ordinal, #name, static_cast<void*>(&name)},
const OrdinalEntry kOrdinals[] = {MIRTEL_CALLS(MIRTEL_ORDINAL_CALL)
                                      MIRTEL_VARIABLES(MIRTEL_ORDINAL_VARIABLE)};
#undef MIRTEL_ORDINAL_CALL
#undef MIRTEL_ORDINAL_VARIABLE

}  // namespace

extern "C" {

void* MirtelProcByOrdinal(unsigned ordinal) {
    for (const OrdinalEntry& e : kOrdinals)
        if (e.ordinal == ordinal) return e.address;
    return nullptr;
}

int MirtelRunMessageLoop(void) {
    mirtel::script_loop_started();
    return pw::run_message_loop();
}

void MirtelReadDisplay(unsigned char out[1024]) {
    mirtel::read_display(out);
}

void MirtelReadScreen(unsigned char out[1024]) {
    mirtel::read_screen(out);
}

void MirtelPostKey(unsigned vk, int alt) {
    MirtelPostKeyChar(vk, alt, 0);
}

void MirtelPostKeyChar(unsigned vk, int alt, unsigned ch) {
    mirtel::idle_key_posted();
    pw::input_key(vk, alt != 0, ch);
}

void MirtelPostClose(void) {
    pw::input_close();
}

void MirtelReadPicture(unsigned char dots[128 * 64]) {
    pw::read_picture(dots);
}

void MirtelEndProcess(int exit_code) {
    mirtel::end_process(exit_code);
}

void MirtelSetEndHook(MirtelEndHook hook) {
    mirtel::set_end_hook(hook);
}

unsigned MirtelMessageBoxes(char* out, unsigned size) {
    unsigned count = 0;
    std::string log = pw::message_box_log(&count);
    if (out && size) {
        // Leaves room for the NUL: size 5 takes at most 4 log bytes.
        size_t n = log.size() < size - 1 ? log.size() : size - 1;
        std::memcpy(out, log.data(), n);
        out[n] = 0;
    }
    return count;
}

void MirtelSetPaintHook(MirtelPaintHook hook) {
    mirtel::set_paint_hook(hook);
}

unsigned MirtelPaintCount(int last_rect[4]) {
    return mirtel::paint_count(last_rect);
}

}  // extern "C"
