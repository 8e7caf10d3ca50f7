// The disk services against a temporary directory that stands for drive C:.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "linux/PosixDisk.h"

namespace velmor {
namespace {

// Runs a PosixDisk against a fresh temporary directory per test and checks what its DOS-style
// calls leave in the Linux file system. The helpers build and read files through plain system
// calls, so the disk's answers are checked from outside it; write() alone goes through the disk.
// SetUp makes the directory and then the disk on top of it, and TearDown takes them away in the
// reverse order. The table tests call that pair again for each row, so no row sees what an earlier
// one left. The confinement member outlives the pair and decides the mode of the next disk.
class PosixDiskTest : public ::testing::Test {
public:  // the case tables' set-up steps call the helpers
    // Reads confinement while it builds the disk, so a test that wants another mode must set the
    // member first and then call this.
    void SetUp() override {
        // An empty TMPDIR counts as unset; it would otherwise put the directory at the root of the
        // file system.
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base ? base : "/tmp") + "/velmor-disk-XXXXXX";
        // mkdtemp writes the final name over the XXXXXX in place, so the string must be writable
        // and top can be taken only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        top = pattern;
        disk = std::make_unique<PosixDisk>(top.c_str(), confinement);
    }

    // Must be followed by SetUp when a test calls it by hand, because gtest calls it once more at
    // the end of the test.
    void TearDown() override {
        disk.reset();
        // The chmod comes first because a test may leave a folder without read permission, and rm
        // could not list such a folder for an ordinary user. Neither command follows the links it
        // meets inside the tree, so folders that a link points to are left for the test itself to
        // remove.
        const std::string command = "chmod -R u+rwx '" + top + "' && rm -rf '" + top + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string at(const std::string& relative) const { return top + "/" + relative; }
    // The assertion returns from this helper only; the calling test goes on with a recorded
    // failure.
    void makeFolder(const std::string& relative) const {
        ASSERT_EQ(::mkdir(at(relative).c_str(), 0755), 0) << relative;
    }
    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file before the disk opens it.
    void makeFile(const std::string& relative, const std::string& content) const {
        std::ofstream(at(relative), std::ios::binary) << content;
    }
    // A file that cannot be opened also reads as an empty string, so an expected "" says nothing
    // about whether the file exists.
    std::string content(const std::string& relative) const {
        std::ifstream in(at(relative), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // lstat looks at the entry itself, so a link whose target is missing still counts as existing.
    bool exists(const std::string& relative) const {
        struct stat info {};
        return ::lstat(at(relative).c_str(), &info) == 0;
    }
    // Passes the text without its terminating zero. An empty text becomes a write of zero bytes,
    // which cuts the file instead of leaving it alone.
    DiskResult write(std::uint32_t handle, std::string_view bytes) {
        return disk->write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           static_cast<std::uint32_t>(bytes.size()));
    }

    std::string top;
    Confinement confinement = Confinement::followLinks;
    std::unique_ptr<PosixDisk> disk;
};

// Uses the fixture's unchanged mode, followLinks. The page written through C:\WTOOLS must turn up
// in the linked folder as index.htm, the lower-case name that a created file gets.
TEST_F(PosixDiskTest, ByDefaultAFolderLinkLeadsWhereItPoints) {
    // A wtools that links to a web folder elsewhere is the user's own choice.
    char pattern[] = "/tmp/velmor-web-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string web = pattern;
    ASSERT_EQ(::symlink(web.c_str(), at("wtools").c_str()), 0);
    const DiskResult created = disk->create("C:\\WTOOLS\\INDEX.HTM");
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(write(created.value, "page").ok());
    EXPECT_TRUE(disk->close(created.value).ok());
    std::ifstream in(web + "/index.htm", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "page");
    // TearDown removes only the link in top, so the linked folder has to be removed here.
    EXPECT_EQ(std::system(("rm -rf '" + web + "'").c_str()), 0);
}

TEST_F(PosixDiskTest, MatchesEachPartWithoutRegardToCase) {
    makeFolder("WTools");
    makeFile("WTools/Index.HTM", "old content");
    const DiskResult opened = disk->openForWriting("C:\\WTOOLS\\INDEX.HTM");
    ASSERT_TRUE(opened.ok());
    // Three bytes land on the first three of "old content", so the file reads "NEW content". Had
    // the open cut the file, only "NEW" would be left.
    EXPECT_TRUE(write(opened.value, "NEW").ok());
    EXPECT_TRUE(disk->close(opened.value).ok());
    EXPECT_EQ(content("WTools/Index.HTM"), "NEW content") << "opening does not cut the file";
    EXPECT_FALSE(exists("wtools")) << "no second folder";
}

// Three files whose names differ only in case need a case-sensitive file system. One capital
// letter written at the start of the chosen file shows which one was opened: "exact" turns into
// "Exact", "lower" into "Lower". The first path also uses forward slashes, which separate parts
// just as backslashes do.
TEST_F(PosixDiskTest, PrefersTheEntrySpeltExactlyThenTheLowerCaseOne) {
    makeFolder("dir");
    makeFile("dir/Page.htm", "mixed");
    makeFile("dir/page.htm", "lower");
    makeFile("dir/PAGE.HTM", "exact");
    const DiskResult opened = disk->openForWriting("C:/DIR/PAGE.HTM");
    ASSERT_TRUE(opened.ok());
    write(opened.value, "E");
    disk->close(opened.value);
    EXPECT_EQ(content("dir/PAGE.HTM"), "Exact");

    ::unlink(at("dir/PAGE.HTM").c_str());
    // With PAGE.HTM gone no entry is spelt as asked, so the lower-case page.htm must win over
    // Page.htm, whatever order the folder lists them in.
    const DiskResult again = disk->openForWriting("C:\\DIR\\PAGE.HTM");
    ASSERT_TRUE(again.ok());
    write(again.value, "L");
    disk->close(again.value);
    EXPECT_EQ(content("dir/page.htm"), "Lower");
    EXPECT_EQ(content("dir/Page.htm"), "mixed");
}

// The existing folder keeps its upper-case spelling; only the part that has to be created is put
// into lower case.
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

// Each row prepares a new drive, makes one call and compares the DOS error, the critical error and
// what exists afterwards. Every row expects a failure of one kind or the other.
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
        // A path relative to top that must still be missing after the call, or null for no such
        // check. The climbing row's "../index.htm" looks beside top, in the directory that holds
        // it.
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
             // Both parts of the path exist here, so the refusal is about the kind of the last
             // entry and comes back as accessDenied, not as fileNotFound.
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
        // Replaces the drive that gtest, or the row before, has set up. The last row's drive is
        // left for gtest's own TearDown.
        TearDown();
        SetUp();
        c.setUp(*this);
        const DiskResult result =
            c.call == Call::open ? disk->openForWriting(c.path) : disk->create(c.path);
        EXPECT_EQ(result.error, c.error);
        // Both fields need a check, since a critical error comes with DosError::none: the pipe row
        // would look like a success by its error field alone.
        EXPECT_EQ(result.critical, c.critical);
        // The extended error is asked of the disk and is not part of the result, so this reads it
        // straight after the call that failed.
        if (c.error == DosError::accessDenied) {
            EXPECT_EQ(disk->extendedError(), c.extended);
        }
        if (c.mustNotExist != nullptr) {
            EXPECT_FALSE(exists(c.mustNotExist)) << c.mustNotExist;
        }
        // No row expects success, so this runs only when one has gone wrong, and it keeps that
        // row's handle from staying open.
        if (result.ok()) disk->close(result.value);
    }
}

// Links on the way to the page file, with the kernel keeping names inside drive
// C: and with no link followed at all (kernels without openat2). A link that
// leads out is refused, whether its target exists or not, and nothing outside
// is cut or created; only a link to a character device is taken.
TEST_F(PosixDiskTest, LinksNeverLeadOffDriveC) {
    // The outside directory must be a sibling of top, because one row reaches it with a relative
    // link that climbs exactly two levels. It therefore uses the same base as SetUp.
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base ? base : "/tmp") + "/velmor-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    const std::string outside = pattern;
    // A lambda without a return value, because ASSERT macros return with no value when they fail.
    auto linkTo = [](const std::string& target, const std::string& link) {
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link << " -> " << target;
    };

