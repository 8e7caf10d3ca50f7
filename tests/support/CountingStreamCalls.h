#pragma once
// The standard streams' system calls, counted. With Reads::lineAtATime a read
// returns at most one line, as a terminal in canonical mode or a pipe fed line
// by line would.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "posix/PosixStreams.h"

namespace velmor::testing {

class CountingStreamCalls final : public StreamCalls {
public:
    enum class Reads : std::uint8_t { asAsked, lineAtATime };

    explicit CountingStreamCalls(Reads readsGiven = Reads::asAsked) : reads_(readsGiven) {}

    ssize_t read(int fd, void* buffer, std::size_t count) override {
        ++reads;
        const ssize_t got = StreamCalls::read(fd, buffer, count);
        if (reads_ == Reads::asAsked || got <= 0) return got;
        const char* bytes = static_cast<const char*>(buffer);
        const char* end = std::find(bytes, bytes + got, '\n');
        if (end == bytes + got) return got;
        const ssize_t line = end - bytes + 1;
        ::lseek(fd, line - got, SEEK_CUR);  // the rest comes with the next read
        return line;
    }
    ssize_t write(int fd, const void* buffer, std::size_t count) override {
        ++writes;
        return StreamCalls::write(fd, buffer, count);
    }
    off_t seek(int fd, off_t offset, int whence) override {
        ++seeks;
        return StreamCalls::seek(fd, offset, whence);
    }

    int reads = 0;
    int writes = 0;
    int seeks = 0;

private:
    Reads reads_;
};

}  // namespace velmor::testing
