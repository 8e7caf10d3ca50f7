#pragma once
// A temporary regular file with the given content, open for reading at its
// start; the name is gone at once, the descriptor lives as long as the object.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace velmor::testing {

// What reading `fd` to its end gives.
inline std::string readToEnd(int fd) {
    std::string all;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        all.append(buffer, static_cast<std::size_t>(got));
    return all;
}

class InputFile {
public:
    explicit InputFile(const std::string& content) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base ? base : "/tmp") + "/velmor-in-XXXXXX";
        fd_ = ::mkstemp(pattern.data());
        EXPECT_GE(fd_, 0);
        ::unlink(pattern.c_str());
        EXPECT_EQ(::write(fd_, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        ::lseek(fd_, 0, SEEK_SET);
    }
    ~InputFile() { ::close(fd_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    int fd() const { return fd_; }
    off_t offset() const { return ::lseek(fd_, 0, SEEK_CUR); }
    // What a program reading the same file on gets.
    std::string rest() const { return readToEnd(fd_); }

private:
    int fd_ = -1;
};

}  // namespace velmor::testing
