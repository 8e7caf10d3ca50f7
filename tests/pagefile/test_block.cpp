// Printing into a file: which bytes a print adds, when the 512-byte block
// reaches the disk, the cut of the old content, and failed writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pagefile/FileTable.h"
#include "runend/RunEnd.h"
#include "support/MemoryDisk.h"
#include "support/NoScreen.h"
#include "support/RaisedCode.h"

namespace velmor {
namespace {

// Prints go through a FileTable onto an in-memory disk, and the tests compare the bytes that
// arrive and the disk calls that carried them. A print selects a number, puts text into that
// channel's block and ends; a byte that finds the block full sends it out, and the close sends the
// rest. The first block write, or else the close, also cuts the old content with a write of size
// 0. PageFile covers disk files, DeviceChannel a character device that holds back a single byte.
// Failures are armed on the disk first and surface at the call that triggers the write.
constexpr std::string_view kPageName = "c:\\wtools\\index.htm";
// The open upper-cases the name, so the disk knows the file by this spelling; contents are asked
// for by this path, not by kPageName.
constexpr std::string_view kPagePath = "C:\\WTOOLS\\INDEX.HTM";

// `length` printable bytes that differ from their neighbours, so a shifted or
// lost byte shows.
std::string sampleBytes(std::size_t length, char first = 'a') {
    std::string bytes;
    // The pattern repeats after 26 bytes, which does not divide 512: with the default start byte 0
    // is 'a' and byte 512 is 's' (512 = 19 * 26 + 18), so a doubled or swapped block shows as
    // well.
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(first + i % 26);
    return bytes;
}

// The fixture opens no file itself, so a test can first place old content on the disk.
class PageFile : public ::testing::Test {
protected:
    void SetUp() override { disk.addFolder("C:\\WTOOLS"); }

    void open(int number = 1) { files.openFile(TextValue::fixed(kPageName), number); }
    // One print operation into the file, as the console runs it.
    void print(std::string_view text, int number = 1) {
        // endPrint sets the destination back to the screen, so the number has to be selected again
        // for every print.
        files.selectChannel(number);
        files.putText(text);
        files.putLineEnd();
        files.endPrint();
    }
    // Bytes into the block with no line end.
    void put(std::string_view bytes, int number = 1) {
        // With no line end added, a test can fill the block to an exact byte. endPrint leaves a
        // disk file's block unwritten, so the bytes of several calls add up.
        files.selectChannel(number);
        files.putText(bytes);
        files.endPrint();
    }
    std::string onDisk() const { return disk.contents(kPagePath); }

