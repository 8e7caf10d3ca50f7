#include "runend/RunEnd.h"

namespace velmor {

void raiseError(ErrorCode code) { throw RunEnding{RunEnding::Kind::fatal, code, 0}; }

// Returning is the orderly end: a throw would cost an unwind of the whole
// dialogue for the one end that needs none.

void breakRun(int signal) { throw RunEnding{RunEnding::Kind::interrupted, 0, signal}; }

}  // namespace velmor
