// Choosing the destination of a print, and closing file numbers.
#include <gtest/gtest.h>

#include <vector>

#include "pagefile/FileTable.h"
#include "runend/RunEnd.h"
#include "support/MemoryDisk.h"
#include "support/NoScreen.h"
#include "support/RaisedCode.h"

namespace velmor {
namespace {

// The tests follow two things in a FileTable: the destination of a print, which is null for the
// screen, and which numbers are open. selectChannel points the destination at an open channel
// until endPrint or a close takes it back, and raises for a number that is not open, whereas
// closeFiles passes such a number over. Closing works down the given list, or through all numbers
// in rising order, and the disk's record of handles shows that order. The later tests let a step
// of the close fail and check that the number is free all the same.
constexpr std::string_view kPagePath = "C:\\WTOOLS\\INDEX.HTM";

// Unlike a fixture tied to one page, open takes the name as well, because the tests need several
// files at once.
class Channels : public ::testing::Test {
protected:
    void SetUp() override { disk.addFolder("C:\\WTOOLS"); }
    void open(std::string_view name, int number) { files.openFile(TextValue::fixed(name), number); }
    void print(std::string_view text, int number) {
        files.selectChannel(number);
        files.putText(text);
        files.putLineEnd();
        files.endPrint();
    }
    // The handles closed, in order.
    std::vector<std::uint32_t> closedHandles() const {
        // Handles are compared instead of numbers because the disk records only those. A test
        // calls forgetCalls first, so that closes made during its opens are not listed.
        std::vector<std::uint32_t> handles;
        for (const RecordedCall& c : disk.calls())
            if (c.call == DiskCall::close) handles.push_back(c.handle);
        return handles;
    }

