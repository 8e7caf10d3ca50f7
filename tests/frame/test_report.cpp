// The message table and the bytes of the fatal report.
#include <gtest/gtest.h>

#include "frame/RunFrame.h"
#include "runend/Messages.h"

namespace velmor::testing {
namespace {

TEST(Messages, LookupAndTheUnprintableFallback) {
    struct Case {
        const char* label;
        std::uint16_t number;
        const char* message;
    };
    // The fallback covers the numbers below, between and above those with a text, so errorMessage
    // gives a printable line for each of them.
    const Case kCases[] = {
        {"a numbered error with text", 76, "Path not found"},
        {"the first", 2, "Syntax error"},
        {"a hyphen and a slash", 75, "Path/File access error"},
        {"a number without text", 1, "Unprintable error"},
        {"inside a gap", 60, "Unprintable error"},
        {"above the last", 200, "Unprintable error"},
        {"255 has the text itself", 255, "Unprintable error"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(errorMessage(c.number), c.message);
    }
    // Numbers from 0x8000 here name texts that are no errors. messageText returns an optional, and
    // a caller has to handle a number without text itself.
    EXPECT_EQ(messageText(0x8000), "Redo from start");
    EXPECT_EQ(messageText(0x800D), "*Break*");
    EXPECT_FALSE(messageText(0x1001).has_value()) << "only the report falls back";
}

TEST(Report, BytesWithFourUpperCaseHexDigits) {
    struct Case {
        const char* label;
        ErrorCode code;
        std::uint16_t segment, offset;
        const char* bytes;
    };
    // Numbers are padded to four digits: 1 becomes 0001, and 175, which is 10 * 16 + 15, becomes
    // 00AF. An error without text still gets the full report, with the fallback in place of its
    // message.
    const Case kCases[] = {
        {"leading zeros and upper case", 76, 0x0001, 175,
         "\r\nPath not found in module VELMOR   at address 0001:00AF\r\n"},
        {"all digits used", 61, 0xFEDC, 0xBA98,
         "\r\nDisk full in module VELMOR   at address FEDC:BA98\r\n"},
        {"no text", 99, 0, 0, "\r\nUnprintable error in module VELMOR   at address 0000:0000\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // Both line ends belong to the expected bytes: the first takes the report off a row in
        // use, the last closes its own line.
        EXPECT_EQ(fatalReport(c.code, c.segment, c.offset), c.bytes);
    }
}

}  // namespace
}  // namespace velmor::testing