    // Declared before the table that is built on it: members are destroyed in reverse order, so
    // the disk is still there when the table gives its handles back.
    MemoryDisk disk;
    FileTable files{disk, testing::noScreen()};
};

// Topic: the bytes of a print.

TEST_F(PageFile, HtmlLineGivesEightBytes) {
    open();
    print("<HTML>");
    files.closeFiles({1});
    EXPECT_EQ(onDisk(), "\x3C\x48\x54\x4D\x4C\x3E\x0D\x0A");
}

TEST_F(PageFile, EmptyTextGivesTheLineEndAlone) {
    open();
    print("");
    files.closeFiles({1});
    EXPECT_EQ(onDisk(), "\r\n");
}

TEST_F(PageFile, LongLineIsWrittenWhole) {
    // 600 bytes cross the block border: 512 go out during the print, and the other 88 with the 2
    // of the line end at the close.
    const std::string line = sampleBytes(600);
    open();
    print(line);
    files.closeFiles({1});
    EXPECT_EQ(onDisk(), line + "\r\n") << "no line end inside, one at the end";
}

TEST_F(PageFile, EveryByteValueIsKept) {
    std::string all;
    // The counter is an int because a char cannot count to 256. The strings are compared by
    // length, so the zero byte at the front does not end the comparison.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    open();
    print(all);
    files.closeFiles({1});
    EXPECT_EQ(onDisk(), all + "\r\n");
}

TEST_F(PageFile, EndOfFileByteIsKeptAndNoneIsAdded) {
    open();
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the b would become part of the escape.
    print(
        "a\x1A"
        "b");
    files.closeFiles({1});
    EXPECT_EQ(onDisk(),
              "a\x1A"
              "b\r\n");
}

TEST_F(PageFile, PrintsFollowOneAnother) {
    open();
    print("<HTML>");
    print("<HEAD>");
    print("");
    files.closeFiles({1});
    EXPECT_EQ(onDisk(), "<HTML>\r\n<HEAD>\r\n\r\n");
}

// Topic: when the block reaches the disk.

TEST_F(PageFile, FullBlockStaysUntilAFurtherByte) {
    const std::string bytes = sampleBytes(513);
    open();
    put(std::string_view(bytes).substr(0, 512));
    EXPECT_EQ(files.channel(1)->count, 512u);
    // The cut is itself a write call, so a count of 0 also shows that the old content has not been
    // cut yet.
    EXPECT_EQ(disk.count(DiskCall::write), 0) << "nothing on the disk at 512 bytes";
    EXPECT_EQ(onDisk(), "");

    put(std::string_view(bytes).substr(512));
    EXPECT_EQ(onDisk(), bytes.substr(0, 512)) << "the 513th byte writes the first 512";
    EXPECT_EQ(files.channel(1)->count, 1u);
    EXPECT_EQ(disk.writeSizes(), (std::vector<std::uint32_t>{512}));

    files.closeFiles({1});
    EXPECT_EQ(onDisk(), bytes);
    // writeSizes leaves out the cut, which is counted by cuts(); count(DiskCall::write) includes
    // both.
    EXPECT_EQ(disk.writeSizes(), (std::vector<std::uint32_t>{512, 1}));
    EXPECT_EQ(disk.cuts(), 1);
}

TEST_F(PageFile, CloseWritesAFullBlock) {
    const std::string bytes = sampleBytes(512);
    open();
    put(bytes);
    files.closeFiles({1});
    EXPECT_EQ(onDisk(), bytes);
    // A block that is exactly full goes out once, with no empty write after it.
    EXPECT_EQ(disk.writeSizes(), (std::vector<std::uint32_t>{512}));
}

TEST_F(PageFile, OldContentStaysUntilTheFirstBlockWrite) {
    const std::string old(10000, 'o');
    disk.addFile(kPagePath, old);
    const std::string line = sampleBytes(598);  // 600 bytes with its line end
    open();
    EXPECT_EQ(onDisk(), old);

    put(std::string_view(line).substr(0, 512));
    EXPECT_EQ(onDisk(), old) << "still the 10,000 old bytes after 512 printed";

    put(std::string_view(line).substr(512, 1));
    EXPECT_EQ(onDisk(), line.substr(0, 512)) << "cut, then the first block";

    // The block already holds byte 513. The 85 bytes left of the line and the 2 of its end make
    // 88, which the close writes: 512 + 88 = 600.
    put(std::string_view(line).substr(513));
    files.selectChannel(1);
    files.putLineEnd();
    files.endPrint();
    files.closeFiles({1});
    EXPECT_EQ(onDisk(), line + "\r\n");
    EXPECT_EQ(onDisk().size(), 600u);
}

TEST_F(PageFile, CutComesRightBeforeTheFirstBlock) {
    disk.addFile(kPagePath, "old");
    open();
    put(sampleBytes(1025));
    std::vector<std::uint32_t> sizes;
    // The raw call list is read here because writeSizes would hide the cut, the entry of size 0
    // whose place is being tested. Of the 1025 bytes, two blocks go out and the last byte stays in
    // the block.
    for (const RecordedCall& c : disk.calls())
        if (c.call == DiskCall::write) sizes.push_back(c.size);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{0, 512, 512}));
}

