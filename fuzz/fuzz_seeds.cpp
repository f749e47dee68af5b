// Writes the fuzzing seed corpus into a folder: settings files of every
// version 1 ... 7 from the tests' own writer, and a few of their shapes.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/settings_writer.h"

using namespace testing_support;

namespace {

void put(const std::string& folder, const std::string& name, const TestSettings& s) {
    std::ofstream(folder + "/" + name, std::ios::binary) << SettingsWriter().write(s);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (uint16_t v = 1; v <= 7; ++v) {
        put(folder, "version" + std::to_string(v), sample_settings(v));
        TestSettings empty;
        empty.version = v;
        put(folder, "empty" + std::to_string(v), empty);
    }
    TestSettings full = sample_settings(7);
    while (full.connections.size() < 12) {
        full.connections.push_back(full.connections[full.connections.size() % 3]);
        TestEntry e = full.collect[0];
        e.slot = static_cast<int32_t>(full.connections.size() - 1);
        full.collect.push_back(e);
        full.auth.push_back(e);
    }
    put(folder, "twelve", full);
    // JSON for the settings tool's build.
    std::ofstream(folder + "/json-sample") << R"({"collect_delay_s": 60, "window_start": "07:30:00",
  "limit_by_calls": 0, "limit_by_duration": 1, "session_interval_min": 90, "series_duration_min": 30,
  "connections": [{"type": 4, "Name": "Модем", "BaudCode": 115200, "DataBits": 7, "StopBits": 3,
                   "AllowedFrom": "08:00", "Pin": "1234"},
                  {"type": 14, "Apn": "apn", "Password": "x"}, {"type": 17, "User": "u"}],
  "collect_hosts": [{"Connection": 1, "Enabled": 1, "Order": [7, 6, 5, 4, 3, 2, 1, 0],
                     "Positions": [{"HostId": "h", "Address": "10.0.0.1", "IpPort": 443},
                                   {}, {}, {}, {}, {}, {}, {}]}, {"Connection": 0}, {"Connection": 2}],
  "auth_hosts": [{"Connection": 2, "Main": 1}, {"Connection": 1}, {"Connection": 0}]})";
    std::ofstream(folder + "/json-empty") << "{}";
    return 0;
}
