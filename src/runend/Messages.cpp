/*
 * Finds an error's text by offsetting its number into the message table's keys.
 */
#include "runend/Messages.h"

namespace velmor {

std::string_view errorMessage(std::uint16_t errorNumber) {
    // Without the upper bound, 0x7000 would reach key 0x8000, "Redo from start".
    if (errorNumber >= 1 && errorNumber <= 255)
        if (auto text =
                messageText(static_cast<MessageKey>(message::numberedErrorBase + errorNumber)))
            return *text;
    return message::text<message::unprintableError>();
}

}  // namespace velmor