TEST_F(PageFile, OpenAndCloseLeavesAnExistingFileEmpty) {
    disk.addFile(kPagePath, std::string(10000, 'o'));
    open();
    files.closeFiles({1});
    EXPECT_TRUE(disk.fileExists(kPagePath));
    EXPECT_EQ(onDisk(), "");
    // With nothing printed no block write ever made the cut, so the close has to make it;
    // otherwise the old 10,000 bytes would remain.
    EXPECT_EQ(disk.cuts(), 1);
    EXPECT_EQ(disk.writeSizes().size(), 0u);
    EXPECT_EQ(disk.openHandles(), 0);
}

TEST_F(PageFile, OpenAndCloseLeavesANewFileEmpty) {
    open();
    files.closeFiles({1});
    EXPECT_TRUE(disk.fileExists(kPagePath));
    EXPECT_EQ(onDisk(), "");
    EXPECT_EQ(disk.openHandles(), 0);
}

// A whole page: 44 lines, some long, about 3.3 kB.
TEST_F(PageFile, WholePageIsOneCutAndOneWritePerBlock) {
    std::string expected;
    open();
    // Drops the calls made by the open, so that the totals below count only printing and closing.
    disk.forgetCalls();
    for (int line = 1; line <= 44; ++line) {
        const std::string text = sampleBytes(line % 7 == 0 ? 300 : line % 5 == 0 ? 0 : 20 + line);
        print(text);
        // The - 1 is there because a full block waits for one more byte: at 512 bytes 511 / 512
        // gives 0 writes, at 513 it gives 1. The size is at least 23 after the first line, so the
        // subtraction cannot wrap.
        expected += text + "\r\n";
        // No call of the disk until the block has overflowed.
        EXPECT_EQ(disk.writeSizes().size(), (expected.size() - 1) / 512) << "after line " << line;
    }
    files.closeFiles({1});
    EXPECT_EQ(onDisk(), expected);

    // The 3206 bytes make six blocks of 512 and a last one of 134.
    std::vector<std::uint32_t> blocks(expected.size() / 512, 512);
    if (expected.size() % 512 != 0) blocks.push_back(expected.size() % 512);
    ASSERT_GT(blocks.size(), 3u);
    EXPECT_EQ(disk.cuts(), 1);
    EXPECT_EQ(disk.writeSizes(), blocks);
    // The one call on top of the blocks is the cut.
    EXPECT_EQ(disk.count(DiskCall::write), static_cast<int>(blocks.size()) + 1);
    EXPECT_EQ(disk.count(DiskCall::close), 1);
    EXPECT_EQ(static_cast<int>(disk.calls().size()), disk.count(DiskCall::write) + 1)
        << "nothing but the writes and the close";
}

// Topic: a full disk.

TEST_F(PageFile, DiskFullKeepsWhatWasAcceptedAndFreesTheNumber) {
    const std::string line = sampleBytes(598);
    open();
    disk.forgetCalls();
    // The block write asks for 512 bytes and gets 300 accepted. writeSizes records the size asked
    // for, so it shows 512 while the disk holds 300.
    disk.acceptOnly(300);
    files.selectChannel(1);
    EXPECT_TRUE(raises(error::diskFull, [&] { files.putText(line); }));
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_EQ(files.destination(), nullptr);
    EXPECT_EQ(disk.openHandles(), 0);
    EXPECT_EQ(onDisk(), line.substr(0, 300));
    EXPECT_EQ(disk.writeSizes(), (std::vector<std::uint32_t>{512})) << "no further writes";

    EXPECT_TRUE(raises(error::badFileNameOrNumber, [&] { files.selectChannel(1); }));
    files.closeAllFiles();  // the end of the run finds nothing to close
    // This one close was made while the error was being raised, not by closeAllFiles.
    EXPECT_EQ(disk.count(DiskCall::close), 1);
    open();
    EXPECT_TRUE(files.isOpen(1)) << "the number is free";
}

