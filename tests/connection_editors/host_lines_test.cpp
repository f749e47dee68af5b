// The lines of the host screens as bytes: "(+)" or "(-)", the name, a blank
// and "(O)" on the main connection (the blank stays when there is no mark).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/catalogue.h"
#include "app/connections.h"
#include "app/host_screens.h"
#include "app/host_tables.h"
#include "app/menu_builder.h"
#include "app/os.h"
#include "support/dos_text.h"
#include "support/keys.h"
#include "support/process.h"
#include "support/terminal.h"

using namespace app;
using testing_support::dos;
using testing_support::KeyScript;
namespace vk = testing_support::vk;

namespace {

class HostLines : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(os::bind());
        msg_init();
        // Leaving a host screen saves the settings into the current folder.
        ASSERT_EQ(chdir(folder_.path().c_str()), 0);
        for (int32_t type : {15, 2}) {
            TConnectionTemplate* c = connection_create(type);
            ASSERT_TRUE(connection_list_add(c));
            host_entry_init(c);
        }
    }
    void TearDown() override {
        connections_clear();
        EXPECT_EQ(chdir(SOURCE_DIR), 0);
    }

    testing_support::TempDir folder_;
    testing_support::Terminal terminal_;
};

TEST_F(HostLines, SwitchMarkAndMainMark) {
    collect_hosts[0].Enabled = 1;
    collect_hosts[0].Main = 1;
    // The screen is left at once; the menu it showed last stays in menu_text
    // (titles centred in 16, trailing blanks cut).
    EXPECT_EQ(KeyScript{vk::kCancel}.run([] { return collect_screen(0); }), 0);
    const std::string main_mark = msg_text(1350);
    EXPECT_EQ(std::string(menu_text), dos("   Инкассация\r(+)Ethernet ") + main_mark +
                                          dos("\r(-)Внешн. модем \rАвтоИнкассация\r"
                                              "Интервал А/Задерж.\rВыход\r"));
    EXPECT_EQ(KeyScript{vk::kCancel}.run([] { return auth_screen(0); }), 0);
    EXPECT_EQ(std::string(menu_text),
              dos("  Авторизация\r(-)Ethernet \r(-)Внешн. модем \rВыход\r"));
    // Leaving a host screen saved the settings.
    EXPECT_EQ(access(folder_.file("CSET").c_str(), F_OK), 0);
}

}  // namespace
