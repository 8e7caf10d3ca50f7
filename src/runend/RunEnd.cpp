/*
 * Unwinds the run by exception, carrying either a code or a signal, the other 0.
 */
#include "runend/RunEnd.h"

namespace velmor {

void raiseError(ErrorCode code) { throw RunEnding{RunEnding::Kind::fatal, code, 0}; }

void breakRun(int signal) { throw RunEnding{RunEnding::Kind::interrupted, 0, signal}; }

}  // namespace velmor
