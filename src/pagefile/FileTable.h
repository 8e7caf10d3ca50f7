#pragma once
// Files opened for output under file numbers 1 to 255, each with its channel and
// 512-byte block, and the print operation: its destination is the screen unless
// selectChannel chose a file for the one print that follows. A printed line goes
// down from here once, to the screen or into the file's block.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "console/OutputTarget.h"
#include "platform/DiskServices.h"
#include "text/Text.h"

namespace velmor {

// The state of one open file number.
struct FileChannel {
    static constexpr std::uint32_t kBlockSize = 512;

    int number = 0;
    std::uint32_t handle = 0;
    std::string path;  // the full path name, so the same file is not opened twice
    std::array<std::uint8_t, kBlockSize> block{};
    std::uint32_t capacity = kBlockSize;  // 1 for a character device
    std::uint32_t count = 0;
    bool truncatePending = false;
    bool characterDevice = false;
};

class FileTable {
public:
    static constexpr int kLowestNumber = 1;
    static constexpr int kHighestNumber = 255;

    // screen: the destination of every print for which no file was selected.
    FileTable(DiskServices& disk, OutputTarget& screen);
    ~FileTable();
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;

    // Opens the named file for output under the number: raises 52, 64, 68, 55,
    // 76, 70, 75, 67, 53, 7 or 57 as the opening rules say. An existing file
    // keeps its content until its first block is written.
    void openFile(const TextValue& name, int number);

    // Makes that open number the destination of the one print that follows;
    // raises 52 for a number outside 1 to 255 or not open.
    void selectChannel(int number);
    // The print operation: the text and a line end to the destination (a
    // file's width is unlimited, so no line end is ever put before its text);
    // afterwards the screen is the destination again. The text, a temporary,
    // is given back once printed.
    void printLine(TextValue text);
    // The destination of the print in progress; nullptr is the screen.
    FileChannel* destination() { return destination_; }
    // A file channel's part of a print: bytes into its block, the line end.
    void putText(std::string_view bytes);
    void putLineEnd();
    // The print operation has ended: the screen is the destination again (a
    // character device's block is written out first).
    void endPrint();

    // Closes each listed number that is open, in order; others are passed over.
    // An empty list closes every open number.
    void closeFiles(std::initializer_list<int> numbers);
    void closeAllFiles();

    bool isOpen(int number) const;
    const FileChannel* channel(int number) const;

private:
    void putByte(FileChannel& channel, std::uint8_t byte);
    void flushBlock(FileChannel& channel);
    // Raises the code of a refused, interrupted or short write (a short one
    // closes the channel first); returns when the write is complete.
    void checkWrite(FileChannel& channel, const DiskResult& result, std::uint32_t asked);
    void closeChannel(int number);
    // The number is free again (its channel is gone), and no longer the
    // destination.
    void freeNumber(int number);

    // The selected channel as a print's destination: its width is unlimited.
    class SelectedChannel final : public OutputTarget {
    public:
        explicit SelectedChannel(FileTable& files) : files_(files) {}
        bool fits(std::size_t) const override { return true; }
        void putText(std::string_view bytes) override { files_.putText(bytes); }
        void endLine() override { files_.putLineEnd(); }

    private:
        FileTable& files_;
    };

    DiskServices& disk_;
    OutputTarget& screen_;
    SelectedChannel selected_{*this};
    std::array<std::unique_ptr<FileChannel>, kHighestNumber + 1> channels_;
    int openCount_ = 0;  // the numbers open, so that a table with none is not searched
    FileChannel* destination_ = nullptr;
};

// Turns a file name into its full DOS path name ("c:\wtools\index.htm" becomes
// "C:\WTOOLS\INDEX.HTM"), asking the disk services for the current drive and
// folder. Raises 52 for an empty name, 64 for a bad one, 68 when the drive's
// current folder cannot be had. A device name ("COM1:...") is told apart: the
// caller refuses it with 68 after its number checks.
struct FullPathName {
    enum class Kind : std::uint8_t { disk, device };
    std::string path;
    Kind kind = Kind::disk;
};
FullPathName fullPathName(DiskServices& disk, std::string_view name);

}  // namespace velmor