    enum class Call { open, create };
    struct Case {
        const char* label;
        std::function<void(PosixDiskTest&)> setUp;
        Call call;
        DosError beneath;  // with the kernel keeping names inside
        DosError noLinks;  // with no link followed
        // Whether a successful open must report a character device; rows that expect a refusal
        // never have it looked at.
        bool device = false;
    };
    const std::string victim = outside + "/victim.htm";
    const Case kCases[] = {
        // Topic: links that lead out.
        {"a folder link that leads out", [&](PosixDiskTest& t) { linkTo(outside, t.at("wtools")); },
         Call::open, DosError::accessDenied, DosError::accessDenied},
        {"a folder link that leads out, when creating",
         [&](PosixDiskTest& t) { linkTo(outside, t.at("wtools")); }, Call::create,
         DosError::accessDenied, DosError::accessDenied},
        {"a file link that leads out",
         [&](PosixDiskTest& t) {
             t.makeFolder("wtools");
             linkTo(victim, t.at("wtools/index.htm"));
         },
         Call::open, DosError::accessDenied, DosError::accessDenied},
        {"a file link that leads out is not cut by a create",
         [&](PosixDiskTest& t) {
             t.makeFolder("wtools");
             linkTo(victim, t.at("wtools/index.htm"));
         },
         Call::create, DosError::accessDenied, DosError::accessDenied},
        {"a dangling link that leads out is no missing file",
         [&](PosixDiskTest& t) {
             t.makeFolder("wtools");
             linkTo(outside + "/new.htm", t.at("wtools/index.htm"));
         },
         Call::open, DosError::accessDenied, DosError::accessDenied},
        {"nothing is created through a dangling link that leads out",
         [&](PosixDiskTest& t) {
             t.makeFolder("wtools");
             linkTo(outside + "/new.htm", t.at("wtools/index.htm"));
         },
         Call::create, DosError::accessDenied, DosError::accessDenied},
        {"a relative link that climbs out",
         [&](PosixDiskTest& t) {
             t.makeFolder("wtools");
             // The link sits in top/wtools, so "../.." leads from there to the directory that
             // holds top. With outside as /tmp/velmor-outside-ab the target becomes
             // ../../velmor-outside-ab/victim.htm.
             linkTo("../../" + outside.substr(outside.rfind('/') + 1) + "/victim.htm",
                    t.at("wtools/index.htm"));
         },
         Call::create, DosError::accessDenied, DosError::accessDenied},
        {"an absolute link back inside",
         [&](PosixDiskTest& t) {
             // The target lies inside top, yet the link is refused in both modes because it is
             // written as an absolute path. The next row makes the same link with the relative
             // name "site", and that one passes in the beneath mode.
             t.makeFolder("site");
             linkTo(t.at("site"), t.at("wtools"));
         },
         Call::create, DosError::accessDenied, DosError::accessDenied},
        // Topic: links that stay inside.
        {"a folder link that stays inside",
         [&](PosixDiskTest& t) {
             t.makeFolder("site");
             linkTo("site", t.at("wtools"));
         },
         Call::create, DosError::none, DosError::accessDenied},
        {"a file link that stays inside",
         [&](PosixDiskTest& t) {
             // The path asks for index.htm and the link leads to its neighbour real.htm. The
             // beneath mode takes it because it stays in the drive, while the other mode refuses
             // any link to a file.
             t.makeFolder("wtools");
             t.makeFile("wtools/real.htm", "old");
             linkTo("real.htm", t.at("wtools/index.htm"));
         },
         Call::open, DosError::none, DosError::accessDenied},
        // Topic: no link on the way.
        {"a new file in a plain folder", [&](PosixDiskTest& t) { t.makeFolder("WTools"); },
         Call::create, DosError::none, DosError::none},
        {"an existing file in a plain folder",
         [&](PosixDiskTest& t) {
             t.makeFolder("wtools");
             t.makeFile("wtools/Index.htm", "old");
         },
         Call::open, DosError::none, DosError::none},
        // Topic: a character device, wherever it is.
        {"a link to a character device",
         [&](PosixDiskTest& t) {
             t.makeFolder("wtools");
             // The link is absolute and leads out, which gets any other target refused, but the
             // device at its end makes it acceptable in both modes.
             linkTo("/dev/null", t.at("wtools/index.htm"));
         },
         Call::open, DosError::none, DosError::none, true},
    };
    const std::string path = "C:\\WTOOLS\\INDEX.HTM";
    // Records whether at least one row ran with the kernel keeping names inside, which decides at
    // the end between a full pass and a skip.
    bool beneathTried = false;
    for (Confinement mode : {Confinement::beneath, Confinement::noLinks}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(mode == Confinement::beneath ? "beneath: " : "no links: ") +
                         c.label);
            TearDown();
            // The mode has to change between the two calls: SetUp hands it to the new disk, so
            // setting it later would test the previous mode under the new label.
            confinement = mode;
            SetUp();
            // The disk tells the mode it really works in, which may differ from the one asked for.
            // The break leaves only the loop over the rows, after a complete SetUp, so the
            // no-links round still follows.
            if (disk->confinement() != mode) break;  // the kernel has no openat2
            beneathTried = beneathTried || mode == Confinement::beneath;
            // Each row finds the folder outside as it was at the start.
            ::unlink((outside + "/new.htm").c_str());
            ::unlink((outside + "/index.htm").c_str());
            // The outside directory is not under top and survives TearDown, so it is reset by
            // hand. The two unlinks, which may find nothing, clear what a faulty create could have
            // made: new.htm through a dangling link, index.htm through a folder link.
            std::ofstream(victim, std::ios::binary) << "keep";
            c.setUp(*this);
            const DiskResult result =
                c.call == Call::open ? disk->openForWriting(path) : disk->create(path);
            const DosError expected = mode == Confinement::beneath ? c.beneath : c.noLinks;
            EXPECT_EQ(result.error, expected);
            EXPECT_EQ(result.critical, CriticalError::none);
            if (expected == DosError::accessDenied) {
                EXPECT_EQ(disk->extendedError(), ExtendedError::accessDenied);
            }
            if (result.ok()) {
                // This also catches an ordinary file being taken for a device, since rows without
                // the flag expect false.
                EXPECT_EQ(disk->isCharacterDevice(result.value), c.device);
                disk->close(result.value);
            }
            // Read after every row, including the successful ones, so that a cut through a link
            // shows up under the label of the row that caused it.
            std::ifstream in(victim, std::ios::binary);
            std::ostringstream kept;
            kept << in.rdbuf();
            EXPECT_EQ(kept.str(), "keep") << "the file outside is untouched";
            struct stat info {};
            EXPECT_NE(::lstat((outside + "/new.htm").c_str(), &info), 0) << "nothing made outside";
            EXPECT_NE(::lstat((outside + "/index.htm").c_str(), &info), 0)
                << "nothing made outside";
        }
    }
    // The fixture knows nothing of this second directory, so the test removes it before a skip can
    // end the function.
    const std::string command = "rm -rf '" + outside + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The skip comes last so that the no-links rows have already been checked; a failure among
    // them still fails the test.
    if (!beneathTried) GTEST_SKIP() << "the kernel offers no openat2: only the no-links rows ran";
}

