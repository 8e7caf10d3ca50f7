// Opening a file for output: the order of the checks, the disk system's answers
// and the code each one gives, critical errors, character devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pagefile/FileTable.h"
#include "runend/RunEnd.h"
#include "support/MemoryDisk.h"
#include "support/NoScreen.h"
#include "support/RaisedCode.h"

namespace velmor {
namespace {

// The name as a caller passes it, in lower case. It differs from kPagePath in case alone, so
// comparing with kPagePath also shows that the name was folded to upper case.
constexpr std::string_view kPageName = "c:\\wtools\\index.htm";
constexpr std::string_view kPagePath = "C:\\WTOOLS\\INDEX.HTM";

// Drive C: with the folder WTOOLS at its top, and no page file yet.
MemoryDisk& withPageFolder(MemoryDisk& disk) {
    // The same disk comes back by reference, so a test can chain the next step, as in
    // withPageFolder(disk).addFile(...).
    disk.addFolder("C:\\WTOOLS");
    return disk;
}

// Keeps the order of the calls and drops the other kinds, such as isCharacterDevice and
// setRawMode. A test can then compare the result with an exact list, and an added query does not
// break it.
std::vector<DiskCall> diskFileCalls(const MemoryDisk& disk) {
    std::vector<DiskCall> calls;
    for (const RecordedCall& c : disk.calls())
        if (c.call == DiskCall::open || c.call == DiskCall::create || c.call == DiskCall::close ||
            c.call == DiskCall::write)
            calls.push_back(c.call);
    return calls;
}

// Topic: what the disk system answers, and what follows.
struct OutcomeCase {
    const char* label;
    // A plain function pointer, so the lambdas in the table can capture nothing and work on the
    // disk they are given. It runs after the folder is added and before the file is opened.
    void (*prepare)(MemoryDisk&);
    ErrorCode code;          // 0: the file is open afterwards
    bool fileExists;         // the page file, afterwards
    // Rows that leave this out get the folder. Only missing_folder sets it to false.
    bool pageFolder = true;  // the folder WTOOLS exists
};

// The rows follow the steps of an opening: first open, create, close of the new file, second open.
// The same answer can give a different code at another step: pathNotFound gives
// error::pathNotFound at the first open but error::tooManyFiles at the create and at the second
// open.
const OutcomeCase kOutcomes[] = {
    // Topic: the first open.
    {"existing_file_opens", [](MemoryDisk& d) { d.addFile(kPagePath, "old"); }, 0, true},
    {"missing_file_is_created", [](MemoryDisk&) {}, 0, true},
    {"missing_folder", [](MemoryDisk&) {}, error::pathNotFound, false, false},
    {"path_not_found", [](MemoryDisk& d) { d.failCall(DiskCall::open, DosError::pathNotFound); },
     error::pathNotFound, false},
    {"access_denied_sharing_violation",
     [](MemoryDisk& d) {
         // accessDenied alone is not enough to choose the code. With sharingViolation as the
         // extended error it becomes permissionDenied; without an extended error it becomes
         // pathFileAccessError.
         d.failCall(DiskCall::open, DosError::accessDenied, ExtendedError::sharingViolation);
     },
     error::permissionDenied, false},
    {"access_denied_lock_violation",
     [](MemoryDisk& d) {
         // A lock violation is treated like a sharing violation: both mean permissionDenied at the
         // first open.
         d.failCall(DiskCall::open, DosError::accessDenied, ExtendedError::lockViolation);
     },
     error::permissionDenied, false},
    {"access_denied_other",
     [](MemoryDisk& d) {
         // An extended error other than the two violations leaves the general code, the same as
         // having no extended error.
         d.failCall(DiskCall::open, DosError::accessDenied, ExtendedError::accessDenied);
     },
     error::pathFileAccessError, false},
    {"access_denied_no_extended_error",
     [](MemoryDisk& d) { d.failCall(DiskCall::open, DosError::accessDenied); },
     error::pathFileAccessError, false},
    {"read_only_file",
     [](MemoryDisk& d) {
         // No call is told to fail here. The refusal comes from the file being read-only, and the
         // file is still there afterwards.
         d.addFile(kPagePath, "old");
         d.makeReadOnly(kPagePath);
     },
     error::pathFileAccessError, true},
    {"folder_in_its_place", [](MemoryDisk& d) { d.addFolder(kPagePath); },
     error::pathFileAccessError, false},
    {"too_many_open_files",
     [](MemoryDisk& d) { d.failCall(DiskCall::open, DosError::tooManyOpenFiles); },
     error::tooManyFiles, false},
    {"invalid_drive", [](MemoryDisk& d) { d.failCall(DiskCall::open, DosError::invalidDrive); },
     error::tooManyFiles, false},
    {"no_memory_for_the_open",
     [](MemoryDisk& d) { d.failCall(DiskCall::open, DosError::notEnoughMemory); },
     error::outOfMemory, false},

    // Topic: the create of a missing file.
    {"create_cannot_make_entry",
     [](MemoryDisk& d) {
         // At the create, accessDenied gives tooManyFiles when the extended error is
         // cannotMakeEntry or absent. Any merging with the first open's mapping would break this
         // row and the next, since the first open gives pathFileAccessError when there is no
         // extended error.
         d.failCall(DiskCall::create, DosError::accessDenied, ExtendedError::cannotMakeEntry);
     },
     error::tooManyFiles, false},
    {"create_denied_no_extended_error",
     [](MemoryDisk& d) { d.failCall(DiskCall::create, DosError::accessDenied); },
     error::tooManyFiles, false},
    {"create_denied_other",
     [](MemoryDisk& d) {
         // With an extended error that says something other than cannotMakeEntry, the create falls
         // back to pathFileAccessError.
         d.failCall(DiskCall::create, DosError::accessDenied, ExtendedError::accessDenied);
     },
     error::pathFileAccessError, false},
    {"create_denied_sharing_violation",
     [](MemoryDisk& d) {
         // The sharing violation has no special meaning at the create: it gives
         // pathFileAccessError here, but permissionDenied at either open.
         d.failCall(DiskCall::create, DosError::accessDenied, ExtendedError::sharingViolation);
     },
     error::pathFileAccessError, false},
    {"create_too_many_open_files",
     [](MemoryDisk& d) { d.failCall(DiskCall::create, DosError::tooManyOpenFiles); },
     error::tooManyFiles, false},
    {"create_path_not_found",
     [](MemoryDisk& d) { d.failCall(DiskCall::create, DosError::pathNotFound); },
     error::tooManyFiles, false},
    {"create_no_memory",
     [](MemoryDisk& d) { d.failCall(DiskCall::create, DosError::notEnoughMemory); },
     error::outOfMemory, false},
    {"refused_close_of_new_file_is_passed_over",
     [](MemoryDisk& d) { d.failCall(DiskCall::close, DosError::invalidHandle); }, 0, true},

    // Topic: the second open, after the create.
    {"reopen_sharing_violation",
     [](MemoryDisk& d) {
         // The last argument lets one open pass before the failure. The first open finds no file,
         // the create and the close go through, and the second open is the one refused. The new
         // file therefore exists afterwards although the opening failed.
         d.failCall(DiskCall::open, DosError::accessDenied, ExtendedError::sharingViolation, 1);
     },
     error::permissionDenied, true},
    {"reopen_access_denied",
     [](MemoryDisk& d) {
         // ExtendedError::none has to be written out only to reach the last argument. The code is
         // the same as for this answer at the first open.
         d.failCall(DiskCall::open, DosError::accessDenied, ExtendedError::none, 1);
     },
     error::pathFileAccessError, true},
    {"reopen_file_not_found",
     [](MemoryDisk& d) {
         // At the first open this answer leads to the create. At the second it is an error of its
         // own, so the create is not tried over and over.
         d.failCall(DiskCall::open, DosError::fileNotFound, ExtendedError::none, 1);
     },
     error::fileNotFound, true},
    {"reopen_path_not_found",
     [](MemoryDisk& d) {
         // The folder was good enough for the create, and the second open reports this answer as
         // tooManyFiles, not as pathNotFound.
         d.failCall(DiskCall::open, DosError::pathNotFound, ExtendedError::none, 1);
     },
     error::tooManyFiles, true},
    {"reopen_no_memory",
     [](MemoryDisk& d) {
         // Lack of memory keeps its own code at the first open, the create and the second open
         // alike.
         d.failCall(DiskCall::open, DosError::notEnoughMemory, ExtendedError::none, 1);
     },
     error::outOfMemory, true},
    {"reopen_too_many_open_files",
     [](MemoryDisk& d) {
         // Too many open files also gives one code at all three steps.
         d.failCall(DiskCall::open, DosError::tooManyOpenFiles, ExtendedError::none, 1);
     },
     error::tooManyFiles, true},

    // Topic: critical errors, wherever they interrupt the opening.
    {"critical_at_open",
     [](MemoryDisk& d) { d.failCallCritically(DiskCall::open, CriticalError::driveNotReady); },
     error::diskNotReady, false},
    {"critical_at_create",
     [](MemoryDisk& d) { d.failCallCritically(DiskCall::create, CriticalError::writeProtected); },
     error::permissionDenied, false},
    {"critical_at_close_of_new_file",
     [](MemoryDisk& d) { d.failCallCritically(DiskCall::close, CriticalError::writeFault); },
     error::deviceFault, true},
    {"critical_at_reopen",
     [](MemoryDisk& d) {
         // The 1 again lets the first open pass, so the critical error strikes after the file was
         // created. The code comes from the critical error, and the empty file stays.
         d.failCallCritically(DiskCall::open, CriticalError::unknownMedia, ExtendedError::none, 1);
     },
     error::diskMediaError, true},
};

// Each row gets its own disk and table, so a failure set up for one row cannot reach the next.
TEST(OpenFile, GivesTheCodeOfEachAnswer) {
    for (const OutcomeCase& c : kOutcomes) {
        SCOPED_TRACE(c.label);
        MemoryDisk disk;
        // The folder comes first because several rows then put a file or a folder inside it.
        if (c.pageFolder) withPageFolder(disk);
        c.prepare(disk);
        FileTable files(disk, testing::noScreen());
        // A code of 0 means that nothing may be raised, so openFile is called directly. The other
        // rows go through raises, which checks the code.
        if (c.code == 0) {
            files.openFile(TextValue::fixed(kPageName), 1);
            EXPECT_TRUE(files.isOpen(1));
        } else {
            EXPECT_TRUE(raises(c.code, [&] { files.openFile(TextValue::fixed(kPageName), 1); }));
            EXPECT_FALSE(files.isOpen(1));
            // This matters most in the rows that fail after the create, where a handle for the new
            // file had already been given out.
            EXPECT_EQ(disk.openHandles(), 0) << "a failed opening leaves no handle open";
        }
        // Checked for successes and failures alike: a failure after the create leaves the file in
        // place, while one before it leaves none.
        EXPECT_EQ(disk.fileExists(kPagePath), c.fileExists);
        // Opening sends no data. Together with the next check it shows that old content survives
        // until a later step.
        EXPECT_EQ(disk.writeSizes().size(), 0u);
        EXPECT_EQ(disk.cuts(), 0) << "opening never cuts";
    }
}

TEST(OpenFile, ExistingFileKeepsItsContent) {
    MemoryDisk disk;
    withPageFolder(disk).addFile(kPagePath, "old content");
    FileTable files(disk, testing::noScreen());
    files.openFile(TextValue::fixed(kPageName), 1);
    EXPECT_EQ(disk.contents(kPagePath), "old content");
    // A file that is there needs one open and no create, which is why its content is still whole.
    EXPECT_EQ(diskFileCalls(disk), (std::vector<DiskCall>{DiskCall::open}));

    // A null channel would mean that the number is not open, so the next line stops the test
    // before the pointer is used.
    const FileChannel* channel = files.channel(1);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->number, 1);
    EXPECT_EQ(channel->path, kPagePath);
    EXPECT_EQ(channel->count, 0u);
    // A disk file gets a buffer of a whole block; a character device gets a capacity of 1, as
    // CharacterDeviceSwitchedToRawMode checks.
    EXPECT_EQ(channel->capacity, FileChannel::kBlockSize);
    // The old content is still to be cut off. The opening only notes this, which fits the check
    // above that the content is unchanged.
    EXPECT_TRUE(channel->truncatePending);
    EXPECT_FALSE(channel->characterDevice);
}

// The handle from the create is not the one kept: the new file is closed, then opened in the same
// way as an existing one.
TEST(OpenFile, MissingFileIsCreatedClosedAndOpenedAgain) {
    MemoryDisk disk;
    withPageFolder(disk);
    FileTable files(disk, testing::noScreen());
    files.openFile(TextValue::fixed(kPageName), 1);
    EXPECT_EQ(diskFileCalls(disk), (std::vector<DiskCall>{DiskCall::open, DiskCall::create,
                                                          DiskCall::close, DiskCall::open}));
    const std::vector<RecordedCall>& calls = disk.calls();
    auto created = std::find_if(calls.begin(), calls.end(),
                                [](const RecordedCall& c) { return c.call == DiskCall::create; });
    // Stops the test here, because the next lines read through the iterator.
    ASSERT_NE(created, calls.end());
    EXPECT_EQ(created->path, kPagePath) << "the services receive the full path name";
    auto closed = std::find_if(calls.begin(), calls.end(),
                               [](const RecordedCall& c) { return c.call == DiskCall::close; });
    EXPECT_EQ(closed->handle, created->handle);
    // calls is the unfiltered list, so its last entry may be a query made after the second open.
    // Whatever it is, it must carry the handle that the channel keeps.
    EXPECT_EQ(files.channel(1)->handle, calls.back().handle);
    EXPECT_TRUE(disk.fileExists(kPagePath));
    EXPECT_EQ(disk.contents(kPagePath), "");
}

// Without the folder the first open answers path not found, and this ends the opening. Only file
// not found leads on to the create.
TEST(OpenFile, MissingFolderCreatesNothing) {
    MemoryDisk disk;
    FileTable files(disk, testing::noScreen());
    EXPECT_TRUE(
        raises(error::pathNotFound, [&] { files.openFile(TextValue::fixed(kPageName), 1); }));
    EXPECT_FALSE(disk.fileExists(kPagePath));
    EXPECT_FALSE(disk.folderExists("C:\\WTOOLS"));
    EXPECT_EQ(disk.count(DiskCall::create), 0);
}

// Topic: the order of the checks (the first failure gives its code).
struct OrderCase {
    // In ChecksInOrder number 1 is already open on kPageName when a row's name and number are
    // tried.
    const char* label;
    std::string_view name;
    int number;
    ErrorCode code;
};

// Rows that break two rules show which is checked first. "c:\a|b" with number 0 gives badFileName,
// so the name comes before the number; "LPT1:" with 0 or 1 gives the number's error, so devices
// come after both number checks. Valid numbers run from 1 to 255. The last rows spell one path in
// several ways, and each must be recognized as the file already open.
const OrderCase kOrder[] = {
    {"empty_name_before_number", "", 0, error::badFileNameOrNumber},
    {"bad_name_before_number", "c:\\a|b", 0, error::badFileName},
    {"bad_name_before_open_number", "c:\\a|b", 1, error::badFileName},
    {"number_zero", kPageName, 0, error::badFileNameOrNumber},
    {"number_negative", kPageName, -1, error::badFileNameOrNumber},
    {"number_256", kPageName, 256, error::badFileNameOrNumber},
    {"number_already_open", "c:\\wtools\\other.htm", 1, error::fileAlreadyOpen},
    {"device_after_number_range", "LPT1:", 0, error::badFileNameOrNumber},
    {"device_after_open_number", "LPT1:", 1, error::fileAlreadyOpen},
    {"device_name", "LPT1:", 2, error::deviceUnavailable},
    {"device_name_lower_case", "cons:", 2, error::deviceUnavailable},
    {"same_file_other_number", kPageName, 2, error::fileAlreadyOpen},
    {"same_file_upper_case", "C:\\WTOOLS\\INDEX.HTM", 2, error::fileAlreadyOpen},
    {"same_file_with_slashes", "c:/wtools/index.htm", 2, error::fileAlreadyOpen},
    {"same_file_by_dots", "c:\\wtools\\..\\wtools\\.\\index.htm", 2, error::fileAlreadyOpen},
    {"same_file_relative", "wtools\\index.htm", 2, error::fileAlreadyOpen},
};

TEST(OpenFile, ChecksInOrder) {
    for (const OrderCase& c : kOrder) {
        SCOPED_TRACE(c.label);
        MemoryDisk disk;
        withPageFolder(disk);
        FileTable files(disk, testing::noScreen());
        files.openFile(TextValue::fixed(kPageName), 1);
        // Noted before the refused call, to prove afterwards that number 1 still holds the same
        // handle and not a new one.
        const std::uint32_t handle = files.channel(1)->handle;
        // Drops the calls of the first opening; otherwise its open and create would be counted
        // below.
        disk.forgetCalls();

        EXPECT_TRUE(raises(c.code, [&] { files.openFile(TextValue::fixed(c.name), c.number); }));
        EXPECT_EQ(disk.count(DiskCall::open) + disk.count(DiskCall::create), 0)
            << "refused before the disk is asked";
        ASSERT_TRUE(files.isOpen(1)) << "the open number is unchanged";
        EXPECT_EQ(files.channel(1)->handle, handle);
        EXPECT_EQ(files.channel(1)->path, kPagePath);
        EXPECT_FALSE(files.isOpen(2));
    }
}

// 255 is the highest number allowed; 256 is refused in kOrder.
TEST(OpenFile, AnotherFileUnderAnotherNumber) {
    MemoryDisk disk;
    withPageFolder(disk);
    FileTable files(disk, testing::noScreen());
    files.openFile(TextValue::fixed(kPageName), 1);
    files.openFile(TextValue::fixed("c:\\wtools\\other.htm"), 255);
    EXPECT_TRUE(files.isOpen(255));
    EXPECT_EQ(files.channel(255)->path, "C:\\WTOOLS\\OTHER.HTM");
    EXPECT_EQ(disk.openHandles(), 2);
}

// Closing must release both the number and the path. The second opening reuses both, and the third
// takes the path under number 2, which would give fileAlreadyOpen if the path were still held.
TEST(OpenFile, ClosedNumberOpensAgain) {
    MemoryDisk disk;
    withPageFolder(disk);
    FileTable files(disk, testing::noScreen());
    files.openFile(TextValue::fixed(kPageName), 1);
    files.closeFiles({1});
    files.openFile(TextValue::fixed(kPageName), 1);
    EXPECT_TRUE(files.isOpen(1));
    files.closeFiles({1});
    files.openFile(TextValue::fixed(kPageName), 2);
    EXPECT_TRUE(files.isOpen(2)) << "a closed file may be opened under another number";
}

// Topic: the critical errors and their codes.
struct CriticalCase {
    const char* label;
    CriticalError critical;
    // Looked at before the critical error, but only for a sharing or lock violation.
    ExtendedError extended;
    ErrorCode code;
};

// driveNotReady alone gives diskNotReady, yet with sharingViolation it gives permissionDenied, so
// the violations win. The last row shows that another extended error, accessDenied, does not
// change the code.
const CriticalCase kCritical[] = {
    {"sharing_violation_first", CriticalError::driveNotReady, ExtendedError::sharingViolation,
     error::permissionDenied},
    {"lock_violation_first", CriticalError::unknownUnit, ExtendedError::lockViolation,
     error::permissionDenied},
    {"write_protected", CriticalError::writeProtected, ExtendedError::none,
     error::permissionDenied},
    {"unknown_unit", CriticalError::unknownUnit, ExtendedError::none, error::deviceUnavailable},
    {"out_of_paper", CriticalError::outOfPaper, ExtendedError::none, error::outOfPaper},
    {"write_fault", CriticalError::writeFault, ExtendedError::none, error::deviceFault},
    {"drive_not_ready", CriticalError::driveNotReady, ExtendedError::none, error::diskNotReady},
    {"unknown_media", CriticalError::unknownMedia, ExtendedError::none, error::diskMediaError},
    {"anything_else", CriticalError::other, ExtendedError::none, error::deviceIoError},
    {"anything_else_with_access_denied", CriticalError::other, ExtendedError::accessDenied,
     error::deviceIoError},
};

TEST(OpenFile, CriticalErrorsMapByTheirTable) {
    for (const CriticalCase& c : kCritical) {
        SCOPED_TRACE(c.label);
        MemoryDisk disk;
        // The file exists, so the first open would succeed without the critical error set on the
        // next line.
        withPageFolder(disk).addFile(kPagePath);
        disk.failCallCritically(DiskCall::open, c.critical, c.extended);
        FileTable files(disk, testing::noScreen());
        EXPECT_TRUE(raises(c.code, [&] { files.openFile(TextValue::fixed(kPageName), 1); }));
        EXPECT_FALSE(files.isOpen(1));
        // The disk reset follows the critical error, not the resulting code: the two violation
        // rows also give permissionDenied but must not reset the disk.
        const bool flushed = c.critical == CriticalError::writeProtected;
        EXPECT_EQ(disk.count(DiskCall::diskReset), flushed ? 1 : 0);
    }
}

TEST(OpenFile, CriticalErrorAtCloseOfNewFileClosesItsHandle) {
    MemoryDisk disk;
    withPageFolder(disk);
    // Only the first close is interrupted. The second goes through, which is how the count of open
    // handles returns to 0.
    disk.failCallCritically(DiskCall::close, CriticalError::driveNotReady);
    FileTable files(disk, testing::noScreen());
    EXPECT_TRUE(
        raises(error::diskNotReady, [&] { files.openFile(TextValue::fixed(kPageName), 1); }));
    EXPECT_EQ(disk.openHandles(), 0);
    EXPECT_EQ(disk.count(DiskCall::close), 2) << "closed once more after the interrupted close";
    EXPECT_EQ(disk.count(DiskCall::open), 1) << "not opened again";
    EXPECT_TRUE(disk.fileExists(kPagePath)) << "a file just created stays, empty";
}

// Topic: names that the disk system resolves to a character device.
TEST(OpenFile, CharacterDeviceSwitchedToRawMode) {
    MemoryDisk disk;
    // The plain name "nul" resolves to this path, so the current folder is the top of drive C:.
    disk.addCharacterDevice("C:\\NUL");
    FileTable files(disk, testing::noScreen());
    files.openFile(TextValue::fixed("nul"), 3);
    const FileChannel* channel = files.channel(3);
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->characterDevice);
    EXPECT_EQ(channel->capacity, 1u);
    // A device has no old content to cut off, unlike a disk file.
    EXPECT_FALSE(channel->truncatePending);
    EXPECT_EQ(disk.count(DiskCall::setRawMode), 1);

