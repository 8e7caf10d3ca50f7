// The page dialogue on its own: where each question stands on its screen, and
// how many page lines have been printed when it is asked (each group goes out
// as soon as the answers it needs are in, and a refused line is never used).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/PageDialogue.h"
#include "runend/RunEnd.h"
#include "support/FakeMachine.h"
#include "support/MemoryDisk.h"

namespace velmor::testing {
namespace {

constexpr char kPage[] = "C:\\WTOOLS\\INDEX.HTM";

// What stood when a key was read.
struct Moment {
    int printedLines = 0;
    int cursorRow = 0;
    std::string cursorRowText;
};

// A keyboard that notes, at each key read, the page lines printed so far (on
// the disk or still in the block) and the row the answer is typed on.
class WatchingKeyboard : public ScriptedKeyboard {
public:
    PcKey readKey() override {
        const FileChannel* channel = files->channel(1);
        std::string printed = disk->contents(kPage);
        if (channel != nullptr)
            printed.append(reinterpret_cast<const char*>(channel->block.data()), channel->count);
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = printed.find("\r\n", at)) != std::string::npos; at += 2)
            ++lines;
        const int row = console->state().cursorRow;
        moments.push_back({static_cast<int>(lines), row, trimmedRow(*display, row)});
        return ScriptedKeyboard::readKey();
    }

    const FileTable* files = nullptr;
    const MemoryDisk* disk = nullptr;
    const Console* console = nullptr;
    const Display* display = nullptr;
    std::vector<Moment> moments;
};

TEST(PageDialogue, EachGroupIsPrintedRightAfterTheAnswersItNeeds) {
    struct Case {
        const char* label;
        const char* typed;
        int printedLines;  // when the answer's first key is read
        int row;
        const char* rowText;
    };
    const Case kCases[] = {
        // Topic: screen 1, after lines 1 and 2.
        {"title", "a", 2, 2, "Please input a Title for your Page?"},
        // Topic: screen 2, after line 3.
        {"keyword 1", "b", 3, 4, "Keyword 1?"},
        {"keyword 2", "c", 3, 5, "Keyword 2?"},
        {"keyword 3", "d", 3, 6, "Keyword 3?"},
        {"keyword 4 refused", "x,y", 3, 7, "keyword 4?"},
        {"keyword 4 again, below the message", "e", 3, 10, "keyword 4?"},
        // Topic: screen 3, after lines 4 and 5.
        {"background colour", "f", 5, 5, "Background color??"},
        {"text colour", "g", 5, 6, "Text color??"},
        // Topic: screen 4, after lines 6 to 13.
        {"news link", "h", 13, 6, "Input the link to your NEWS page?"},
        {"games link", "i", 13, 7, "Input the link to your GAMES page?"},
        {"links link", "j", 13, 8, "Input the link to your LINKS page?"},
        {"other link", "k", 13, 9, "Input the link to a page for OTHER?"},
        // Topic: screen 5, after lines 14 to 36.
        {"e-mail address", "l", 36, 6, "Email address? ?"},
    };

    CountingDisplay display(25, 80);
    WatchingKeyboard keyboard;
    MemoryStreams streams;
    MemoryDisk disk;
    disk.addFolder("C:\\WTOOLS");
    FakeSystem system;
    Machine machine{display, keyboard, streams, disk, system};
    TextStore store(60000);
    Console console(machine, store);
    FileTable files(disk, console);
    console.recordDisplayState();
    keyboard.files = &files;
    keyboard.disk = &disk;
    keyboard.console = &console;
    keyboard.display = &display;
    // A pause before each answer, so that every line is on the screen when its
    // first key is read.
    for (const Case& c : kCases) keyboard.pause().type(c.typed).type("\r");

    PageDialogue dialogue(console, files, store);
    // The orderly end, endRun, is the last step: it returns.
    EXPECT_EQ(dialogue.runPageDialogue().kind, RunEnding::Kind::orderly);

    std::size_t read = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ASSERT_LT(read, keyboard.moments.size());
        const Moment& first = keyboard.moments[read];
        EXPECT_EQ(first.printedLines, c.printedLines);
        EXPECT_EQ(first.cursorRow, c.row);
        EXPECT_EQ(first.cursorRowText, c.rowText);
        read += std::string(c.typed).size() + 1;
    }
    EXPECT_EQ(read, keyboard.moments.size());

    const std::string page = disk.contents(kPage);
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 44);
    EXPECT_FALSE(files.isOpen(1)) << "closed after its last line";
    EXPECT_EQ(page.find("x,y"), std::string::npos) << "the refused line reached the page";
    EXPECT_NE(page.find("'b,c,d,e' >"), std::string::npos) << "the accepted keyword 4 is used";
}

}  // namespace
}  // namespace velmor::testing
