// The settings tool's dump shows what the program loads, at every byte a file
// can be cut at: the program's own loader and save, dumped, give the same
// settings as the tool's dump of the cut file (default names and operator
// defaults of a record cut short included).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue.h"
#include "host_tables.h"
#include "operator_defaults.h"
#include "settings.h"
#include "settings_format.h"
#include "settings_json.h"
#include "support/process.h"
#include "support/settings_writer.h"

namespace fs = std::filesystem;
using settings_tool::Bytes;
using settings_tool::Json;

namespace {

class Memory : public ConnEditors::TStream {
  public:
    Bytes bytes;
    uint8_t Write(const void* buffer, uint32_t count) override {
        auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return 1;
    }
    uint8_t Read(void*, uint32_t) override { return 0; }
};

// What a dump shows of the settings themselves.
Json settings_of(Json j) {
    j.erase("damage");
    j.erase("not_built");
    return j;
}

TEST(DumpLikeTheProgram, EveryCutShowsWhatTheProgramLoads) {
    testing_support::TempDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    app::msg_init();
    std::ofstream("Terminal.ini") << "[Operator]\nApn=operator.apn\nAccount=word\n";
    app::operator_defaults_read("./Terminal.ini");

    testing_support::TestSettings sample = testing_support::sample_settings(7);
    // New connections of the IP and PPP classes take the operator's defaults.
    for (size_t i = 0; i < sample.connections.size(); ++i) sample.connections[i].name = "";
    const std::string full = testing_support::SettingsWriter().write(sample);
    int loaded = 0;
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        const Bytes bytes(full.begin(), full.begin() + static_cast<long>(cut));
        std::ofstream("CSET", std::ios::binary | std::ios::trunc)
            .write(full.data(), static_cast<std::streamsize>(cut));
        app::connections_clear();
        const bool program_loaded = app::settings_load();
        Memory saved;
        app::settings_write(saved);
        const settings_tool::Dump tool = settings_tool::dump_bytes(bytes);
        ASSERT_EQ(tool.settings, program_loaded);
        if (!program_loaded) continue;
        ++loaded;
        // The program's save of what it loaded (which may hold what a cut
        // left: a word of which no byte arrived is 0).
        const settings_tool::Dump program = settings_tool::dump_bytes(saved.bytes);
        ASSERT_TRUE(program.damage.empty()) << program.json.dump(2);
        ASSERT_EQ(settings_of(tool.json), settings_of(program.json));
    }
    EXPECT_GT(loaded, 400);
    app::connections_clear();
    fs::current_path(old);
}

}  // namespace
