#pragma once
// Terminal bytes shown readably in a failure message: ESC, LF, CR and BEL as
// escapes, everything else as it is.
#include <string>

namespace velmor::testing {

inline std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\a') {
            out += "\\a";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace velmor::testing
