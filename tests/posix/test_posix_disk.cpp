// The disk services against a temporary directory that stands for drive C:.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pagefile/FileTable.h"
#include "posix/PosixDisk.h"
#include "posix/Waits.h"
#include "runend/RunEnd.h"
#include "support/NoScreen.h"
#include "support/OneSignal.h"
#include "support/RaisedCode.h"
#include "text/Text.h"

namespace velmor {
namespace {

class PosixDiskTest : public ::testing::Test {
public:  // the case tables' set-up steps call the helpers
    // Drive C: is the folder c of a scratch folder, so that a test can put
    // things beside it, outside the drive.
    void SetUp() override {
        const char* scratch = std::getenv("TMPDIR");
        std::string pattern =
            std::string(scratch != nullptr && *scratch ? scratch : "/tmp") + "/velmor-disk-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        base = pattern;
        // Open to other users as far as drive C:, which each test opens as it needs.
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
        top = base + "/c";
        ASSERT_EQ(::mkdir(top.c_str(), 0700), 0) << std::strerror(errno);
        disk = std::make_unique<PosixDisk>(top.c_str());
    }

    void TearDown() override {
        disk.reset();
        const std::string command = "chmod -R u+rwx '" + base + "' && rm -rf '" + base + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string at(const std::string& relative) const { return top + "/" + relative; }
    // A name beside drive C:, in the scratch folder.
    std::string beside(const std::string& relative) const { return base + "/" + relative; }
    void makeFolder(const std::string& relative) const {
        ASSERT_EQ(::mkdir(at(relative).c_str(), 0755), 0) << relative;
    }
    void makeFile(const std::string& relative, const std::string& content) const {
        std::ofstream(at(relative), std::ios::binary) << content;
    }
    static std::string contentOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string content(const std::string& relative) const { return contentOf(at(relative)); }
    bool exists(const std::string& relative) const {
        struct stat info {};
        return ::lstat(at(relative).c_str(), &info) == 0;
    }
    DiskResult write(std::uint32_t handle, std::string_view bytes) {
        return write(*disk, handle, bytes);
    }
    static DiskResult write(PosixDisk& on, std::uint32_t handle, std::string_view bytes) {
        return on.write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        static_cast<std::uint32_t>(bytes.size()));
    }

