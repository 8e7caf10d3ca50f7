#pragma once
// Reading a file or a descriptor whole, for the answer modes: the page that
// --answers-of reads back and the answers file that --check reads on
// standard input. Nothing else is opened, and nothing is written.
#include <cstddef>
#include <string>

namespace velmor {

struct WholeRead {
    std::string bytes;
    int error = 0;          // errno of the failure that stopped the read, else 0
    bool complete = false;  // the end was reached within the limit
};

// Reads `fd` to its end, at most `limit` bytes; `complete` is false when more
// follow them.
WholeRead readWhole(int fd, std::size_t limit);

// Opens `path` for reading and reads it as readWhole does. The open does not
// wait for the writer of a named pipe, and a terminal does not become the
// controlling one.
WholeRead readWholeFile(const char* path, std::size_t limit);

// Whether `fd` is a terminal. Only a character device is asked, so a file or a
// pipe sees no terminal request.
bool isTerminalDescriptor(int fd);

}  // namespace velmor
