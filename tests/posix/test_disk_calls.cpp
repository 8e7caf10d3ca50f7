// The system's own disk calls (DiskCalls::system()), held to what the disk's walk
// takes of them on every system: a folder of the path opens only as a folder and
// never through a link; an entry opens as itself, whatever it is; a listing hands
// over every name once, however many blocks it takes; a link's target is read from
// the link's own entry. A port's calls pass here before the disk's tests run on them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "posix/DiskCalls.h"

namespace velmor {
namespace {

class SystemDiskCalls : public ::testing::Test {
protected:
    void SetUp() override {
        const char* scratch = std::getenv("TMPDIR");
        std::string pattern = std::string(scratch != nullptr && *scratch ? scratch : "/tmp") +
                              "/velmor-disk-calls-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        base = pattern;
        ASSERT_EQ(::mkdir(at("folder").c_str(), 0755), 0);
        std::ofstream(at("folder/file")) << "content";
        ASSERT_EQ(::symlink("folder", at("to-folder").c_str()), 0);
        ASSERT_EQ(::symlink("folder/file", at("to-file").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
        top = calls.openStart(base.c_str());
        ASSERT_GE(top, 0) << std::strerror(errno);
    }
    void TearDown() override {
        if (top >= 0) calls.close(top);
        const std::string command = "rm -rf '" + base + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string at(const std::string& relative) const { return base + "/" + relative; }
    // What fstat says the descriptor is, and closes it.
    mode_t kindOf(int fd) {
        struct stat info {};
        EXPECT_EQ(calls.fstat(fd, &info), 0) << std::strerror(errno);
        calls.close(fd);
        return info.st_mode & S_IFMT;
    }

    DiskCalls& calls = DiskCalls::system();
    std::string base;
    int top = -1;
};

TEST_F(SystemDiskCalls, AFolderOfThePathIsAFolderAndNeverALink) {
    struct Case {
        const char* name;
        int error;  // 0: opened as a folder
    };
    const Case kCases[] = {
        {"folder", 0},          {"file", ENOTDIR},
        {"to-folder", ENOTDIR},  // or ELOOP: a link is refused, not followed
        {"dangling", ENOTDIR},  {"missing", ENOENT},
    };
    std::ofstream(at("file")) << "x";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const int fd = calls.openFolder(top, c.name);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << std::strerror(errno);
            // A handle to walk from: the entries below it open through it.
            const int file = calls.openat(fd, "file", O_WRONLY | O_CLOEXEC, 0);
            EXPECT_GE(file, 0) << std::strerror(errno);
            if (file >= 0) calls.close(file);
            EXPECT_EQ(kindOf(fd), S_IFDIR);
        } else {
            const int error = errno;
            EXPECT_LT(fd, 0);
            if (c.error == ENOTDIR)
                EXPECT_TRUE(error == ENOTDIR || error == ELOOP) << std::strerror(error);
            else
                EXPECT_EQ(error, c.error) << std::strerror(error);
        }
    }
}

TEST_F(SystemDiskCalls, AnEntryOpensAsItselfAndALinkIsReadThroughIt) {
    struct Case {
        const char* name;
        mode_t kind;
        const char* target;  // a link's
    };
    const Case kCases[] = {
        {"folder", S_IFDIR, nullptr},     {"folder/file", S_IFREG, nullptr},
        {"to-folder", S_IFLNK, "folder"}, {"to-file", S_IFLNK, "folder/file"},
        {"dangling", S_IFLNK, "nowhere"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const int fd = calls.openEntry(top, c.name);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        if (c.target != nullptr) {
            char buffer[64];
            const ssize_t length = calls.readLink(fd, buffer, sizeof buffer);
            ASSERT_GE(length, 0) << std::strerror(errno);
            EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), c.target);
            // A target that may not fit fills the buffer: the disk takes that as too long.
            EXPECT_EQ(calls.readLink(fd, buffer, 4), 4);
        }
        EXPECT_EQ(kindOf(fd), c.kind);
    }
    const int missing = calls.openEntry(top, "missing");
    const int error = errno;
    EXPECT_LT(missing, 0);
    EXPECT_EQ(error, ENOENT);
}

TEST_F(SystemDiskCalls, AStartIsFoundThroughLinks) {
    const std::string through = at("to-folder");
    const int fd = calls.openStart(through.c_str());
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const int file = calls.openat(fd, "file", O_WRONLY | O_CLOEXEC, 0);
    EXPECT_GE(file, 0) << std::strerror(errno);
    if (file >= 0) calls.close(file);
    calls.close(fd);
    const int root = calls.openStart("/");
    ASSERT_GE(root, 0) << std::strerror(errno);
    EXPECT_EQ(kindOf(root), S_IFDIR);
}

// Names of every length up to the longest, more than one block holds.
TEST_F(SystemDiskCalls, AListingHandsOverEveryNameOnce) {
    class Counting final : public FolderNames {
    public:
        void take(std::string_view name) override { ++seen[std::string(name)]; }
        std::map<std::string, int> seen;
    };
    ASSERT_EQ(::mkdir(at("many").c_str(), 0755), 0);
    std::map<std::string, int> expected = {{".", 1}, {"..", 1}};
    for (int i = 1; i <= 255; ++i) {
        std::string name = std::to_string(i) + "-";
        name.resize(static_cast<std::size_t>(i), 'n');
        std::ofstream(at("many/" + name)) << "";
        expected[name] = 1;
    }
    const int folder = calls.openFolder(top, "many");
    ASSERT_GE(folder, 0) << std::strerror(errno);
    const int listing = calls.openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    ASSERT_GE(listing, 0) << std::strerror(errno);
    Counting names;
    int blocks = 0;
    for (ssize_t got; (got = calls.listNames(listing, names)) != 0; ++blocks)
        ASSERT_GT(got, 0) << std::strerror(errno);
    EXPECT_GT(blocks, 1) << "the names fit one block: the test lists too few";
    EXPECT_EQ(names.seen, expected);
    calls.close(listing);
    calls.close(folder);
}

}  // namespace
}  // namespace velmor
