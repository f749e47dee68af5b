// The RAM image and the fatal error, through real files in a temporary
// working folder and the real window thread: the record's bytes, the file
// replaced in one step, the error reports on the printer and the display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Common/SvRAM.h"
#include "app/os.h"
#include "support/process.h"
#include "support/terminal.h"

using namespace app;

namespace {

namespace fs = std::filesystem;

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RamImage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        ASSERT_TRUE(os::bind());
    }
    void TearDown() override { fs::current_path(old_); }

    testing_support::TempDir dir_;
    fs::path old_;
};

TEST(Flags, DefaultWordUnpacksAndPacksBack) {
    FlagSet set{};
    flags_unpack(kDefaultFlagsWord, set);
    const int on[] = {0, 2, 3, 4, 5, 7, 9, 11, 14, 16, 21, 28, 29, 30};
    for (int i = 0; i < 32; ++i) {
        bool expected = std::find(std::begin(on), std::end(on), i) != std::end(on);
        EXPECT_EQ(set.flags[i], expected ? 1 : 0) << "flag " << i;
    }
    EXPECT_EQ(flags_pack(set), kDefaultFlagsWord);
    set.flags[31] = 7;  // any nonzero byte is on
    EXPECT_EQ(flags_pack(set), kDefaultFlagsWord | 0x80000000u);
}

TEST_F(RamImage, SaveLeavesOneCompleteFile) {
    std::ofstream("RAM") << "old image";
    fs::permissions("RAM", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    session_calls_made = 0;
    ASSERT_EQ(ram_image_save(), 0);
    EXPECT_FALSE(fs::exists("TRAM"));
    const std::string image = bytes_of("RAM");
    ASSERT_EQ(image.size(), kRamImageSize);
    // No flag on: the default flags word at offset 6297.
    EXPECT_EQ(image.substr(6297, 4), std::string("\xBD\x4A\x21\x70"));
    EXPECT_EQ(image.substr(0, 6297), std::string(6297, '\0'));
    EXPECT_EQ(image.substr(6301), std::string(kRamImageSize - 6301, '\0'));
    // The existing file's mode stays.
    EXPECT_EQ(fs::status("RAM").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    int files = 0;
    for (auto& e : fs::directory_iterator(".")) files += e.path().filename() != "Check.txt";
    EXPECT_EQ(files, 1);
}

// The reports on the printer and the display, for a "RAM" that may not be
// replaced (a folder in its place) and an image that cannot be written (the
// file size limit of the process, which holds for root too).
TEST_F(RamImage, FileErrorsAreReported) {
    testing_support::Terminal terminal;
    struct Case {
        const char* name;
        const char* line;
        const char* word;
        int code;
    };
    for (const Case& c :
         {Case{"open", "Open error", "open", 192}, Case{"write", "Write error", "write", 198}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all("RAM");
        fs::remove("Check.txt");
        std::ofstream("RAM") << "previous";
        rlimit old_limit{};
        getrlimit(RLIMIT_FSIZE, &old_limit);
        if (c.code == 192) {
            fs::remove("RAM");
            fs::create_directories("RAM/previous");
        } else {
            signal(SIGXFSZ, SIG_IGN);
            rlimit small = old_limit;
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        EXPECT_EQ(ram_image_save(), -1);
        setrlimit(RLIMIT_FSIZE, &old_limit);
        if (c.code == 192) {
            EXPECT_TRUE(fs::is_directory("RAM/previous"));
        } else {
            EXPECT_EQ(bytes_of("RAM"), "previous");
        }
        EXPECT_EQ(bytes_of("Check.txt"),
                  std::string("========================\r\n") + c.line +
                      "\r\n../Common/SvRAM.cpp\r\nCode=" + std::to_string(c.code) +
                      "\r\n========================\r\n\r\n\r\n");
        const auto shown = terminal.display();
        os::ClearScreen();
        os::display_uni(c.word, "error");
        EXPECT_EQ(shown, terminal.display());
    }
}

// The fatal error ends the process with its own exit code after showing and
// printing the codes; a second thread looks at the display during its wait.
TEST_F(RamImage, FatalErrorShowsPrintsAndSwitchesOff) {
    pid_t pid = fork();
    if (pid == 0) {
        testing_support::Terminal* terminal = new testing_support::Terminal;
        std::thread([terminal] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            auto shown = terminal->display();
            std::ofstream("display.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(shown.data()), shown.size());
        }).detach();
        fatal_error(1, -1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitFatalError);
    EXPECT_EQ(bytes_of("Check.txt"), "FATAL\r\nERROR:00000001/FFFFFFFF\r\n");

    testing_support::Terminal terminal;
    os::ClearScreen();
    os::display_uni("FATAL ERROR", "00000001FFFFFFFF");
    const auto expected = terminal.display();
    EXPECT_EQ(bytes_of("display.bin"), std::string(expected.begin(), expected.end()));
}

}  // namespace