// Runs the body in a child process under an unprivileged user, for checks that
// root's bypass of file permissions would spoil. The body's return value is the
// child's exit code: 0 for a pass.
int runUnprivileged(const std::function<int()>& body) {
    // The child works on a copy of the parent's memory, so nothing it changes in variables comes
    // back; only the exit code does. It leaves through _exit, which runs no destructors or exit
    // handlers, so the fixture is not torn down a second time.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group must go first: once the user is no longer root, the process may not change its
        // group. A process that is not root to begin with keeps its user. The code 77 tells the
        // caller to skip the test, and bodies return it too when permissions do not bind them.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives 128, which is neither a pass, a skip nor one of the bodies'
    // own codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(PosixDiskTest, ARefusedFileIsAccessDeniedWithNoSharingViolation) {
    makeFolder("wtools");
    makeFile("wtools/index.htm", "kept");
    ASSERT_EQ(::chmod(at("wtools/index.htm").c_str(), 0444), 0);
    // mkdtemp creates the directory with mode 0700. The child may run as another user and could
    // not enter it, so every path would fail before the read-only file was reached.
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    const int outcome = runUnprivileged([this] {
        // The probe: is the read-only file writable for this process anyway?
        const int probe = ::open(at("wtools/index.htm").c_str(), O_WRONLY);
        // Being able to write to a 0444 file means permissions are not enforced for this process,
        // so the checks below would prove nothing. The descriptor needs no close because the child
        // exits.
        if (probe >= 0) return 77;
        // The child builds its own disk after the change of user and leaves the one copied from
        // the parent alone.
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
    // The refused create must not have cut the file either, and this is checked in the parent,
    // which owns the file.
    EXPECT_EQ(content("wtools/index.htm"), "kept");
}

// A folder that may be searched but not listed: only the name as written or in
// lower case can be found in it.
TEST_F(PosixDiskTest, AFolderThatCannotBeListedServesExactNames) {
    makeFolder("wtools");
    makeFile("wtools/index.htm", "old");
    makeFile("wtools/Other.htm", "old");
    // Both files are made writable for everybody, so a failure in the child can come only from the
    // folder's permissions and not from the files.
    ASSERT_EQ(::chmod(at("wtools/index.htm").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(at("wtools/Other.htm").c_str(), 0666), 0);
    // 0311 leaves out read for everyone. The owner can search and write, all others can only
    // search, so the folder cannot be listed whether the child is the owner or another user.
    ASSERT_EQ(::chmod(at("wtools").c_str(), 0311), 0);
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    const int outcome = runUnprivileged([this] {
        const int probe = ::open(at("wtools").c_str(), O_RDONLY | O_DIRECTORY);
        if (probe >= 0) return 77;  // listed anyway: permissions are bypassed
        PosixDisk childDisk(top.c_str());
        const DiskResult lower = childDisk.openForWriting("C:\\WTOOLS\\INDEX.HTM");
        if (!lower.ok()) return 1;
        childDisk.close(lower.value);
        // Other.htm exists, but neither OTHER.HTM nor other.htm does. Finding it would take a
        // listing, so the disk must answer fileNotFound.
        const DiskResult mixed = childDisk.openForWriting("C:\\WTOOLS\\OTHER.HTM");
        if (mixed.error != DosError::fileNotFound) return 2;
        return 0;
    });
    if (outcome == 77) GTEST_SKIP() << "no unprivileged user to run as: permissions are bypassed";
    EXPECT_EQ(outcome, 0) << "1: the lower-case name, 2: a name in another case";
}

// Follows the file position through two cuts. Opening leaves it at 0, so the first cut turns ten
// bytes into none; writing "abc" moves it to 3, so the second cut keeps those three bytes.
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

// Lowers the process's file-size limit for the length of a scope, which imitates a full disk
// without filling one. The limit applies to every regular file the process writes, a test log
// included, so the scope should stay as short as possible.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, nullptr, &savedAction_);
        // Going over the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write fails with an error that the disk can handle.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, nullptr);
        rlimit limit = saved_;
        // Only the soft limit changes. The hard limit stays as it was, because an ordinary process
        // that lowered it could not raise it again and the destructor could not restore the old
        // state.
        limit.rlim_cur = bytes;
        // Fails, for example, when the requested size is above the hard limit; the caller must ask
        // ok() before relying on the limit.
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit is lifted before the old signal action returns, so there is no moment with the low
    // limit in force and the signal deadly again.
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
        // Of 20 bytes the first 10 fit, and the call succeeds with 10. The file is then at the
        // limit, so the next write succeeds with 0. The braces end the limit before the file is
        // closed and read back.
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

// The name is matched in the other direction here: the path is in lower case and the entry in
// upper case. The link is followed because the fixture's default mode is in force.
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

TEST_F(PosixDiskTest, OnlyItsOwnHandlesAreValid) {
    const DiskResult created = disk->create("C:\\A.TXT");
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(disk->close(created.value).ok());
    // The calls are stored as lambdas so that each one runs inside the loop, under its own label,
    // and not while the table is built.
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
        // Handles 0 and 1 are open descriptors of the process, so a disk that passed its handle
        // numbers straight to the system would succeed here.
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
    // The system gives a new file the lowest free descriptor, so B.TXT is likely to get the number
    // that A.TXT just gave up. The handles must differ all the same.
    const DiskResult second = disk->create("C:\\B.TXT");
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.value, first.value) << "a handle number is not given twice";

    // If the old handle still reached the descriptor, this would close b.txt and the next line
    // would write "stale" into it. The write through the second handle and the final contents show
    // that neither happened.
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
    // Checks the type as well as the presence, since an ordinary file of that name would accept
    // the byte.
    if (::stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode))
        GTEST_SKIP() << "no /dev/full on this machine";
    ASSERT_EQ(::symlink("/dev/full", at("full").c_str()), 0);
    const DiskResult device = disk->openForWriting("C:\\FULL");
    ASSERT_TRUE(device.ok());
    ASSERT_TRUE(disk->isCharacterDevice(device.value));
    const DiskResult written = write(device.value, "x");
    // /dev/full answers writes with ENOSPC. The same failure on a regular file is a successful
    // short write, so the disk has to tell the two kinds of target apart.
    EXPECT_EQ(written.critical, CriticalError::other);
    EXPECT_FALSE(written.ok());
    disk->close(device.value);
}

TEST_F(PosixDiskTest, DriveCIsTheOnlyDriveAndStandsAtItsTop) {
    EXPECT_EQ(disk->currentDrive(), 'C');
    // Starts with a text that is not empty, so the check below proves that the call wrote the
    // empty folder name and did not merely leave the string alone.
    std::string folder = "unchanged";
    EXPECT_TRUE(disk->currentFolder('C', folder));
    EXPECT_EQ(folder, "");
    for (char drive : {'A', 'D', 'Z'}) {
        SCOPED_TRACE(drive);
        EXPECT_FALSE(disk->currentFolder(drive, folder));
    }
}

// Conditions a test machine cannot produce on demand (a read-only or failing
// disk, a full folder, the descriptor limit) still read as their DOS outcomes.
TEST(DiskErrorMapping, GivesEachLinuxFailureItsDosMeaning) {
    struct Case {
        const char* label;
        int error;
        // The operation that failed, which can change the meaning of the same error number. ENOSPC
        // is accessDenied with cannotMakeEntry at a create, no error at all when writing a file,
        // and a critical error when writing a device.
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
        {"a drive with no medium in it", ENOMEDIUM, DiskStep::openFile, DosError::none,
         CriticalError::driveNotReady, ExtendedError::none},
        {"a medium of the wrong type", EMEDIUMTYPE, DiskStep::createFile, DosError::none,
         CriticalError::unknownMedia, ExtendedError::none},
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
        {"a name that leads off drive C:", EXDEV, DiskStep::openFile, DosError::accessDenied,
         CriticalError::none, ExtendedError::accessDenied},
        {"a folder that leads off drive C:", EXDEV, DiskStep::folderLookup, DosError::accessDenied,
         CriticalError::none, ExtendedError::accessDenied},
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
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const MappedError mapped = mapErrno(c.error, c.step);
        EXPECT_EQ(mapped.result.error, c.dos);
        EXPECT_EQ(mapped.result.critical, c.critical);
        EXPECT_EQ(mapped.extended, c.extended);
        // The value is zero in every row. For a full disk or a quota at a write, which carry no
        // error, it reads as a successful write of no bytes.
        EXPECT_EQ(mapped.result.value, 0u);
    }
}

}  // namespace
}  // namespace velmor