TEST_F(PageFile, DiskFullAtTheClose) {
    open();
    print("<HTML>");
    disk.forgetCalls();
    // The block holds 8 bytes with the line end, and the disk takes the first 3.
    disk.acceptOnly(3);
    EXPECT_TRUE(raises(error::diskFull, [&] { files.closeFiles({1}); }));
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_EQ(disk.openHandles(), 0);
    EXPECT_EQ(onDisk(), "<HT");
    EXPECT_EQ(disk.count(DiskCall::close), 1);
}

// Topic: a refused write.

TEST_F(PageFile, RefusedWriteKeepsTheChannelWithAnEmptyBlock) {
    struct Case {
        const char* label;
        ExtendedError extended;
        ErrorCode code;
    };
    // The DOS error is the same in all rows; the extended error alone decides the code. Sharing
    // and lock violations give permissionDenied, anything else here pathFileAccessError.
    const Case kCases[] = {
        {"sharing_violation", ExtendedError::sharingViolation, error::permissionDenied},
        {"lock_violation", ExtendedError::lockViolation, error::permissionDenied},
        {"other", ExtendedError::accessDenied, error::pathFileAccessError},
        {"no_extended_error", ExtendedError::none, error::pathFileAccessError},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        MemoryDisk refusing;
        refusing.addFolder("C:\\WTOOLS");
        FileTable table(refusing, testing::noScreen());
        table.openFile(TextValue::fixed(kPageName), 1);
        // The last argument is the number of write calls let through first. With 1 the cut
        // succeeds and the block write after it is refused.
        refusing.failCall(DiskCall::write, DosError::accessDenied, c.extended, 1);  // after the cut
        table.selectChannel(1);
        // Fills the block without a disk call, so the armed failure waits for the next byte.
        table.putText(sampleBytes(512));
        EXPECT_TRUE(raises(c.code, [&] { table.putText("x"); }));
        ASSERT_TRUE(table.isOpen(1));
        EXPECT_EQ(table.channel(1)->count, 0u) << "the bytes of that block are lost";

        // The channel goes on, and the end of the run closes it.
        table.putText("after");
        table.endPrint();
        table.closeAllFiles();
        EXPECT_FALSE(table.isOpen(1));
        // The x that set off the write is gone along with the 512 bytes. The failure struck one
        // call only, so the next text is written at the start of the cut file.
        EXPECT_EQ(refusing.contents(kPagePath), "after");
        EXPECT_EQ(refusing.openHandles(), 0);
    }
}

TEST_F(PageFile, RefusedCutIsARefusedWrite) {
    open();
    // No call is let through first, so the failure hits the cut, which the close makes although
    // nothing was printed.
    disk.failCall(DiskCall::write, DosError::accessDenied, ExtendedError::accessDenied);
    EXPECT_TRUE(raises(error::pathFileAccessError, [&] { files.closeFiles({1}); }));
    EXPECT_FALSE(files.isOpen(1)) << "a failure during the close frees the number";
    EXPECT_EQ(disk.openHandles(), 0);
}

// A cut that fails at the first block takes that block with it: nothing is
// written over the old content, at the failure or at the close that follows.
TEST_F(PageFile, FailedCutWritesNothingOverTheOldContent) {
    struct Case {
        const char* label;
        void (*fail)(MemoryDisk&);
        ErrorCode code;
    };
    const Case kCases[] = {
        {"refused_cut",
         [](MemoryDisk& d) {
             d.failCall(DiskCall::write, DosError::accessDenied, ExtendedError::accessDenied);
         },
         error::pathFileAccessError},
        {"critical_error_at_the_cut",
         [](MemoryDisk& d) { d.failCallCritically(DiskCall::write, CriticalError::other); },
         error::deviceIoError},
    };
    const std::string old(10000, 'o');
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        MemoryDisk failing;
        failing.addFolder("C:\\WTOOLS");
        failing.addFile(kPagePath, old);
        FileTable table(failing, testing::noScreen());
        table.openFile(TextValue::fixed(kPageName), 1);
        table.selectChannel(1);
        table.putText(sampleBytes(512));
        // Armed once the block is full, so the cut that the next byte sets off is the call that
        // fails.
        c.fail(failing);
        EXPECT_TRUE(raises(c.code, [&] { table.putText("x"); }));
        table.endPrint();
        table.closeAllFiles();  // the end of the run
        EXPECT_EQ(failing.contents(kPagePath), old);
        EXPECT_EQ(failing.writeSizes().size(), 0u) << "no block was written";
        EXPECT_EQ(failing.openHandles(), 0);
    }
}