    std::string base;
    std::string top;
    std::unique_ptr<PosixDisk> disk;
};

TEST_F(PosixDiskTest, MatchesEachPartWithoutRegardToCase) {
    makeFolder("WTools");
    makeFile("WTools/Index.HTM", "old content");
    const DiskResult opened = disk->openForWriting("C:\\WTOOLS\\INDEX.HTM");
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(write(opened.value, "NEW").ok());
    EXPECT_TRUE(disk->close(opened.value).ok());
    EXPECT_EQ(content("WTools/Index.HTM"), "NEW content") << "opening does not cut the file";
    EXPECT_FALSE(exists("wtools")) << "no second folder";
}

// The program names its page wtools/index.htm; the path reaches the disk in
// upper case. An entry spelled as the program names it is used first, then one
// spelled as the path writes it, and only then one that differs in case: the
// first in byte order, whatever order the folder lists them in.
TEST_F(PosixDiskTest, UsesTheProgramsOwnSpellingFirst) {
    struct Case {
        const char* label;
        std::vector<std::string> entries;  // files, and folders ending in a slash
        const char* path;
        const char* chosen;
    };
    const Case kCases[] = {
        // Topic: the page file.
        {"the lower-case name before the name as written and any other",
         {"dir/", "dir/Page.htm", "dir/PAGE.HTM", "dir/page.htm"},
         "C:\\DIR\\PAGE.HTM",
         "dir/page.htm"},
        {"the name as written before any other",
         {"dir/", "dir/Page.htm", "dir/PAGE.HTM"},
         "C:\\DIR\\PAGE.HTM",
         "dir/PAGE.HTM"},
        {"else the first in byte order",
         {"dir/", "dir/Page.htm", "dir/PAGe.htm"},
         "C:\\DIR\\PAGE.HTM",
         "dir/PAGe.htm"},
        // Topic: the folder.
        {"the lower-case folder before the upper-case one",
         {"WTOOLS/", "WTOOLS/INDEX.HTM", "wtools/", "wtools/index.htm"},
         "C:\\WTOOLS\\INDEX.HTM",
         "wtools/index.htm"},
        {"a lone upper-case page and folder stand in",
         {"WTOOLS/", "WTOOLS/INDEX.HTM"},
         "C:\\WTOOLS\\INDEX.HTM",
         "WTOOLS/INDEX.HTM"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        for (const std::string& entry : c.entries) {
            if (entry.back() == '/') {
                makeFolder(entry.substr(0, entry.size() - 1));
            } else {
                makeFile(entry, "old");
            }
        }
        const DiskResult opened = disk->openForWriting(c.path);
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(write(opened.value, "new").value, 3u);
        EXPECT_TRUE(disk->close(opened.value).ok());
        for (const std::string& entry : c.entries) {
            if (entry.back() == '/') continue;
            EXPECT_EQ(content(entry), entry == c.chosen ? "new" : "old") << entry;
        }
    }
}

TEST_F(PosixDiskTest, CreatesAMissingFileInLowerCase) {
    makeFolder("WTOOLS");
    const DiskResult created = disk->create("C:\\WTOOLS\\INDEX.HTM");
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(disk->close(created.value).ok());
    EXPECT_TRUE(exists("WTOOLS/index.htm"));
    EXPECT_FALSE(exists("WTOOLS/INDEX.HTM"));
    EXPECT_TRUE(disk->openForWriting("C:\\WTOOLS\\INDEX.HTM").ok()) << "and finds it again";
}

TEST_F(PosixDiskTest, CreateCutsAnExistingFileOfAnyCase) {
    makeFile("Index.Htm", "old");
    const DiskResult created = disk->create("C:\\INDEX.HTM");
    ASSERT_TRUE(created.ok());
    disk->close(created.value);
    EXPECT_EQ(content("Index.Htm"), "");
    EXPECT_FALSE(exists("index.htm"));
}

// The page that does not exist yet is opened, then created: the create trusts
// what the open's listing found only while the folder is as it was, so an entry
// made or renamed in between is found, and a folder put in the other's place is
// listed anew.
TEST_F(PosixDiskTest, ACreateAfterAFailedOpenSeesTheFolderAsItIsNow) {
    struct Case {
        const char* label;
        std::function<void(PosixDiskTest&)> between;  // done between the open and the create
        const char* page;                             // the file the create makes or cuts
        const char* notMade;                          // a second page that must not appear
    };
    const Case kCases[] = {
        {"nothing changed: the page in lower case", [](PosixDiskTest&) {}, "Dir/page.htm",
         "Dir/PAGE.HTM"},
        {"a page made in another case", [](PosixDiskTest& t) { t.makeFile("Dir/Page.Htm", "old"); },
         "Dir/Page.Htm", "Dir/page.htm"},
        {"a page renamed from another name",
         [](PosixDiskTest& t) {
             ASSERT_EQ(::rename(t.at("Dir/Other.htm").c_str(), t.at("Dir/PAGe.htm").c_str()), 0);
         },
         "Dir/PAGe.htm", "Dir/page.htm"},
        {"another folder in its place",
         [](PosixDiskTest& t) {
             ASSERT_EQ(::rename(t.at("Dir").c_str(), t.beside("old").c_str()), 0);
             t.makeFolder("dIR");
             t.makeFile("dIR/Page.htm", "old");
         },
         "dIR/Page.htm", "dIR/page.htm"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        makeFolder("Dir");
        makeFile("Dir/Other.htm", "old");
        // Times set back, so that a change shows on a clock of any grain.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at("Dir").c_str(), past, 0), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, top.c_str(), past, 0), 0);
        EXPECT_EQ(disk->openForWriting("C:\\DIR\\PAGE.HTM").error, DosError::fileNotFound);
        c.between(*this);
        const DiskResult created = disk->create("C:\\DIR\\PAGE.HTM");
        ASSERT_TRUE(created.ok());
        EXPECT_EQ(write(created.value, "new").value, 3u);
        EXPECT_TRUE(disk->close(created.value).ok());
        EXPECT_EQ(content(c.page), "new");
        EXPECT_FALSE(exists(c.notMade));
    }
}

TEST_F(PosixDiskTest, ReportsWhatIsMissingOrInTheWay) {
    enum class Call { open, create };
    struct Case {
        const char* label;
        std::function<void(PosixDiskTest&)> setUp;
        Call call;
        const char* path;
        DosError error;
        CriticalError critical;
        ExtendedError extended;  // checked for accessDenied only
        const char* mustNotExist;
    };
    const auto nothing = [](PosixDiskTest&) {};
    const Case kCases[] = {
        // Topic: a missing folder or file.
        {"a missing folder when opening", nothing, Call::open, "C:\\WTOOLS\\INDEX.HTM",
         DosError::pathNotFound, CriticalError::none, ExtendedError::none, "wtools"},
        {"a missing folder when creating creates nothing", nothing, Call::create,
         "C:\\WTOOLS\\INDEX.HTM", DosError::pathNotFound, CriticalError::none, ExtendedError::none,
         "wtools"},
        {"a missing file", [](PosixDiskTest& t) { t.makeFolder("wtools"); }, Call::open,
         "C:\\WTOOLS\\INDEX.HTM", DosError::fileNotFound, CriticalError::none, ExtendedError::none,
         "wtools/index.htm"},
        {"a file where a folder should be", [](PosixDiskTest& t) { t.makeFile("wtools", "x"); },
         Call::open, "C:\\WTOOLS\\INDEX.HTM", DosError::pathNotFound, CriticalError::none,
         ExtendedError::none, nullptr},
        {"a file where a folder should be, when creating",
         [](PosixDiskTest& t) { t.makeFile("wtools", "x"); }, Call::create, "C:\\WTOOLS\\INDEX.HTM",
         DosError::pathNotFound, CriticalError::none, ExtendedError::none, nullptr},
        // Topic: a folder in place of the file.
        {"a folder in place of the file",
         [](PosixDiskTest& t) {
             t.makeFolder("wtools");
             t.makeFolder("wtools/index.htm");
         },
         Call::open, "C:\\WTOOLS\\INDEX.HTM", DosError::accessDenied, CriticalError::none,
         ExtendedError::accessDenied, nullptr},
        {"a folder in place of the file, when creating",
         [](PosixDiskTest& t) {
             t.makeFolder("wtools");
             t.makeFolder("wtools/index.htm");
         },
         Call::create, "C:\\WTOOLS\\INDEX.HTM", DosError::accessDenied, CriticalError::none,
         ExtendedError::accessDenied, nullptr},
        // Topic: names that lead off drive C: or to no file.
        {"another drive", nothing, Call::create, "D:\\INDEX.HTM", DosError::pathNotFound,
         CriticalError::none, ExtendedError::none, "index.htm"},
        {"a part that climbs out of the top folder", nothing, Call::create, "C:\\..\\INDEX.HTM",
         DosError::pathNotFound, CriticalError::none, ExtendedError::none, "../index.htm"},
        {"a path that ends at a folder", [](PosixDiskTest& t) { t.makeFolder("wtools"); },
         Call::create, "C:\\WTOOLS\\", DosError::pathNotFound, CriticalError::none,
         ExtendedError::none, nullptr},
        {"two separators in a row name no folder", [](PosixDiskTest& t) { t.makeFolder("wtools"); },
         Call::create, "C:\\WTOOLS\\\\INDEX.HTM", DosError::pathNotFound, CriticalError::none,
         ExtendedError::none, "wtools/index.htm"},
        {"an absolute name after the drive's top", nothing, Call::create, "C:\\/tmp/index.htm",
         DosError::pathNotFound, CriticalError::none, ExtendedError::none, nullptr},
        // Topic: things that are not files.
        {"a named pipe nobody reads fails at once instead of waiting",
         [](PosixDiskTest& t) { ASSERT_EQ(::mkfifo(t.at("pipe").c_str(), 0644), 0); }, Call::open,
         "C:\\PIPE", DosError::none, CriticalError::unknownUnit, ExtendedError::none, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        c.setUp(*this);
        const DiskResult result =
            c.call == Call::open ? disk->openForWriting(c.path) : disk->create(c.path);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.critical, c.critical);
        if (c.error == DosError::accessDenied) {
            EXPECT_EQ(disk->extendedError(), c.extended);
        }
        if (c.mustNotExist != nullptr) {
            EXPECT_FALSE(exists(c.mustNotExist)) << c.mustNotExist;
        }
        if (result.ok()) disk->close(result.value);
    }
}

// The owners a link may have, as the user running VELMOR sees them.
enum class Owner : std::uint8_t { self, root, other };

// Root's runs of the link cases act as an unprivileged user while they make a
// case's entries and call the disk, so that the user's own links and root's
// differ; any other user acts as itself and can make only links of its own.
constexpr uid_t kActingUser = 65534;
constexpr uid_t kOtherUser = 65533;

class ActingUser {
public:
    ActingUser() : changed_(::geteuid() == 0 && ::seteuid(kActingUser) == 0) {}
    ~ActingUser() {
        if (changed_) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    ActingUser(const ActingUser&) = delete;
    ActingUser& operator=(const ActingUser&) = delete;

private:
    bool changed_;
};

class PosixDiskLinks : public PosixDiskTest {
public:
    // A link at a name beside drive C: ("c/wtools", "web/index.htm"), made by
    // the acting user and given its owner afterwards.
    void linkTo(const std::string& target, const std::string& link, Owner owner) {
        ASSERT_EQ(::symlink(target.c_str(), beside(link).c_str()), 0) << link << " -> " << target;
        if (owner != Owner::self) owners.emplace_back(beside(link), owner);
    }
    void folderBeside(const std::string& relative) const {
        ASSERT_EQ(::mkdir(beside(relative).c_str(), 0755), 0) << relative;
    }
    void fileBeside(const std::string& relative, const std::string& content) const {
        std::ofstream(beside(relative), std::ios::binary) << content;
    }
    // Gives the links their owners; false when this process may not.
    bool giveOwners() const {
        for (const auto& [link, owner] : owners) {
            const uid_t uid = owner == Owner::root ? 0 : kOtherUser;
            if (::geteuid() != 0 || ::lchown(link.c_str(), uid, uid) != 0) return false;
        }
        return true;
    }
    std::vector<std::string> entriesOf(const std::string& folder) const {
        std::vector<std::string> names;
        DIR* directory = ::opendir(folder.c_str());
        if (directory == nullptr) return names;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(directory);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::pair<std::string, Owner>> owners;
};

// Links on the way to the page file. The user's own links and root's are
// followed wherever they lead; a link that someone else owns is refused at any
// part of the path, whether its target exists or not, and nothing is cut,
// written or created through it. In every case the file outside.htm that the
// user keeps beside drive C: stays as it was, and nothing is added beside it.
TEST_F(PosixDiskLinks, FollowsOnlyTheUsersOwnLinksAndRoots) {
    enum class Call { open, create };
    struct Case {
        const char* label;
        std::function<void(PosixDiskLinks&)> setUp;
        Call call;
        DosError error;
        const char* page = nullptr;    // beside drive C:, where the page lands ("page")
        bool device = false;           // the page is a character device
        const char* absent = nullptr;  // beside drive C:, a name that must not appear
    };
    const auto wtools = [](PosixDiskLinks& t) { t.makeFolder("wtools"); };
    const Case kCases[] = {
        // Topic: the user's own links and root's are followed.
        {"the user's own wtools link to a web folder",
         [](PosixDiskLinks& t) {
             t.folderBeside("web");
             t.linkTo("../web", "c/wtools", Owner::self);
         },
         Call::create, DosError::none, "web/index.htm"},
        {"the user's own absolute link to a folder with the page in it",
         [](PosixDiskLinks& t) {
             t.folderBeside("web");
             t.fileBeside("web/index.htm", "old");
             t.linkTo(t.beside("web"), "c/wtools", Owner::self);
         },
         Call::open, DosError::none, "web/index.htm"},
        {"the user's own link to a page elsewhere",
         [=](PosixDiskLinks& t) {
             wtools(t);
             t.folderBeside("web");
             t.fileBeside("web/page.htm", "old");
             t.linkTo("../../web/page.htm", "c/wtools/index.htm", Owner::self);
         },
         Call::open, DosError::none, "web/page.htm"},
        {"the user's own dangling link creates the file it names",
         [=](PosixDiskLinks& t) {
             wtools(t);
             t.folderBeside("web");
             t.linkTo("../../web/new.htm", "c/wtools/index.htm", Owner::self);
         },
         Call::create, DosError::none, "web/new.htm"},
        {"the user's own dangling link is a missing file when opening",
         [=](PosixDiskLinks& t) {
             wtools(t);
             t.folderBeside("web");
             t.linkTo("../../web/new.htm", "c/wtools/index.htm", Owner::self);
         },
         Call::open, DosError::fileNotFound, nullptr, false, "web/new.htm"},
        {"the user's own links inside a link's target",
         [](PosixDiskLinks& t) {
             t.folderBeside("web");
             t.folderBeside("web/site");
             t.linkTo("../web", "c/hop", Owner::self);
             t.linkTo("hop/site/", "c/wtools", Owner::self);
         },
         Call::create, DosError::none, "web/site/index.htm"},
        {"a link that root made to /dev/null",
         [=](PosixDiskLinks& t) {
             wtools(t);
             t.linkTo("/dev/null", "c/wtools/index.htm", Owner::root);
         },
         Call::open, DosError::none, nullptr, true},
        // Topic: another user's links are refused, and nothing passes through them.
        {"another user's link to a file outside",
         [=](PosixDiskLinks& t) {
             wtools(t);
             t.linkTo("../../outside.htm", "c/wtools/index.htm", Owner::other);
         },
         Call::open, DosError::accessDenied},
        {"another user's link to a file outside is not cut by a create",
         [=](PosixDiskLinks& t) {
             wtools(t);
             t.linkTo("../../outside.htm", "c/wtools/index.htm", Owner::other);
         },
         Call::create, DosError::accessDenied},
        {"another user's dangling link creates nothing",
         [=](PosixDiskLinks& t) {
             wtools(t);
             t.linkTo(t.beside("new.htm"), "c/wtools/index.htm", Owner::other);
         },
         Call::create, DosError::accessDenied},
        {"another user's dangling link is no missing file when opening",
         [=](PosixDiskLinks& t) {
             wtools(t);
             t.linkTo(t.beside("new.htm"), "c/wtools/index.htm", Owner::other);
         },
         Call::open, DosError::accessDenied},
        {"another user's wtools link to a folder",
         [](PosixDiskLinks& t) { t.linkTo("..", "c/wtools", Owner::other); }, Call::create,
         DosError::accessDenied},
        {"another user's link that stays inside drive C:",
         [](PosixDiskLinks& t) {
             t.makeFolder("site");
             t.linkTo("site", "c/wtools", Owner::other);
         },
         Call::create, DosError::accessDenied, nullptr, false, "c/site/index.htm"},
        {"another user's link inside the user's own link's target",
         [](PosixDiskLinks& t) {
             t.folderBeside("web");
             t.linkTo("../web", "c/wtools", Owner::self);
             t.linkTo("../outside.htm", "web/index.htm", Owner::other);
         },
         Call::open, DosError::accessDenied},
        {"another user's link to /dev/null",
         [=](PosixDiskLinks& t) {
             wtools(t);
             t.linkTo("/dev/null", "c/wtools/index.htm", Owner::other);
         },
         Call::open, DosError::accessDenied},
        // Topic: links that lead nowhere.
        {"a link that leads to itself",
         [=](PosixDiskLinks& t) {
             wtools(t);
             t.linkTo("index.htm", "c/wtools/index.htm", Owner::self);
         },
         Call::open, DosError::pathNotFound},
        {"a link to a folder that is not there",
         [](PosixDiskLinks& t) { t.linkTo("../missing", "c/wtools", Owner::self); }, Call::create,
         DosError::pathNotFound, nullptr, false, "missing"},
        {"a link through a file",
         [](PosixDiskLinks& t) { t.linkTo("../outside.htm/web", "c/wtools", Owner::self); },
         Call::create, DosError::pathNotFound},
    };
    int skipped = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        owners.clear();
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(base.c_str(), kActingUser, kActingUser), 0);
            ASSERT_EQ(::chown(top.c_str(), kActingUser, kActingUser), 0);
        }
        {
            ActingUser acting;
            if (::access(base.c_str(), W_OK | X_OK) != 0)
                GTEST_SKIP() << "the acting user cannot reach " << base;
            fileBeside("outside.htm", "keep");
            c.setUp(*this);
        }
        if (!giveOwners()) {
            ++skipped;  // a link of root's or another user's needs root to make
            continue;
        }
        ActingUser acting;
        PosixDisk rowDisk(top.c_str());
        const DiskResult result = c.call == Call::open
                                      ? rowDisk.openForWriting("C:\\WTOOLS\\INDEX.HTM")
                                      : rowDisk.create("C:\\WTOOLS\\INDEX.HTM");
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.critical, CriticalError::none);
        if (c.error == DosError::accessDenied) {
            EXPECT_EQ(rowDisk.extendedError(), ExtendedError::accessDenied);
        }
        if (result.ok()) {
            EXPECT_EQ(rowDisk.isCharacterDevice(result.value), c.device);
            EXPECT_EQ(write(rowDisk, result.value, "page").value, 4u);
            EXPECT_TRUE(rowDisk.close(result.value).ok());
        }
        if (c.page != nullptr) {
            EXPECT_EQ(contentOf(beside(c.page)), "page") << c.page;
        }
        if (c.absent != nullptr) {
            struct stat info {};
            EXPECT_NE(::lstat(beside(c.absent).c_str(), &info), 0) << c.absent;
        }
        EXPECT_EQ(contentOf(beside("outside.htm")), "keep") << "the file outside is untouched";
        for (const std::string& name : entriesOf(base)) {
            EXPECT_TRUE(name == "c" || name == "outside.htm" || name == "web")
                << name << ": nothing is made beside drive C:";
        }
    }
    if (skipped > 0) GTEST_SKIP() << skipped << " cases need root to give their links an owner";
}

// Runs the body in a child process under an unprivileged user, for checks that
// root's bypass of file permissions would spoil. The body's return value is the
// child's exit code: 0 for a pass.
int runUnprivileged(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(PosixDiskTest, ARefusedFileIsAccessDeniedWithNoSharingViolation) {
    makeFolder("wtools");
    makeFile("wtools/index.htm", "kept");
    ASSERT_EQ(::chmod(at("wtools/index.htm").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    const int outcome = runUnprivileged([this] {
        // The probe: is the read-only file writable for this process anyway?
        const int probe = ::open(at("wtools/index.htm").c_str(), O_WRONLY);
        if (probe >= 0) return 77;
        PosixDisk childDisk(top.c_str());
        const DiskResult opened = childDisk.openForWriting("C:\\WTOOLS\\INDEX.HTM");
        if (opened.error != DosError::accessDenied) return 1;
        if (childDisk.extendedError() != ExtendedError::accessDenied) return 2;
        const DiskResult created = childDisk.create("C:\\WTOOLS\\INDEX.HTM");
        if (created.error != DosError::accessDenied) return 3;
        return 0;
    });
    if (outcome == 77) GTEST_SKIP() << "no unprivileged user to run as: permissions are bypassed";
    EXPECT_EQ(outcome, 0) << "1: open, 2: extended error, 3: create";
    EXPECT_EQ(content("wtools/index.htm"), "kept");
}

// A folder that may be searched but not listed: only the name as written or in
// lower case can be found in it.
TEST_F(PosixDiskTest, AFolderThatCannotBeListedServesExactNames) {
    makeFolder("wtools");
    makeFile("wtools/index.htm", "old");
    makeFile("wtools/Other.htm", "old");
    ASSERT_EQ(::chmod(at("wtools/index.htm").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(at("wtools/Other.htm").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(at("wtools").c_str(), 0311), 0);
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    const int outcome = runUnprivileged([this] {
        const int probe = ::open(at("wtools").c_str(), O_RDONLY | O_DIRECTORY);
        if (probe >= 0) return 77;  // listed anyway: permissions are bypassed
        PosixDisk childDisk(top.c_str());
        const DiskResult lower = childDisk.openForWriting("C:\\WTOOLS\\INDEX.HTM");
        if (!lower.ok()) return 1;
        childDisk.close(lower.value);
        const DiskResult mixed = childDisk.openForWriting("C:\\WTOOLS\\OTHER.HTM");
        if (mixed.error != DosError::fileNotFound) return 2;
        return 0;
    });
    if (outcome == 77) GTEST_SKIP() << "no unprivileged user to run as: permissions are bypassed";
    EXPECT_EQ(outcome, 0) << "1: the lower-case name, 2: a name in another case";
}

// Two runs at once: the page that one run has opened or created is held until
// it is closed. The other run's open is the sharing violation, and its create
// is stopped by it before it cuts anything; a character device is shared.
TEST_F(PosixDiskTest, APageThatAnotherRunHoldsIsLeftAsItIs) {
    enum class Call { open, create };
    struct Case {
        const char* label;
        bool device;  // the page is a link to /dev/null
        Call holder;
        Call other;
        DosError error;
        CriticalError critical;
    };
    const Case kCases[] = {
        // Topic: a page file.
        {"opened by one run, then opened", false, Call::open, Call::open, DosError::accessDenied,
         CriticalError::none},
        {"opened by one run, then created", false, Call::open, Call::create, DosError::none,
         CriticalError::other},
        {"created by one run, then opened", false, Call::create, Call::open, DosError::accessDenied,
         CriticalError::none},
        {"created by one run, then created", false, Call::create, Call::create, DosError::none,
         CriticalError::other},
        // Topic: a character device.
        {"a device opened by one run, then opened", true, Call::open, Call::open, DosError::none,
         CriticalError::none},
        {"a device opened by one run, then created", true, Call::open, Call::create, DosError::none,
         CriticalError::none},
    };
    const char* path = "C:\\WTOOLS\\INDEX.HTM";
    auto call = [path](PosixDisk& run, Call which) {
        return which == Call::open ? run.openForWriting(path) : run.create(path);
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        makeFolder("wtools");
        if (c.device) {
            ASSERT_EQ(::symlink("/dev/null", at("wtools/index.htm").c_str()), 0);
        } else {
            makeFile("wtools/index.htm", "old page");
        }
        PosixDisk other(top.c_str());
        const DiskResult held = call(*disk, c.holder);
        ASSERT_TRUE(held.ok());
        const std::string before = content("wtools/index.htm");

        const DiskResult refused = call(other, c.other);
        EXPECT_EQ(refused.error, c.error);
        EXPECT_EQ(refused.critical, c.critical);
        if (!c.device) {
            EXPECT_EQ(other.extendedError(), ExtendedError::sharingViolation);
            EXPECT_EQ(content("wtools/index.htm"), before) << "the held page is not touched";
        }
        if (refused.ok()) other.close(refused.value);

        // The holder's page is whole, and the lock goes with the close.
        EXPECT_EQ(write(held.value, "new").value, 3u);
        EXPECT_TRUE(disk->close(held.value).ok());
        if (!c.device) {
            EXPECT_EQ(content("wtools/index.htm"), c.holder == Call::open ? "new page" : "new");
        }
        const DiskResult afterwards = call(other, c.other);
        EXPECT_TRUE(afterwards.ok()) << "free again once the holder has closed it";
        if (afterwards.ok()) other.close(afterwards.value);
    }
}

// A page made by this run is created, closed and opened again: the open hands
// out the create's own descriptor, which stays locked in between, so another
// run cannot take the page from under it there.
TEST_F(PosixDiskTest, APageJustCreatedStaysHeldUntilItIsOpenedAgain) {
    makeFolder("wtools");
    PosixDisk other(top.c_str());
    const DiskResult created = disk->create("C:\\WTOOLS\\INDEX.HTM");
    ASSERT_TRUE(created.ok());
    ASSERT_TRUE(disk->close(created.value).ok());
    EXPECT_EQ(other.openForWriting("C:\\WTOOLS\\INDEX.HTM").error, DosError::accessDenied);
    EXPECT_EQ(other.extendedError(), ExtendedError::sharingViolation);

    const DiskResult opened = disk->openForWriting("C:\\WTOOLS\\INDEX.HTM");
    ASSERT_TRUE(opened.ok());
    EXPECT_NE(opened.value, created.value) << "a handle of its own";
    EXPECT_EQ(write(opened.value, "new").value, 3u);
    EXPECT_TRUE(disk->close(opened.value).ok());
    EXPECT_EQ(content("wtools/index.htm"), "new");
    const DiskResult afterwards = other.openForWriting("C:\\WTOOLS\\INDEX.HTM");
    EXPECT_TRUE(afterwards.ok()) << "free once the page is closed";
    if (afterwards.ok()) other.close(afterwards.value);
}

TEST_F(PosixDiskTest, AZeroLengthWriteCutsTheFileAtThePosition) {
    makeFile("page.htm", "0123456789");
    const DiskResult opened = disk->openForWriting("C:\\PAGE.HTM");
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(content("page.htm"), "0123456789");
    const DiskResult cutAtStart = disk->write(opened.value, nullptr, 0);
    EXPECT_TRUE(cutAtStart.ok());
    EXPECT_EQ(content("page.htm"), "");
    EXPECT_EQ(write(opened.value, "abc").value, 3u);
    EXPECT_TRUE(disk->write(opened.value, nullptr, 0).ok());
    EXPECT_EQ(content("page.htm"), "abc") << "a cut after writing keeps what was written";
    disk->close(opened.value);
}

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, nullptr, &savedAction_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, nullptr);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    struct sigaction savedAction_ {};
    bool ok_ = false;
};

TEST_F(PosixDiskTest, AWriteThatRunsOutOfRoomIsShortNotAnError) {
    const DiskResult created = disk->create("C:\\PAGE.HTM");
    ASSERT_TRUE(created.ok());
    {
        FileSizeLimit limit(10);
        if (!limit.ok()) GTEST_SKIP() << "cannot set a file-size limit";
        const DiskResult first = write(created.value, "01234567890123456789");
        EXPECT_TRUE(first.ok());
        EXPECT_EQ(first.value, 10u) << "the bytes that fit";
        const DiskResult second = write(created.value, "abc");
        EXPECT_TRUE(second.ok());
        EXPECT_EQ(second.value, 0u) << "no room at all: a write of none";
    }
    disk->close(created.value);
    EXPECT_EQ(content("page.htm"), "0123456789");
}

TEST_F(PosixDiskTest, ALinkToACharacterDeviceOpensAsOne) {
    ASSERT_EQ(::symlink("/dev/null", at("NUL.TXT").c_str()), 0);
    makeFile("plain.txt", "");
    const DiskResult device = disk->openForWriting("C:\\nul.txt");
    ASSERT_TRUE(device.ok());
    EXPECT_TRUE(disk->isCharacterDevice(device.value));
    EXPECT_TRUE(disk->setRawMode(device.value));
    EXPECT_EQ(write(device.value, "x").value, 1u);
    EXPECT_TRUE(disk->write(device.value, nullptr, 0).ok()) << "nothing to cut on a device";
    const DiskResult file = disk->openForWriting("C:\\PLAIN.TXT");
    ASSERT_TRUE(file.ok());
    EXPECT_FALSE(disk->isCharacterDevice(file.value));
    disk->close(device.value);
    disk->close(file.value);
}

// A path follows at most 40 links, as the kernel's own lookup does: one that
// needs more goes round in a circle, and its folder is not found. Nothing is
// cut or created through such a path.
TEST_F(PosixDiskTest, FollowsFortyLinksAndNoMore) {
    enum class Chain { toThePage, toItsFolder };
    struct Case {
        const char* label;
        Chain chain;
        int links;
        DosError error;
    };
    const Case kCases[] = {
        {"40 links to the page", Chain::toThePage, 40, DosError::none},
        {"41 links to the page", Chain::toThePage, 41, DosError::pathNotFound},
        {"40 links to its folder", Chain::toItsFolder, 40, DosError::none},
        {"41 links to its folder", Chain::toItsFolder, 41, DosError::pathNotFound},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        // wtools/index.htm (or wtools) is the first link, link1 to link(n-1) the
        // others; the last leads to site/page.htm (or site).
        makeFolder("site");
        makeFile("site/page.htm", "old");
        const bool toPage = c.chain == Chain::toThePage;
        if (toPage) makeFolder("wtools");
        const std::string up = toPage ? "../" : "";
        auto link = [&](int i) {
            if (i == 0) return std::string(toPage ? "wtools/index.htm" : "wtools");
            return (toPage ? "wtools/link" : "link") + std::to_string(i);
        };
        for (int i = 0; i < c.links; ++i) {
            const std::string target = i + 1 < c.links ? "link" + std::to_string(i + 1)
                                                       : up + (toPage ? "site/page.htm" : "site");
            ASSERT_EQ(::symlink(target.c_str(), at(link(i)).c_str()), 0) << link(i);
        }
        const char* const page = toPage ? "site/page.htm" : "site/index.htm";
        const DiskResult created = disk->create("C:\\WTOOLS\\INDEX.HTM");
        EXPECT_EQ(created.error, c.error);
        if (!created.ok()) {
            EXPECT_EQ(content("site/page.htm"), "old");
            EXPECT_FALSE(exists("site/index.htm"));
            continue;
        }
        EXPECT_TRUE(write(created.value, "new").ok());
        EXPECT_TRUE(disk->close(created.value).ok());
        EXPECT_EQ(content(page), "new");
    }
}

TEST_F(PosixDiskTest, OnlyItsOwnHandlesAreValid) {
    const DiskResult created = disk->create("C:\\A.TXT");
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(disk->close(created.value).ok());
    struct Case {
        const char* label;
        std::function<DiskResult()> call;
    };
    const Case kCases[] = {
        {"closing a handle twice", [&] { return disk->close(created.value); }},
        {"writing to a closed handle", [&] { return write(created.value, "x"); }},
        {"writing to standard output's handle", [&] { return write(1, "x"); }},
        {"closing standard input's handle", [&] { return disk->close(0); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.call().error, DosError::invalidHandle);
    }
    EXPECT_NE(::fcntl(0, F_GETFD), -1) << "standard input is still open";
}

// The channel closes a handle once more after a critical error; by then the
// number that the descriptor had may belong to a file opened since.
TEST_F(PosixDiskTest, AClosedHandleNeverNamesALaterFile) {
    const DiskResult first = disk->create("C:\\A.TXT");
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(disk->close(first.value).ok());
    const DiskResult second = disk->create("C:\\B.TXT");
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.value, first.value) << "a handle number is not given twice";

    EXPECT_EQ(disk->close(first.value).error, DosError::invalidHandle);
    EXPECT_EQ(write(first.value, "stale").error, DosError::invalidHandle);
    EXPECT_EQ(write(second.value, "b").value, 1u) << "the later file is still open";
    EXPECT_TRUE(disk->close(second.value).ok());
    EXPECT_EQ(content("a.txt"), "");
    EXPECT_EQ(content("b.txt"), "b");
}

// A device that takes nothing (/dev/full) has failed; reported as a write of
// none it would pass for a device that wrote one byte fewer than asked.
TEST_F(PosixDiskTest, ADeviceThatTakesNothingHasFailed) {
    struct stat info {};
    if (::stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode))
        GTEST_SKIP() << "no /dev/full on this machine";
    ASSERT_EQ(::symlink("/dev/full", at("full").c_str()), 0);
    const DiskResult device = disk->openForWriting("C:\\FULL");
    ASSERT_TRUE(device.ok());
    ASSERT_TRUE(disk->isCharacterDevice(device.value));
    const DiskResult written = write(device.value, "x");
    EXPECT_EQ(written.critical, CriticalError::other);
    EXPECT_FALSE(written.ok());
    disk->close(device.value);
}

TEST_F(PosixDiskTest, DriveCIsTheOnlyDriveAndStandsAtItsTop) {
    EXPECT_EQ(disk->currentDrive(), 'C');
    std::string folder = "unchanged";
    EXPECT_TRUE(disk->currentFolder('C', folder));
    EXPECT_EQ(folder, "");
    for (char drive : {'A', 'D', 'Z'}) {
        SCOPED_TRACE(drive);
        EXPECT_FALSE(disk->currentFolder(drive, folder));
    }
}

// The disk services' system calls, each recorded and then made by the system's
// own (DiskCalls::system()), with the calls that a rule names made to fail:
// every such call fails with the rule's errno, except an interruption, which
// comes once (the call made again then goes through, as after a signal).
class RecordingCalls final : public DiskCalls {
public:
    enum class Kind : std::uint8_t {
        openStart,
        openFolder,
        openEntry,
        listNames,
        readLink,
        openat,
        fstat,
        flock,
        ftruncate,
        write,
        fdatasync,
        fsync,
        close,
    };
    struct Call {
        Kind kind;
        std::string name{};  // the name an open opens
        int flags = 0;       // and openat's flags
    };
    using Rule = std::function<bool(const Call&)>;

    void failWith(int error, Rule rule) {
        error_ = error;
        rule_ = std::move(rule);
    }
    // The calls in a form a reader can hold against the code: "open folder
    // wtools", "fstat", ...
    std::vector<std::string> names() const {
        static const char* const kNames[] = {
            "open start", "open folder", "open entry", "list names", "read link", "open", "fstat",
            "flock",      "ftruncate",   "write",      "fdatasync",  "fsync",     "close"};
        std::vector<std::string> all;
        for (const Call& call : calls) {
            std::string name = kNames[static_cast<int>(call.kind)];
            if (call.kind == Kind::openat)
                name += (call.flags & O_CREAT) != 0       ? " create"
                        : (call.flags & O_DIRECTORY) != 0 ? " list"
                                                          : " write";
            if (call.kind == Kind::openFolder || call.kind == Kind::openEntry ||
                call.kind == Kind::openat)
                name += " " + call.name;
            all.push_back(std::move(name));
        }
        return all;
    }

    std::vector<Call> calls;
    int fired = 0;  // the calls made to fail

    int openStart(const char* path) override {
        return failing({Kind::openStart, path}) ? -1 : system_.openStart(path);
    }
    int openFolder(int folder, const char* name) override {
        return failing({Kind::openFolder, name}) ? -1 : system_.openFolder(folder, name);
    }
    int openEntry(int folder, const char* name) override {
        return failing({Kind::openEntry, name}) ? -1 : system_.openEntry(folder, name);
    }
    ssize_t listNames(int listing, FolderNames& names) override {
        return failing({Kind::listNames}) ? -1 : system_.listNames(listing, names);
    }
    ssize_t readLink(int entry, char* buffer, std::size_t size) override {
        return failing({Kind::readLink}) ? -1 : system_.readLink(entry, buffer, size);
    }
    int openat(int folder, const char* name, int flags, mode_t mode) override {
        return failing({Kind::openat, name, flags}) ? -1
                                                    : system_.openat(folder, name, flags, mode);
    }
    int fstat(int fd, struct stat* info) override {
        return failing({Kind::fstat}) ? -1 : system_.fstat(fd, info);
    }
    int flock(int fd, int operation) override {
        return failing({Kind::flock}) ? -1 : system_.flock(fd, operation);
    }
    int ftruncate(int fd, off_t length) override {
        return failing({Kind::ftruncate}) ? -1 : system_.ftruncate(fd, length);
    }
    ssize_t write(int fd, const void* bytes, std::size_t count) override {
        return failing({Kind::write}) ? -1 : system_.write(fd, bytes, count);
    }
    int fdatasync(int fd) override {
        return failing({Kind::fdatasync}) ? -1 : system_.fdatasync(fd);
    }
    int fsync(int fd) override { return failing({Kind::fsync}) ? -1 : system_.fsync(fd); }
    int close(int fd) override {
        calls.push_back({Kind::close});  // never made to fail: the descriptor would stay
        return system_.close(fd);
    }

private:
    bool failing(Call call) {
        calls.push_back(std::move(call));
        if (!rule_ || !rule_(calls.back())) return false;
        if (error_ == EINTR && fired > 0) return false;
        ++fired;
        errno = error_;
        return true;
    }
    DiskCalls& system_ = DiskCalls::system();
    int error_ = 0;
    Rule rule_;
};

constexpr std::string_view kPageName = "c:\\wtools\\index.htm";

// Each call on the way to the page file, with each condition the system may
// report there, gives the status of that condition: only a folder that is not
// there is "Path not found"; the descriptor limits are "Too many files", the
// system's memory "Out of memory", a failing disk the critical error "Device
// I/O error"; a call that a signal interrupted is made again.
TEST_F(PosixDiskTest, EachCallOnTheWayGivesTheStatusOfItsCondition) {
    using Call = RecordingCalls::Call;
    using Kind = RecordingCalls::Kind;
    enum class Page : std::uint8_t { old, none };
    struct Site {
        const char* label;
        Page page;
        const char* folder;  // the page's folder, as it is spelled on the disk
        RecordingCalls::Rule rule;
        bool missingFolder;  // ENOENT and ENOTDIR mean a folder that is not there
    };
    const Site kSites[] = {
        {"the start folder", Page::old, "wtools",
         [](const Call& c) { return c.kind == Kind::openStart; }, true},
        {"a folder of the path", Page::old, "wtools",
         [](const Call& c) {
             return (c.kind == Kind::openFolder || c.kind == Kind::openEntry) && c.name == "wtools";
         },
         true},
        {"the listing of a folder", Page::old, "WTools",
         [](const Call& c) { return c.kind == Kind::listNames; }, false},
        {"the open of the page", Page::old, "wtools",
         [](const Call& c) {
             return c.kind == Kind::openat && c.name == "index.htm" && !(c.flags & O_CREAT);
         },
         false},
        {"the create of the page", Page::none, "wtools",
         [](const Call& c) { return c.kind == Kind::openat && (c.flags & O_CREAT); }, false},
        {"the lock of an old page", Page::old, "wtools",
         [](const Call& c) { return c.kind == Kind::flock; }, false},
        {"the lock of a new page", Page::none, "wtools",
         [](const Call& c) { return c.kind == Kind::flock; }, false},
    };
    struct Condition {
        int error;
        ErrorCode code;  // 0: the page is open
    };
    const Condition kConditions[] = {
        {EMFILE, error::tooManyFiles},
        {ENFILE, error::tooManyFiles},
        {ENOMEM, error::outOfMemory},
        {EIO, error::deviceIoError},
        {EINTR, 0},
        {ENOENT, error::pathNotFound},
        {ENOTDIR, error::pathNotFound},
    };
    for (const Site& site : kSites) {
        for (const Condition& c : kConditions) {
            if ((c.error == ENOENT || c.error == ENOTDIR) && !site.missingFolder) continue;
            SCOPED_TRACE(std::string(site.label) + ", " + std::strerror(c.error));
            TearDown();
            SetUp();
            makeFolder(site.folder);
            if (site.page == Page::old) makeFile(std::string(site.folder) + "/index.htm", "old");
            RecordingCalls calls;
            calls.failWith(c.error, site.rule);
            PosixDisk failing(top.c_str(), nullptr, calls);
            FileTable files(failing, testing::noScreen());
            if (c.code == 0) {
                files.openFile(TextValue::fixed(kPageName), 1);
                EXPECT_TRUE(files.isOpen(1));
                files.closeFiles({1});
            } else {
                EXPECT_TRUE(
                    raises(c.code, [&] { files.openFile(TextValue::fixed(kPageName), 1); }));
            }
            EXPECT_GT(calls.fired, 0) << "the call was made";
        }
    }
}

// The page is on the disk before the close says so: what was written is
// synced, and a disk that cannot keep it gives the error of a block write that
// failed. The channel is released, and its descriptor closed, in any case.
TEST_F(PosixDiskTest, APageIsSyncedBeforeItIsClosed) {
    using Kind = RecordingCalls::Kind;
    struct Case {
        const char* label;
        int error;       // of fdatasync; 0: it succeeds
        ErrorCode code;  // 0: the close succeeds
    };
    const Case kCases[] = {
        {"synced", 0, 0},
        {"a full disk", ENOSPC, error::diskFull},
        {"a quota", EDQUOT, error::diskFull},
        {"a failing disk", EIO, error::deviceIoError},
        {"a file system that cannot sync", EINVAL, 0},
        {"an interrupted sync is made again", EINTR, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        makeFolder("wtools");
        makeFile("wtools/index.htm", "old");
        RecordingCalls calls;
        if (c.error != 0)
            calls.failWith(c.error, [](const RecordingCalls::Call& call) {
                return call.kind == Kind::fdatasync;
            });
        PosixDisk syncing(top.c_str(), nullptr, calls);
        FileTable files(syncing, testing::noScreen());
        files.openFile(TextValue::fixed(kPageName), 1);
        files.selectChannel(1);
        files.printLine(TextValue::fixed("<HTML>"));
        calls.calls.clear();
        if (c.code == 0) {
            files.closeFiles({1});
        } else {
            EXPECT_TRUE(raises(c.code, [&] { files.closeFiles({1}); }));
        }
        EXPECT_FALSE(files.isOpen(1));
        const std::vector<std::string> expected =
            c.error == EINTR
                ? std::vector<std::string>{"ftruncate", "write", "fdatasync", "fdatasync", "close"}
                : std::vector<std::string>{"ftruncate", "write", "fdatasync", "close"};
        EXPECT_EQ(calls.names(), expected);
        EXPECT_EQ(content("wtools/index.htm"), "<HTML>\r\n");
    }
}

TEST_F(PosixDiskTest, ACharacterDeviceIsNotSynced) {
    makeFolder("wtools");
    ASSERT_EQ(::symlink("/dev/null", at("wtools/index.htm").c_str()), 0);
    RecordingCalls calls;
    PosixDisk recorded(top.c_str(), nullptr, calls);
    FileTable files(recorded, testing::noScreen());
    files.openFile(TextValue::fixed(kPageName), 1);
    files.selectChannel(1);
    files.printLine(TextValue::fixed("<HTML>"));
    files.closeFiles({1});
    const std::vector<std::string> names = calls.names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "fdatasync"), 0);
    EXPECT_EQ(names.back(), "close");
}

// The system calls of opening, writing and closing the page, as a run makes
// them: the path is walked once even for a page that does not exist yet (the
// create goes on from the open that found no file, once it has seen that the
// folders are unchanged), the open after the create's close writes the create's
// own descriptor, and the cut needs no seek: it is made where the last write
// ended.
TEST_F(PosixDiskTest, ARunWalksThePathOnce) {
    struct Case {
        const char* label;
        bool oldPage;
        std::vector<std::string> calls;
    };
    const Case kCases[] = {
        {"an old page",
         true,
         {"open start", "open folder wtools", "open write index.htm", "fstat", "flock", "close",
          // the first block, at the close
          "ftruncate", "write", "fdatasync", "close"}},
        {"no page yet",
         false,
         {"open start", "open folder wtools", "open write index.htm", "open write INDEX.HTM",
          "open list .", "list names", "list names", "close",
          // the folders as the open left them, and as the create finds them
          "fstat", "fstat", "fstat", "fstat", "open create index.htm", "fstat", "flock", "close",
          // the create's handle closed, and the file opened again: no call
          "ftruncate", "write", "fdatasync", "close"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        makeFolder("wtools");
        if (c.oldPage) makeFile("wtools/index.htm", std::string(1000, 'o'));
        RecordingCalls calls;
        {
            PosixDisk recorded(top.c_str(), nullptr, calls);
            FileTable files(recorded, testing::noScreen());
            files.openFile(TextValue::fixed(kPageName), 1);
            files.selectChannel(1);
            files.printLine(TextValue::fixed("<HTML>"));
            files.closeFiles({1});
            EXPECT_EQ(calls.names(), c.calls);
        }
        EXPECT_EQ(content("wtools/index.htm"), "<HTML>\r\n");
    }
}

// The links of one path are followed up to the kernel's own bound: a chain of
// 40 of the user's own links reaches the page, and one more goes round in a
// circle as far as the run can tell.
TEST_F(PosixDiskTest, FollowsFortyLinksForOnePathAndNoMore) {
    for (const int links : {40, 41}) {
        SCOPED_TRACE(std::to_string(links) + " links");
        TearDown();
        SetUp();
        makeFolder("wtools");
        makeFile("wtools/page.htm", "old");
        // index.htm -> link2 -> link3 -> ... -> link<links> -> page.htm
        for (int link = 1; link <= links; ++link) {
            const std::string name = link == 1 ? "index.htm" : "link" + std::to_string(link);
            const std::string target =
                link == links ? "page.htm" : "link" + std::to_string(link + 1);
            ASSERT_EQ(::symlink(target.c_str(), at("wtools/" + name).c_str()), 0);
        }
        const DiskResult opened = disk->openForWriting("C:\\WTOOLS\\INDEX.HTM");
        if (links == 40) {
            ASSERT_TRUE(opened.ok());
            EXPECT_EQ(write(opened.value, "new").value, 3u);
            EXPECT_TRUE(disk->close(opened.value).ok());
            EXPECT_EQ(content("wtools/page.htm"), "new");
        } else {
            EXPECT_EQ(opened.error, DosError::pathNotFound);
            EXPECT_EQ(content("wtools/page.htm"), "old");
        }
    }
}

// Conditions a test machine cannot produce on demand (a read-only or failing
// disk, a full folder, the descriptor limit) still read as their DOS outcomes.
TEST(DiskErrorMapping, GivesEachSystemFailureItsDosMeaning) {
    struct Case {
        const char* label;
        int error;
        DiskStep step;
        DosError dos;
        CriticalError critical;
        ExtendedError extended;
    };
    const Case kCases[] = {
        // Topic: opening.
        {"a write-protected disk", EROFS, DiskStep::openFile, DosError::none,
         CriticalError::writeProtected, ExtendedError::none},
        {"an unreadable disk", EIO, DiskStep::openFile, DosError::none, CriticalError::other,
         ExtendedError::none},
#ifdef ENOMEDIUM
        {"a drive with no medium in it", ENOMEDIUM, DiskStep::openFile, DosError::none,
         CriticalError::driveNotReady, ExtendedError::none},
#endif
#ifdef EMEDIUMTYPE
        {"a medium of the wrong type", EMEDIUMTYPE, DiskStep::createFile, DosError::none,
         CriticalError::unknownMedia, ExtendedError::none},
#endif
        {"the descriptor limit", EMFILE, DiskStep::openFile, DosError::tooManyOpenFiles,
         CriticalError::none, ExtendedError::none},
        {"the system's file table", ENFILE, DiskStep::createFile, DosError::tooManyOpenFiles,
         CriticalError::none, ExtendedError::none},
        {"not permitted", EPERM, DiskStep::openFile, DosError::accessDenied, CriticalError::none,
         ExtendedError::accessDenied},
        {"a full folder at create", ENOSPC, DiskStep::createFile, DosError::accessDenied,
         CriticalError::none, ExtendedError::cannotMakeEntry},
        {"a quota at create", EDQUOT, DiskStep::createFile, DosError::accessDenied,
         CriticalError::none, ExtendedError::cannotMakeEntry},
        {"a missing folder at create", ENOENT, DiskStep::createFile, DosError::pathNotFound,
         CriticalError::none, ExtendedError::none},
        // Topic: writing.
        {"a full disk is a short write", ENOSPC, DiskStep::writeFile, DosError::none,
         CriticalError::none, ExtendedError::none},
        {"a quota is a short write", EDQUOT, DiskStep::writeFile, DosError::none,
         CriticalError::none, ExtendedError::none},
        {"a read-only disk at the write", EROFS, DiskStep::writeFile, DosError::none,
         CriticalError::writeProtected, ExtendedError::none},
        {"a failing disk at the write", EIO, DiskStep::writeFile, DosError::none,
         CriticalError::other, ExtendedError::none},
        {"a device without room has failed", ENOSPC, DiskStep::writeDevice, DosError::none,
         CriticalError::other, ExtendedError::none},
        {"a device whose reader went away", EPIPE, DiskStep::writeDevice, DosError::none,
         CriticalError::writeFault, ExtendedError::none},
        // Topic: closing.
        {"an interrupted close has closed", EINTR, DiskStep::closeFile, DosError::none,
         CriticalError::none, ExtendedError::none},
        {"data lost at the close", EIO, DiskStep::closeFile, DosError::none, CriticalError::other,
         ExtendedError::none},
        {"no room to keep the data at the close", EDQUOT, DiskStep::closeFile, DosError::diskFull,
         CriticalError::none, ExtendedError::none},
        // Topic: syncing before the close.
        {"no room to keep the data", ENOSPC, DiskStep::syncFile, DosError::diskFull,
         CriticalError::none, ExtendedError::none},
        {"a failing disk at the sync", EIO, DiskStep::syncFile, DosError::none,
         CriticalError::other, ExtendedError::none},
        {"a disk gone read-only", EROFS, DiskStep::syncFile, DosError::none,
         CriticalError::writeProtected, ExtendedError::none},
        // Topic: the system's memory.
        {"no memory for a lookup", ENOMEM, DiskStep::folderLookup, DosError::notEnoughMemory,
         CriticalError::none, ExtendedError::none},
        {"no memory for the create", ENOMEM, DiskStep::createFile, DosError::notEnoughMemory,
         CriticalError::none, ExtendedError::none},
        {"no memory for a write has lost data", ENOMEM, DiskStep::writeFile, DosError::none,
         CriticalError::other, ExtendedError::none},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const MappedError mapped = mapErrno(c.error, c.step);
        EXPECT_EQ(mapped.result.error, c.dos);
        EXPECT_EQ(mapped.result.critical, c.critical);
        EXPECT_EQ(mapped.extended, c.extended);
        EXPECT_EQ(mapped.result.value, 0u);
    }
}

// A named pipe whose reader stalls, and an ending signal ends the write's wait:
// what was not taken is dropped, and nothing later reaches the pipe, so that
// its reader gets the page up to where it stalled, with no gap in it.
TEST_F(PosixDiskTest, AStalledNamedPipeTakesNothingAfterTheWaitEnds) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0644), 0);
    const int reader = ::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    testing::OneSignal termination(SIGTERM);
    Waits waits(&termination);
    disk = std::make_unique<PosixDisk>(top.c_str(), &waits);
    const DiskResult opened = disk->openForWriting("C:\\PIPE");
    ASSERT_TRUE(opened.ok());

    const std::string block(1 << 20, 'a');  // more than the pipe holds
    const auto bytes = [](const std::string& text) {
        return reinterpret_cast<const std::uint8_t*>(text.data());
    };
    const DiskResult first =
        disk->write(opened.value, bytes(block), static_cast<std::uint32_t>(block.size()));
    EXPECT_TRUE(first.ok());
    EXPECT_FALSE(first.abandoned) << "a signal, not Ctrl+C: the signal ends the run itself";
    EXPECT_EQ(waits.endingSignal(), SIGTERM);

    std::string reached;
    char buffer[65536];
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
        reached.append(buffer, static_cast<std::size_t>(got));
    ASSERT_FALSE(reached.empty());
    EXPECT_EQ(reached.find_first_not_of('a'), std::string::npos);

    // The pipe has room again: the rest of the page is dropped all the same.
    const std::string tail = "the last block";
    EXPECT_TRUE(
        disk->write(opened.value, bytes(tail), static_cast<std::uint32_t>(tail.size())).ok());
    EXPECT_TRUE(disk->close(opened.value).ok());
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "nothing after the gap";
    ::close(reader);
}

}  // namespace
}  // namespace velmor
