// The web front-end lives in a module of its own, loaded from beside the
// library only when it is chosen: no other run loads the HTTP server.
#include <dlfcn.h>

#include <string>

#include "frontend.h"
#include "window.h"

namespace pw {

std::unique_ptr<Frontend> make_web_frontend(std::string* why) {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&make_web_frontend), &self) || !self.dli_fname) {
        *why = "the web front-end's module cannot be found";
        return nullptr;
    }
    std::string path = self.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "libmirtel_web.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        *why = std::string("the web front-end cannot be loaded: ") + dlerror();
        return nullptr;
    }
    static const FrontendHost host = {input_key, input_close, message_box_line, end_program};
    using HostEntry = void (*)(const FrontendHost*);
    using Entry = Frontend* (*)(char* why, unsigned size);
    auto bind = reinterpret_cast<HostEntry>(dlsym(module, "mirtel_frontend_host"));
    auto entry = reinterpret_cast<Entry>(dlsym(module, "mirtel_web_frontend"));
    if (!bind || !entry) {
        *why = "the web front-end's module has no entry";
        return nullptr;
    }
    bind(&host);
    char reason[512] = "";
    std::unique_ptr<Frontend> frontend(entry(reason, sizeof reason));
    if (!frontend) *why = reason;
    return frontend;
}

}  // namespace pw