    // Only disk files are refused under a second number.
    files.openFile(TextValue::fixed("c:\\nul"), 4);
    EXPECT_TRUE(files.isOpen(4));
}

// The device is already open when raw mode is refused, so the failure has to give back its handle
// as well as leave number 3 closed.
TEST(OpenFile, CharacterDeviceRefusingRawMode) {
    MemoryDisk disk;
    disk.addCharacterDevice("C:\\NUL");
    disk.refuseRawMode();
    FileTable files(disk, testing::noScreen());
    EXPECT_TRUE(raises(error::deviceIoError, [&] { files.openFile(TextValue::fixed("nul"), 3); }));
    EXPECT_FALSE(files.isOpen(3));
    EXPECT_EQ(disk.openHandles(), 0);
}

TEST(OpenFile, DiskFileIsNotSwitchedToRawMode) {
    MemoryDisk disk;
    withPageFolder(disk);
    FileTable files(disk, testing::noScreen());
    files.openFile(TextValue::fixed(kPageName), 1);
    // The question is asked once for the opened handle. The answer is no, so the raw mode call
    // must not follow.
    EXPECT_EQ(disk.count(DiskCall::isCharacterDevice), 1);
    EXPECT_EQ(disk.count(DiskCall::setRawMode), 0);
}

}  // namespace
}  // namespace velmor
