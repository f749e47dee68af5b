// The SDL front-end lives in a module of its own, loaded from beside the
// library only when it is chosen: a headless or terminal run never loads SDL
// and the libraries it pulls in.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "frontend.h"
#include "window.h"

namespace pw {

std::unique_ptr<Frontend> make_sdl_frontend() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&make_sdl_frontend), &self) || !self.dli_fname)
        return nullptr;
    std::string path = self.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "libmirtel_sdl.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "mirtel: cannot load the SDL front-end: %s\n", dlerror());
        return nullptr;
    }
    static const FrontendHost host = {input_key, input_close, message_box_line};
    using HostEntry = void (*)(const FrontendHost*);
    using Entry = Frontend* (*)();
    auto bind = reinterpret_cast<HostEntry>(dlsym(module, "mirtel_frontend_host"));
    auto entry = reinterpret_cast<Entry>(dlsym(module, "mirtel_sdl_frontend"));
    if (!bind || !entry) return nullptr;
    bind(&host);
    return std::unique_ptr<Frontend>(entry());
}

}  // namespace pw
