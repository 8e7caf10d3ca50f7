/*
 * Turns an error number into report text; 0, 8 and 300 get the fallback.
 */
#include "runend/Messages.h"

namespace velmor {

std::string_view errorMessage(std::uint16_t errorNumber) {
    return errorText(errorNumber).value_or(message::text<message::unprintableError>());
}

}  // namespace velmor
