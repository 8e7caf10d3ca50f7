#pragma once
// A byte sink that keeps every write the renderer makes, one string a write.
#include <string>
#include <string_view>
#include <vector>

#include "terminal/TerminalRenderer.h"

namespace velmor::testing {

class RecordingSink : public ByteSink {
public:
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::vector<std::string> writes;
};

}  // namespace velmor::testing
