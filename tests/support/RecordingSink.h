#pragma once
// A byte sink that keeps every write the renderer makes, one string a write;
// and one that also feeds each write to models of a terminal.
#include <string>
#include <string_view>
#include <vector>

#include "support/TerminalModel.h"
#include "terminal/TerminalRenderer.h"

namespace velmor::testing {

class RecordingSink : public ByteSink {
public:
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::vector<std::string> writes;
};

// Each write also goes to a model of the terminal in raw mode and to one in its
// ordinary output mode (where a line feed also returns the carriage), of 25 rows
// of 80 columns.
class ModelledSink final : public RecordingSink {
public:
    void write(std::string_view bytes) override {
        RecordingSink::write(bytes);
        for (TerminalModel& terminal : terminals) terminal.feed(bytes);
    }
    TerminalModel terminals[2] = {TerminalModel(25, 80, LineFeed::only),
                                  TerminalModel(25, 80, LineFeed::withCarriageReturn)};
};

}  // namespace velmor::testing
