#pragma once
// The destination of a print operation: the screen (the console), or the file
// channel that was selected for that one print. The print operation asks its
// destination three things, in this order: whether the text fits on the current
// line (if not, the line is ended first), to put the text, and to end the line.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmor {

class OutputTarget {
public:
    virtual ~OutputTarget() = default;
    virtual bool fits(std::size_t length) const = 0;
    virtual void putText(std::string_view bytes) = 0;
    virtual void endLine() = 0;
};

// The print operation against its destination: the fit rule, the text, and a
// line end.
inline void printTo(OutputTarget& target, std::string_view text) {
    if (!target.fits(text.size())) target.endLine();
    target.putText(text);
    target.endLine();
}

}  // namespace velmor
