// The SDL and web front-ends live in modules of their own, loaded from beside
// the library only when chosen: no other run loads SDL or the HTTP server and
// the libraries they pull in.
#include <dlfcn.h>

#include <string>

#include "frontend.h"
#include "window.h"

namespace pw {
namespace {

// Loads FILE from the library's folder, hands it the host table and asks its
// entry ENTRY for the front-end; null with the reason in *why otherwise.
std::unique_ptr<Frontend> load_frontend_module(const char* file, const char* entry_name,
                                               const char* label, std::string* why) {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&load_frontend_module), &self) || !self.dli_fname) {
        *why = std::string("the ") + label + " front-end's module cannot be found";
        return nullptr;
    }
    std::string path = self.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + file;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        *why = std::string("the ") + label + " front-end cannot be loaded: " + dlerror();
        return nullptr;
    }
    static const FrontendHost host = {input_key, input_close, message_box_line, end_program};
    using HostEntry = void (*)(const FrontendHost*);
    using Entry = Frontend* (*)(char* why, unsigned size);
    auto bind = reinterpret_cast<HostEntry>(dlsym(module, "mirtel_frontend_host"));
    auto entry = reinterpret_cast<Entry>(dlsym(module, entry_name));
    if (!bind || !entry) {
        *why = std::string("the ") + label + " front-end's module has no entry";
        return nullptr;
    }
    bind(&host);
    char reason[512] = "";
    std::unique_ptr<Frontend> frontend(entry(reason, sizeof reason));
    if (!frontend) *why = reason;
    return frontend;
}

}  // namespace

std::unique_ptr<Frontend> make_sdl_frontend(std::string* why) {
    return load_frontend_module("libmirtel_sdl.so", "mirtel_sdl_frontend", "SDL", why);
}

std::unique_ptr<Frontend> make_web_frontend(std::string* why) {
    return load_frontend_module("libmirtel_web.so", "mirtel_web_frontend", "web", why);
}

}  // namespace pw