    MemoryDisk disk;
    FileTable files{disk, testing::noScreen()};
};

// Topic: selectChannel.

TEST_F(Channels, SelectRefusesNumbersThatAreNotOpen) {
    struct Case {
        const char* label;
        int number;
    };
    // Channel numbers run from 1 to 255. If numbers were cut to one byte, 256 would pass for 0 and
    // -1 for 255, so both sides of the range are tried.
    const Case kCases[] = {
        {"before_the_open", 1}, {"zero", 0},           {"negative", -1},
        {"above_255", 256},     {"far_above", 0x7FFF}, {"another_number", 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(raises(error::badFileNameOrNumber, [&] { files.selectChannel(c.number); }));
        EXPECT_EQ(files.destination(), nullptr) << "the destination stays the screen";
    }
    // One open number must not make another selectable.
    open("c:\\wtools\\index.htm", 1);
    EXPECT_TRUE(raises(error::badFileNameOrNumber, [&] { files.selectChannel(2); }));
    EXPECT_EQ(files.destination(), nullptr);
}

TEST_F(Channels, SelectAfterTheCloseRaises) {
    open("c:\\wtools\\index.htm", 1);
    files.closeFiles({1});
    EXPECT_TRUE(raises(error::badFileNameOrNumber, [&] { files.selectChannel(1); }));
}

TEST_F(Channels, SelectLastsForOnePrint) {
    open("c:\\wtools\\index.htm", 1);
    EXPECT_EQ(files.destination(), nullptr) << "the screen from the start";
    files.selectChannel(1);
    EXPECT_EQ(files.destination(), files.channel(1));
    files.putText("x");
    files.putLineEnd();
    // Neither the text nor the line end gives the destination up; only endPrint does.
    EXPECT_EQ(files.destination(), files.channel(1));
    files.endPrint();
    EXPECT_EQ(files.destination(), nullptr);
}

TEST_F(Channels, PrintsGoToTheChosenNumber) {
    open("c:\\wtools\\index.htm", 1);
    open("c:\\wtools\\other.htm", 7);
    // The prints alternate so that each channel has to keep its own block: number 1 collects both
    // its lines while number 7 is printed to in between.
    print("one", 1);
    print("seven", 7);
    print("two", 1);
    files.closeFiles({});
    EXPECT_EQ(disk.contents(kPagePath), "one\r\ntwo\r\n");
    EXPECT_EQ(disk.contents("C:\\WTOOLS\\OTHER.HTM"), "seven\r\n");
}

// Topic: closeFiles.

TEST_F(Channels, NumberThatIsNotOpenIsPassedOver) {
    open("c:\\wtools\\index.htm", 1);
    disk.forgetCalls();
    files.closeFiles({2});
    // Numbers out of range are skipped like unused ones. The same 0 and 256 raise in
    // selectChannel.
    files.closeFiles({0, 256, -5});
    EXPECT_TRUE(files.isOpen(1));
    EXPECT_TRUE(disk.calls().empty());
}

TEST_F(Channels, ListedNumbersCloseInOrder) {
    open("c:\\wtools\\a.htm", 1);
    open("c:\\wtools\\b.htm", 2);
    open("c:\\wtools\\c.htm", 3);
    // The handles are read while the channels are still open, for comparison after the close.
    const std::uint32_t one = files.channel(1)->handle;
    const std::uint32_t three = files.channel(3)->handle;
    disk.forgetCalls();
    // Number 3 goes before 1 because the list says so, 4 is not open and is skipped, and 2 is not
    // listed and stays open.
    files.closeFiles({3, 4, 1});
    EXPECT_EQ(closedHandles(), (std::vector<std::uint32_t>{three, one}));
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_TRUE(files.isOpen(2));
    EXPECT_FALSE(files.isOpen(3));
}

TEST_F(Channels, EmptyListClosesAll) {
    open("c:\\wtools\\a.htm", 200);
    open("c:\\wtools\\b.htm", 1);
    // An empty list stands for every open number, not for none.
    files.closeFiles({});
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_FALSE(files.isOpen(200));
    EXPECT_EQ(disk.openHandles(), 0);
}

TEST_F(Channels, CloseAllGoesInNumberOrder) {
    open("c:\\wtools\\a.htm", 255);
    open("c:\\wtools\\b.htm", 1);
    open("c:\\wtools\\c.htm", 30);
    // Listed by number (1, 30, 255), while the files were opened as 255, 1, 30, so closing in the
    // order of opening would fail the test.
    const std::vector<std::uint32_t> expected{files.channel(1)->handle, files.channel(30)->handle,
                                              files.channel(255)->handle};
    disk.forgetCalls();
    files.closeAllFiles();
    EXPECT_EQ(closedHandles(), expected);
    files.closeAllFiles();
    // The record still runs from forgetCalls, so a handle closed twice would make the list longer.
    EXPECT_EQ(closedHandles(), expected) << "a second close of all finds nothing open";
}

TEST_F(Channels, CloseMakesTheScreenTheDestination) {
    open("c:\\wtools\\index.htm", 1);
    open("c:\\wtools\\other.htm", 2);
    files.selectChannel(1);
    // Number 2 is closed while 1 is selected: closing any open number resets the destination, not
    // just closing the selected one.
    files.closeFiles({2});
    EXPECT_EQ(files.destination(), nullptr);
    files.selectChannel(1);
    files.closeAllFiles();
    EXPECT_EQ(files.destination(), nullptr);
}

// Topic: a failure during the close frees the number in any case.
struct CloseFailure {
    const char* label;
    // Called after the print and before the close, so that the failure meets the close and not the
    // open.
    void (*prepare)(MemoryDisk&);
    ErrorCode code;
    // A refused close leaves the handle with the disk system (its double keeps
    // it open); every other failure ends with the handle closed.
    bool handleClosed = true;
};

// Six bytes wait in the block, so the close makes three kinds of call in turn: the cut, the block
// write and the close of the handle. The first rows strike the block write, the others the handle.
// In the short row 1 of the 6 bytes is accepted, which gives diskFull.
const CloseFailure kCloseFailures[] = {
    {"last_block_refused",
     [](MemoryDisk& d) {
         // The 1 lets the cut through, so the refusal falls on the block write.
         d.failCall(DiskCall::write, DosError::accessDenied, ExtendedError::none, 1);
     },
     error::pathFileAccessError},
    {"last_block_short", [](MemoryDisk& d) { d.acceptOnly(1); }, error::diskFull},
    {"last_block_critical",
     [](MemoryDisk& d) {
         d.failCallCritically(DiskCall::write, CriticalError::driveNotReady, ExtendedError::none,
                              1);
     },
     error::diskNotReady},
    {"close_refused_sharing",
     [](MemoryDisk& d) {
         // For a close too, a sharing violation gives permissionDenied, while the refusal without
         // an extended error in the next row gives pathFileAccessError.
         d.failCall(DiskCall::close, DosError::accessDenied, ExtendedError::sharingViolation);
     },
     error::permissionDenied, false},
    {"close_refused", [](MemoryDisk& d) { d.failCall(DiskCall::close, DosError::invalidHandle); },
     error::pathFileAccessError, false},
    // The disk services write out what the system holds of the file before
    // they close it: what a block write that failed there would say.
    {"close_cannot_keep_the_data_for_want_of_room",
     [](MemoryDisk& d) { d.failCall(DiskCall::close, DosError::diskFull); }, error::diskFull},
    {"close_cannot_keep_the_data_for_a_failing_disk",
     [](MemoryDisk& d) { d.failCallCritically(DiskCall::close, CriticalError::other); },
     error::deviceIoError},
    {"close_critical",
     [](MemoryDisk& d) { d.failCallCritically(DiskCall::close, CriticalError::unknownUnit); },
     error::deviceUnavailable},
    {"close_critical_write_protected",
     [](MemoryDisk& d) { d.failCallCritically(DiskCall::close, CriticalError::writeProtected); },
     error::permissionDenied},
};

TEST_F(Channels, FailureDuringTheCloseFreesTheNumber) {
    for (const CloseFailure& c : kCloseFailures) {
        SCOPED_TRACE(c.label);
        // A new disk and table for each row, since a refused close leaves a handle open that would
        // upset the next count.
        MemoryDisk failing;
        failing.addFolder("C:\\WTOOLS");
        failing.addFile(kPagePath);  // the open makes no close of its own
        FileTable table(failing, testing::noScreen());
        table.openFile(TextValue::fixed("c:\\wtools\\index.htm"), 1);
        table.selectChannel(1);
        table.putText("<HTML>");
        table.endPrint();
        c.prepare(failing);
        EXPECT_TRUE(raises(c.code, [&] { table.closeFiles({1}); }));
        EXPECT_FALSE(table.isOpen(1));
        // Checked through selectChannel too, so that a number reported as closed cannot still be
        // printed to.
        EXPECT_TRUE(raises(error::badFileNameOrNumber, [&] { table.selectChannel(1); }));
        EXPECT_EQ(failing.openHandles(), c.handleClosed ? 0 : 1);
    }
}

TEST_F(Channels, FailedCloseLeavesTheRestForTheEndOfTheRun) {
    open("c:\\wtools\\a.htm", 1);
    open("c:\\wtools\\b.htm", 2);
    print("b", 2);
    // Strikes the first close only, that of number 1. The later close of number 2 goes through and
    // writes its block.
    disk.failCall(DiskCall::close, DosError::accessDenied, ExtendedError::accessDenied);
    EXPECT_TRUE(raises(error::pathFileAccessError, [&] { files.closeFiles({1, 2}); }));
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_TRUE(files.isOpen(2)) << "the raise ends the list";
    files.closeAllFiles();
    EXPECT_FALSE(files.isOpen(2));
    EXPECT_EQ(disk.contents("C:\\WTOOLS\\B.HTM"), "b\r\n");
}

// Topic: a table that goes away without the close of all files.

TEST(FileTableEnd, GivesTheHandlesBackAndWritesNothing) {
    MemoryDisk disk;
    disk.addFolder("C:\\WTOOLS");
    disk.addFile(kPagePath, "old");
    {
        // The inner scope destroys the table before the disk is examined. The three bytes are
        // still in the block then, and neither they nor the cut reach the file, so the old content
        // is whole.
        FileTable files(disk, testing::noScreen());
        files.openFile(TextValue::fixed("c:\\wtools\\index.htm"), 1);
        files.selectChannel(1);
        files.putText("new");
        files.endPrint();
    }
    EXPECT_EQ(disk.openHandles(), 0);
    EXPECT_EQ(disk.contents(kPagePath), "old") << "as when the machine stops before the close";
}

}  // namespace
}  // namespace velmor
