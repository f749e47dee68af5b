/*
 * Defines one pointer per entry of MIRTEL_CALLS and fills them in bind; until then they are null,
 * so bind has to run before a call is made through them.
 */
#include "os.h"

#include <cstdio>

namespace os {

#define OS_DEFINE_CALL(name, ordinal) decltype(&::name) name = nullptr;
MIRTEL_CALLS(OS_DEFINE_CALL)
#undef OS_DEFINE_CALL

bool bind() {
    // A missing call does not end the binding, so one run reports each absent ordinal.
    bool ok = true;
#define OS_BIND_CALL(call, ordinal)                                                 \
    call = reinterpret_cast<decltype(call)>(MirtelProcByOrdinal(ordinal));          \
    if (!call) {                                                                    \
        std::fprintf(stderr, "korvant: the emulator library has no call %u (%s)\n", \
                     static_cast<unsigned>(ordinal), #call);                        \
        ok = false;                                                                 \
    }
    MIRTEL_CALLS(OS_BIND_CALL)
#undef OS_BIND_CALL
    return ok;
}

}  // namespace os
