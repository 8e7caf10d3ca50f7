#pragma once
// The system's parts for a session that needs none of them: a batch session or
// the line form opens no writer and no disk, and routes no signal.
#include <cstdint>
#include <memory>
#include <span>

#include "posix/SystemParts.h"

namespace velmor::testing {

class NoSystemParts final : public SystemParts {
public:
    std::unique_ptr<SignalSource> routeSignals(std::span<const int>) override { return nullptr; }
    std::span<const int> ownEndingSignals() const override { return {}; }
    int openOwnWriter(int) override { return -1; }
    std::unique_ptr<DiskServices> makeDisk(Waits&) override { return nullptr; }
    std::uint16_t codeSegment() override { return 0; }
};

}  // namespace velmor::testing
