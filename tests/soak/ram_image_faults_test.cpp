// The RAM image saved where the file system refuses: "RAM" may not be
// replaced, or the write fails for lack of room (a file-size limit). The old
// "RAM" stays whole and the printer tells what happened; what lies at the old
// temporary name "TRAM" stops nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Common/SvRAM.h"
#include "app/os.h"
#include "runner.h"
#include "support/process.h"
#include "support/terminal.h"

namespace {

class RamImageFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        ASSERT_TRUE(os::bind());
        // The image on the disk before: a whole file of other contents.
        old_ = std::string(app::kRamImageSize, '\x5A');
        ASSERT_TRUE(soak::write_file("RAM", old_));
    }
    void TearDown() override { EXPECT_EQ(chdir("/"), 0); }

    std::string file(const char* name) {
        std::string data;
        return soak::read_file(name, &data) ? data : "(none)";
    }

    testing_support::TempDir dir_;
    testing_support::Terminal terminal_;
    std::string old_;
};

TEST_F(RamImageFaults, RamThatMayNotBeReplaced) {
    ASSERT_EQ(unlink("RAM"), 0);
    ASSERT_EQ(mkdir("RAM", 0755), 0);  // a folder in its place
    ASSERT_TRUE(soak::write_file("RAM/keep", "x"));
    EXPECT_EQ(app::ram_image_save(), -1);
    EXPECT_EQ(file("RAM/keep"), "x");
    std::string printed = file("Check.txt");
    EXPECT_NE(printed.find("Open error\r\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Code=192\r\n"), std::string::npos) << printed;
}

TEST_F(RamImageFaults, TramWriteFailsForLackOfRoom) {
    // No file may grow past 4 KiB: the image (6487 bytes) does not fit, the
    // printer's lines do.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096}, before{};
    getrlimit(RLIMIT_FSIZE, &before);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    int result = app::ram_image_save();
    std::string printed = file("Check.txt");
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(file("RAM"), old_);
    EXPECT_NE(printed.find("Write error\r\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Code=198\r\n"), std::string::npos) << printed;
}

TEST_F(RamImageFaults, AFolderAtTheOldTemporaryNameStopsNothing) {
    ASSERT_EQ(mkdir("TRAM", 0755), 0);
    ASSERT_TRUE(soak::write_file("TRAM/keep", "x"));
    EXPECT_EQ(app::ram_image_save(), 0);
    EXPECT_EQ(file("RAM").size(), app::kRamImageSize);
    EXPECT_EQ(file("TRAM/keep"), "x");
    EXPECT_EQ(file("Check.txt"), "(none)");
}

}  // namespace
