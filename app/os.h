// The emulator library's calls as the application uses them: every call bound
// through the library's ordinal table when the program starts.
#pragma once

#include "mirtel.h"

namespace os {

#define OS_DECLARE_CALL(name, ordinal) extern decltype(&::name) name;
MIRTEL_CALLS(OS_DECLARE_CALL)
#undef OS_DECLARE_CALL

// Binds every call; false (with a message on standard error) when the
// library lacks one.
bool bind();

}  // namespace os
