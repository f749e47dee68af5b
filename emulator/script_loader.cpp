// The key-script driver lives in a module of its own beside the library, so
// that the core knows nothing of scripts, pictures or text recognition.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display.h"
#include "lifecycle.h"
#include "script.h"

namespace mirtel {

void script_start_if_asked() {
    const char* script = std::getenv("MIRTEL_SCRIPT");
    if (!script || !*script || pw::frontend_name() != "headless") return;
    Dl_info self{};
    std::string path;
    if (dladdr(reinterpret_cast<void*>(&script_start_if_asked), &self) && self.dli_fname) {
        path = self.dli_fname;
        path = path.substr(0, path.rfind('/') + 1);
    }
    path += "libmirtel_script.so";
    using Entry = void (*)(const char*);
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = module ? reinterpret_cast<Entry>(dlsym(module, "mirtel_script_start")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "script: cannot load the script driver: %s\n", dlerror());
        end_process(1);
    }
    entry(script);
}

}  // namespace mirtel
