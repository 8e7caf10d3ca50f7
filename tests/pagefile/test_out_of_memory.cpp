// No room in memory for a channel. The channel is allocated with the non-throwing
// operator new; this test program replaces that operator so that one chosen
// allocation of a channel's size fails.
#include <gtest/gtest.h>

#include <new>

#include "pagefile/FileTable.h"
#include "runend/RunEnd.h"
#include "support/MemoryDisk.h"
#include "support/NoScreen.h"
#include "support/RaisedCode.h"

namespace {
bool failNextChannelAllocation = false;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failNextChannelAllocation && size == sizeof(velmor::FileChannel)) {
        failNextChannelAllocation = false;
        return nullptr;
    }
    // The ordinary operator, so that the ordinary delete gives it back.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace velmor {
namespace {

TEST(OpenFile, NoMemoryForTheChannel) {
    MemoryDisk disk;
    disk.addFolder("C:\\WTOOLS");
    disk.addFile("C:\\WTOOLS\\INDEX.HTM", "old");
    FileTable files(disk, testing::noScreen());
    failNextChannelAllocation = true;
    EXPECT_TRUE(raises(error::outOfMemory,
                       [&] { files.openFile(TextValue::fixed("c:\\wtools\\index.htm"), 1); }));
    EXPECT_FALSE(failNextChannelAllocation) << "the channel was allocated without throwing";
    EXPECT_FALSE(files.isOpen(1)) << "nothing opened";
    EXPECT_EQ(disk.openHandles(), 0) << "the handle is given back";
    EXPECT_EQ(disk.contents("C:\\WTOOLS\\INDEX.HTM"), "old");

    files.openFile(TextValue::fixed("c:\\wtools\\index.htm"), 1);
    EXPECT_TRUE(files.isOpen(1));
}

}  // namespace
}  // namespace velmor
