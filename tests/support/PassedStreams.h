#pragma once
// Standard streams seen through another object: every call is passed on, the
// byte reads are counted, and the bytes read ahead are offered to the line
// editor or kept from it (it then reads every byte by itself).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/StandardStreams.h"

namespace velmor::testing {

class PassedStreams final : public StandardStreams {
public:
    explicit PassedStreams(StandardStreams& streams) : streams_(streams) {}

    bool offersReadAhead = true;
    int byteReads = 0;  // calls of readInputByte

    bool inputIsConsole() const override { return streams_.inputIsConsole(); }
    bool outputIsConsole() const override { return streams_.outputIsConsole(); }
    bool answersEchoed() const override { return streams_.answersEchoed(); }
    bool inputMayWait() const override { return streams_.inputMayWait(); }
    bool fileBlockDue() const override { return streams_.fileBlockDue(); }
    OutputFault outputFault() const override { return streams_.outputFault(); }
    int readInputByte() override {
        ++byteReads;
        return streams_.readInputByte();
    }
    std::span<const std::uint8_t> bufferedInput() const override {
        return offersReadAhead ? streams_.bufferedInput() : std::span<const std::uint8_t>();
    }
    void takeInput(std::size_t count) override { streams_.takeInput(count); }
    void writeOutput(std::string_view bytes) override { streams_.writeOutput(bytes); }
    void flushOutput() override { streams_.flushOutput(); }
    void handBackUnreadInput(LastLineEnd lastLineEnd) override {
        streams_.handBackUnreadInput(lastLineEnd);
    }

private:
    StandardStreams& streams_;
};

}  // namespace velmor::testing
