// Whole runs in which memory runs out after a chosen number of allocations.
// This test program replaces operator new: once armed, the Nth allocation and
// every one after it fail, as the system's allocator fails when memory is
// exhausted, by calling the new-handler (the memory reserve's, which gives the
// reserve back and throws std::bad_alloc). What the reserve gave back is then
// there to allocate, and nothing more: frees give nothing back here, so the end
// must make do with the reserve alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "posix/MemoryReserve.h"
#include "runend/Messages.h"
#include "support/RunRig.h"

namespace {

struct Seam {
    bool armed = false;
    long left = 0;             // allocations that still succeed
    bool exhausted = false;    // memory has run out
    std::size_t regained = 0;  // bytes the reserve gave back, still to hand out
    long counted = 0;          // allocations made while armed
};
Seam gSeam;

void* allocate(std::size_t size) {
    if (gSeam.armed) {
        ++gSeam.counted;
        if (!gSeam.exhausted && gSeam.left-- <= 0) gSeam.exhausted = true;
        if (gSeam.exhausted) {
            if (size <= gSeam.regained) {
                gSeam.regained -= size;
            } else {
                const bool hadReserve = velmor::memoryReserveHeld();
                if (std::new_handler handler = std::get_new_handler()) {
                    if (hadReserve) gSeam.regained = velmor::kMemoryReserve;
                    handler();  // throws once the reserve is given back
                }
                throw std::bad_alloc();
            }
        }
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace velmor::testing {
namespace {

// Runs a call with the seam held off.
template <typename Call>
auto outside(Call call) {
    const bool armed = gSeam.armed;
    gSeam.armed = false;
    auto result = call();
    gSeam.armed = armed;
    return result;
}

// The disk is the machine's, not the system's: the memory disk's own
// bookkeeping allocates where the system's disk services do not, so its calls
// are kept out of the count.
class DiskOutsideTheSeam final : public DiskServices {
public:
    explicit DiskOutsideTheSeam(DiskServices& disk) : disk_(disk) {}
    DiskResult openForWriting(std::string_view path) override {
        return outside([&] { return disk_.openForWriting(path); });
    }
    DiskResult create(std::string_view path) override {
        return outside([&] { return disk_.create(path); });
    }
    DiskResult write(std::uint32_t handle, const std::uint8_t* bytes,
                     std::uint32_t count) override {
        return outside([&] { return disk_.write(handle, bytes, count); });
    }
    DiskResult close(std::uint32_t handle) override {
        return outside([&] { return disk_.close(handle); });
    }
    ExtendedError extendedError() override { return disk_.extendedError(); }
    bool isCharacterDevice(std::uint32_t handle) override {
        return outside([&] { return disk_.isCharacterDevice(handle); });
    }
    bool setRawMode(std::uint32_t handle) override {
        return outside([&] { return disk_.setRawMode(handle); });
    }
    char currentDrive() override { return disk_.currentDrive(); }
    bool currentFolder(char drive, std::string& folder) override {
        return outside([&] { return disk_.currentFolder(drive, folder); });
    }
    void diskReset() override { disk_.diskReset(); }

private:
    DiskServices& disk_;
};

// The same for the memory streams' reading and flushing (the system's streams
// allocate for neither); what is written to them is collected as the system's
// streams collect it, and stays in the count.
class StreamsOutsideTheSeam final : public StandardStreams {
public:
    explicit StreamsOutsideTheSeam(StandardStreams& streams) : streams_(streams) {}
    bool inputIsConsole() const override { return streams_.inputIsConsole(); }
    bool outputIsConsole() const override { return streams_.outputIsConsole(); }
    int readInputByte() override {
        return outside([&] { return streams_.readInputByte(); });
    }
    void writeOutput(std::string_view bytes) override { streams_.writeOutput(bytes); }
    void flushOutput() override {
        outside([&] {
            streams_.flushOutput();
            return 0;
        });
    }
    void handBackUnreadInput(LastLineEnd lastLineEnd) override {
        outside([&] {
            streams_.handBackUnreadInput(lastLineEnd);
            return 0;
        });
    }

private:
    StandardStreams& streams_;
};

RunOutcome runOn(RunRig& rig) {
    DiskOutsideTheSeam disk(rig.disk);
    StreamsOutsideTheSeam streams(rig.streams);
    Machine machine{rig.display, rig.keyboard, streams, disk, rig.system};
    RunFrame frame(machine);
    return frame.run();
}

struct Case {
    const char* label;
    bool redirected;
};
const Case kCases[] = {
    {"typed at the terminal", false},
    {"answers and output redirected", true},
};

// What the page may hold after a failure: nothing (not even created), or the
// page's lines up to one of them, whole. A failure inside a page line's joins
// leaves the lines printed before it, as any failure there does.
std::vector<std::string> pagePrefixes(const std::string& page) {
    std::vector<std::string> prefixes{""};
    for (std::size_t at = 0; at < page.size(); ++at)
        if (page[at] == '\n') prefixes.push_back(page.substr(0, at + 1));
    return prefixes;
}

void prepare(RunRig& rig, const Case& c) {
    if (c.redirected) {
        rig.redirect({.input = true, .output = true});
        rig.streams.input = readFixture("typical.answers");
    } else {
        const std::string answers = readFixture("typical.answers");
        std::size_t start = 0;
        for (std::size_t end; (end = answers.find('\n', start)) != std::string::npos;
             start = end + 1)
            rig.keyboard.type(answers.substr(start, end - start)).type("\r");
        rig.keyboard.type("x");  // the return prompt's key
    }
}

// Everything the run showed: the screen's rows and the redirected output.
std::string shown(const RunRig& rig) {
    std::string all = rig.streams.allOutput();
    for (int r = 1; r <= 25; ++r) all += rig.row(r) + "\n";
    return all;
}

TEST(RunOutOfMemory, EveryFailedAllocationEndsAsOutOfMemory) {
    const std::string expected = readFixture("typical.htm");
    ASSERT_FALSE(expected.empty());
    const std::vector<std::string> prefixes = pagePrefixes(expected);
    ASSERT_EQ(prefixes.size(), 45u);
    const std::string report = std::string(errorMessage(error::outOfMemory)) + " in module VELMOR";

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // How many allocations a whole run makes.
        long total = 0;
        {
            RunRig rig;
            prepare(rig, c);
            ASSERT_TRUE(reserveMemoryForTheEnd());
            gSeam = Seam{true, 1L << 40};
            const RunOutcome outcome = runOn(rig);
            total = gSeam.counted;
            gSeam = Seam{};
            ASSERT_EQ(outcome.end, RunOutcome::End::orderly);
        }
        ASSERT_GT(total, 0);

        int startupFailures = 0;
        int fatalEnds = 0;
        for (long n = 0; n <= total; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
            RunRig rig;
            prepare(rig, c);
            ASSERT_TRUE(reserveMemoryForTheEnd());
            gSeam = Seam{true, n};
            RunOutcome outcome;
            EXPECT_NO_THROW(outcome = runOn(rig));
            gSeam = Seam{};

            switch (outcome.end) {
            case RunOutcome::End::startupFailure:
                ++startupFailures;
                EXPECT_EQ(outcome.code, error::startupOutOfMemory);
                EXPECT_EQ(outcome.exitCode, 1);
                EXPECT_EQ(rig.streams.allOutput(), "\r\nOut of memory\r\n");
                EXPECT_FALSE(rig.system.consoleTaken);
                break;
            case RunOutcome::End::fatal:
                ++fatalEnds;
                EXPECT_EQ(outcome.code, error::outOfMemory);
                EXPECT_EQ(outcome.exitCode, 7);
                EXPECT_NE(shown(rig).find(report), std::string::npos) << shown(rig);
                break;
            case RunOutcome::End::orderly:
                EXPECT_EQ(n, total) << "memory ran out, yet the run ended in order";
                break;
            case RunOutcome::End::interrupted:
            case RunOutcome::End::tooOldSystem: ADD_FAILURE() << "another end"; break;
            }
            // The terminal is given back whenever it was taken; the page holds
            // whole lines.
            if (rig.system.consoleTaken) {
                EXPECT_GE(rig.system.giveBacks, 1);
            }
            const std::string page = rig.page();
            bool whole = false;
            for (const std::string& prefix : prefixes) whole = whole || page == prefix;
            EXPECT_TRUE(whole) << "page of " << page.size() << " bytes";
            if (outcome.end == RunOutcome::End::orderly) {
                EXPECT_EQ(page, expected);
            }
            EXPECT_EQ(rig.disk.openHandles(), 0);
        }
        // The frame's own start-up allocates nothing on this machine (the Linux
        // machine's building does, before the frame: main turns that into the
        // start-up failure).
        EXPECT_EQ(startupFailures, 0);
        EXPECT_GT(fatalEnds, 0);
    }
}

}  // namespace
}  // namespace velmor::testing
