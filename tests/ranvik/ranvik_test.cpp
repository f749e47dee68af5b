// The file API over plain files of a temporary working folder.
#include "ranvik.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// Drives the handle-based file calls and compares their results with what plain C++ and POSIX
// calls see in the folder. A file is opened or created, used through its positive handle and
// closed; a rewrite reaches the real name only at the close, and a failed write leaves the
// previous file in place. This helper reads in binary and gives "" for a missing file too.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary files of CSET left in the working folder.
int temporaries() {
    int n = 0;
    for (auto& e : fs::directory_iterator("."))
        n += e.path().filename().string().rfind(".CSET.", 0) == 0;
    return n;
}

class Ranvik : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        old_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(old_); }

    testing_support::TempDir dir_;
    fs::path old_;
};

TEST_F(Ranvik, RewriteReplacesTheFileAtTheClose) {
    std::ofstream("CSET") << "old";
    ASSERT_EQ(chmod("CSET", 0644), 0);
    int h = QLV_Open("CSET", 18);
    ASSERT_GT(h, 0);
    EXPECT_EQ(QLV_Write(h, "new bytes", 9), 0);
    EXPECT_EQ(QLV_Write(h, "", 0), 0);
    // Until the close the old file stays whole.
    EXPECT_EQ(bytes_of("CSET"), "old");
    EXPECT_EQ(QLV_Close(h), 0);
    EXPECT_EQ(bytes_of("CSET"), "new bytes");
    EXPECT_EQ(temporaries(), 0);
    // The existing file's mode stays.
    struct stat st {};
    ASSERT_EQ(stat("CSET", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Large writes and many small ones come out in order.
    std::string big(100000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    h = QLV_Open("CSET", 18);
    EXPECT_EQ(QLV_Write(h, big.data(), 3), 0);
    EXPECT_EQ(QLV_Write(h, big.data() + 3, 50000), 0);
    for (size_t i = 50003; i < big.size(); ++i) ASSERT_EQ(QLV_Write(h, &big[i], 1), 0);
    EXPECT_EQ(QLV_Close(h), 0);
    EXPECT_EQ(bytes_of("CSET"), big);

    // Reading: exact counts, then short at the end, then 0.
    h = QLV_Open("CSET", 16);
    ASSERT_GT(h, 0);
    std::vector<char> buf(60000);
    EXPECT_EQ(QLV_Read(h, buf.data(), 10), 10);
    EXPECT_EQ(std::string(buf.data(), 10), big.substr(0, 10));
    EXPECT_EQ(QLV_Read(h, buf.data(), 50000), 50000);
    EXPECT_EQ(std::string(buf.data(), 50000), big.substr(10, 50000));
    EXPECT_EQ(QLV_Read(h, buf.data(), 60000), 100000 - 50010);
    EXPECT_EQ(QLV_Read(h, buf.data(), 1), 0);
    EXPECT_EQ(QLV_Write(h, "x", 1), -1);  // not open for writing
    EXPECT_EQ(QLV_Close(h), 0);
}

TEST_F(Ranvik, AFailedWriteKeepsThePreviousFile) {
    std::ofstream("CSET") << "previous";
    signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 10000;
    setrlimit(RLIMIT_FSIZE, &small);
    int h = QLV_Open("CSET", 18);
    ASSERT_GT(h, 0);
    std::string chunk(1000, 'z');
    int failures = 0;
    for (int i = 0; i < 40; ++i) failures += QLV_Write(h, chunk.data(), 1000) != 0;
    EXPECT_NE(QLV_Close(h), 0);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_GT(failures, 0);
    EXPECT_EQ(bytes_of("CSET"), "previous");
    EXPECT_EQ(temporaries(), 0);
}

// A folder in the file's place cannot be rewritten: the open answers -1, so
// that the caller knows at once instead of losing the bytes at the close.
TEST_F(Ranvik, RewriteOfAFolderIsRefusedAtTheOpen) {
    fs::create_directory("CSET");
    EXPECT_EQ(QLV_Open("CSET", 18), -1);
    EXPECT_TRUE(fs::is_directory("CSET"));
    EXPECT_EQ(temporaries(), 0);
}

// A name that holds something else than a plain file of its own is neither
// emptied nor waited on by a create: a pipe, a link, a hard link to another
// file (which keeps its bytes).
TEST_F(Ranvik, CreateEmptiesOnlyAPlainFileOfItsOwn) {
    std::ofstream("elsewhere") << "not yours";
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    ASSERT_EQ(symlink("elsewhere", "link"), 0);
    ASSERT_EQ(link("elsewhere", "hard"), 0);
    for (const char* name : {"pipe", "link", "hard"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QLV_Create(name, 0), -1);
    }
    EXPECT_EQ(bytes_of("elsewhere"), "not yours");
    std::ofstream("TRAM") << "old";
    int h = QLV_Create("TRAM", 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(QLV_Close(h), 0);
    EXPECT_EQ(bytes_of("TRAM"), "");
}

TEST_F(Ranvik, HandlesAndNames) {
    // Unknown and closed handles give -1 and touch no descriptor of the process.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The pipe ends are real descriptors but no handles, so a call that took a handle for a
    // descriptor would close or use them.
    for (int bad : {0, -1, 3, 17, fds[0], fds[1], 1000}) {
        char c;
        EXPECT_EQ(QLV_Close(bad), -1);
        EXPECT_EQ(QLV_Read(bad, &c, 1), -1);
        EXPECT_EQ(QLV_Write(bad, "x", 1), -1);
    }
    // fcntl gives -1 for a closed descriptor, so this shows that both ends are still open.
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
    EXPECT_NE(fcntl(fds[1], F_GETFD), -1);
    close(fds[0]);
    close(fds[1]);

    int h = QLV_Create("TRAM", 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(QLV_Write(h, "abc", 3), 0);
    EXPECT_EQ(QLV_Close(h), 0);
    EXPECT_EQ(QLV_Close(h), -1);  // closed
    EXPECT_EQ(bytes_of("TRAM"), "abc");
    EXPECT_GT(QLV_Open("TRAM", 0), 0);

    EXPECT_EQ(QLV_Open("CSTM", 0), -1);
    EXPECT_EQ(QLV_Open("CSTM", 16), -1);
    EXPECT_EQ(QLV_Open("TRAM", 5), -1);  // a mode of no meaning
    EXPECT_EQ(QLV_Create("TRAM", 1), -1);
    // Only plain names inside the working folder are accepted: empty ones, dot names and those
    // with a slash are refused by all three calls.
    for (const char* name : {"", ".", "..", "../CSET", "/tmp/CSET", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QLV_Open(name, 18), -1);
        EXPECT_EQ(QLV_Create(name, 0), -1);
        EXPECT_EQ(QLV_Delete(name), -1);
    }
    EXPECT_EQ(QLV_Delete("TRAM"), 0);
    EXPECT_EQ(QLV_Delete("TRAM"), -1);  // missing: harmless

    // The table is small; when it is full an open fails, and a close frees a handle.
    std::ofstream("F") << "f";
    std::vector<int> open;
    // Opens the same file until the table is full; the failed open gives -1, which ends the loop
    // and is not stored.
    for (int h2; (h2 = QLV_Open("F", 16)) > 0;) open.push_back(h2);
    EXPECT_GE(open.size(), 8u);
    EXPECT_EQ(QLV_Open("F", 16), -1);
    QLV_Close(open.back());
    EXPECT_GT(QLV_Open("F", 16), 0);
}

}  // namespace
