#pragma once
// Disk services with nothing on them: no file can be opened or created (every
// path is not found), and drive C: stands at its top folder. For a machine that
// writes no page: the answer modes' check of an answers file, and tests that
// open no file.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DiskServices.h"

namespace velmor {

class NoDisk : public DiskServices {
public:
    DiskResult openForWriting(std::string_view) override { return {DosError::pathNotFound}; }
    DiskResult create(std::string_view) override { return {DosError::pathNotFound}; }
    DiskResult write(std::uint32_t, const std::uint8_t*, std::uint32_t) override {
        return {DosError::invalidHandle};
    }
    DiskResult close(std::uint32_t) override { return {DosError::invalidHandle}; }
    ExtendedError extendedError() override { return ExtendedError::none; }
    bool isCharacterDevice(std::uint32_t) override { return false; }
    bool setRawMode(std::uint32_t) override { return true; }
    char currentDrive() override { return 'C'; }
    bool currentFolder(char drive, std::string& folder) override {
        folder.clear();
        return drive == 'C';
    }
    void diskReset() override {}
};

}  // namespace velmor
