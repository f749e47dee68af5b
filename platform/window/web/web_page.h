// The page's files, embedded in the module at build time from page/.
#pragma once

#include <cstddef>
#include <string_view>

namespace pw::web {

struct PageFile {
    const char* path;  // as requested: "/", "/page.js", ...
    const char* type;  // Content-Type
    const unsigned char* bytes;
    size_t size;
};

// Null for a path that is not one of the page's files.
const PageFile* find_page_file(std::string_view path);

}  // namespace pw::web
