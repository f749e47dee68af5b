// Arbitrary bytes through the settings tool: input that begins like JSON is
// built, anything else dumped. Whatever is built must dump whole and build
// back to the same bytes; whatever dumps as buildable must build to a file
// that dumps whole. Refusals are the tool's answer, not a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings_json.h"

using namespace settings_tool;

namespace {

// A file the tool built loads whole and builds back the same.
void built_is_whole(const Bytes& built) {
    const Dump d = dump_bytes(built);
    if (!d.whole()) __builtin_trap();
    if (build_json(d.json) != built) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The operator's defaults come from no Terminal.ini: the built-in ones.
    use_operator_defaults("/nonexistent/Terminal.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes bytes(data, data + size);
    size_t first = 0;
    while (first < size && (data[first] == ' ' || data[first] == '\n')) ++first;
    try {
        if (first < size && (data[first] == '{' || data[first] == '[')) {
            const Bytes built = build_json(parse_json(std::string(bytes.begin(), bytes.end())));
            built_is_whole(built);
        } else {
            const Dump d = dump_bytes(bytes);
            if (d.settings && d.not_built.empty()) built_is_whole(build_json(d.json));
            (void)d.json.dump(2);
        }
    } catch (const Refused&) {
        // the tool's answer to bad input
    }
    return 0;
}