TEST_F(PageFile, CriticalErrorDuringABlockWrite) {
    open();
    // The 1 lets the cut pass, as for a refused write; the critical error then meets the block
    // itself.
    disk.failCallCritically(DiskCall::write, CriticalError::writeProtected, ExtendedError::none, 1);
    put(sampleBytes(512));
    files.selectChannel(1);
    EXPECT_TRUE(raises(error::permissionDenied, [&] { files.putText("x"); }));
    // A critical error also brings a disk reset.
    EXPECT_EQ(disk.count(DiskCall::diskReset), 1);
    EXPECT_TRUE(files.isOpen(1)) << "only an interrupted close frees the number";
}

// Topic: a channel that leads to a character device.

class DeviceChannel : public ::testing::Test {
protected:
    // Number 2 stays open for the whole test, so the tests only select it.
    void SetUp() override {
        disk.addCharacterDevice("C:\\NUL");
        files.openFile(TextValue::fixed("c:\\nul"), 2);
    }
    std::string received() const { return disk.contents("C:\\NUL"); }

    MemoryDisk disk;
    FileTable files{disk, testing::noScreen()};
};

TEST_F(DeviceChannel, WritesEachByteAsTheNextArrives) {
    files.selectChannel(2);
    files.putText("AB");
    // B pushes A out and is held back itself. The line end then pushes out B and the carriage
    // return, and endPrint the line feed: four writes of one byte.
    EXPECT_EQ(received(), "A");
    files.putLineEnd();
    EXPECT_EQ(received(), "AB\r");
    files.endPrint();
    EXPECT_EQ(received(), "AB\r\n") << "the last byte at the end of the print";
    EXPECT_EQ(disk.writeSizes(), (std::vector<std::uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(disk.cuts(), 0) << "a device is never cut";
    EXPECT_EQ(files.destination(), nullptr);
}

TEST_F(DeviceChannel, EndOfFileByteIsNotPassedOn) {
    files.selectChannel(2);
    files.putText(
        "a\x1A"
        "b");
    files.endPrint();
    // Unlike a disk file, a device channel drops byte 0x1A and carries on with the text after it.
    EXPECT_EQ(received(), "ab");
}

TEST_F(DeviceChannel, OneByteFewerCountsAsComplete) {
    // Each write asks for 1 byte and gets 0 accepted. On a disk file a short write raises
    // diskFull; here a shortfall of one byte raises nothing.
    disk.acceptOnly(0);
    files.selectChannel(2);
    files.putText("AB");
    files.endPrint();
    EXPECT_TRUE(files.isOpen(2));
}

TEST_F(DeviceChannel, RefusedWriteIsADeviceError) {
    // A sharing violation would give permissionDenied on a disk file; on a device it becomes
    // deviceIoError.
    disk.failCall(DiskCall::write, DosError::accessDenied, ExtendedError::sharingViolation);
    files.selectChannel(2);
    files.putText("A");
    // The only byte is held back by putText, so the refusal shows up here.
    EXPECT_TRUE(raises(error::deviceIoError, [&] { files.endPrint(); }));
    EXPECT_TRUE(files.isOpen(2));
    EXPECT_EQ(files.destination(), nullptr) << "the print has ended";
}

TEST_F(DeviceChannel, CloseWritesNothingMore) {
    files.selectChannel(2);
    files.putText("A");
    files.endPrint();
    files.closeFiles({2});
    // endPrint has already written the byte, and a device gets no cut, so the close adds no write
    // call.
    EXPECT_EQ(disk.count(DiskCall::write), 1);
    EXPECT_EQ(disk.openHandles(), 0);
}

}  // namespace
}  // namespace velmor
