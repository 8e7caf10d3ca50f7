#pragma once
// The screen of a file table in tests that print only into files: what reaches
// it is kept, so a test can tell that nothing did.
#include <cstddef>
#include <string>
#include <string_view>

#include "console/OutputTarget.h"

namespace velmor::testing {

class RecordingScreen : public OutputTarget {
public:
    bool fits(std::size_t) const override { return true; }
    void putText(std::string_view bytes) override { text.append(bytes); }
    void endLine() override { text += '\n'; }
    std::string text;
};

inline RecordingScreen& noScreen() {
    static RecordingScreen screen;
    return screen;
}

}  // namespace velmor::testing
