// Test doubles for the link: a sink that records every call as one line of text, and builders
// for packets and frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/dash_sink.h"

// Records "led <id> <colour>", "int <id> <value>", "text <id> <text>", "log <line>" and
// "stats <text>", in call order.
class RecordingSink : public DashSink {
  public:
    void SetLed(int id, int nColor) override;
    void SetDlgItemInt(int id, unsigned value, bool isSigned) override;
    void SetDlgItemText(int id, const char* text) override;
    void Log(const char* line) override;
    void SetStatsText(const char* text) override;

    std::vector<std::string> events;
};

using Bytes = std::vector<uint8_t>;

// A 24-byte packet with sequence number `seq`, the given (index, value) fields set and a
// valid CRC.
Bytes MakePacket(int seq, std::initializer_list<std::pair<int, uint8_t>> fields = {});
// FF FF followed by the packet.
Bytes Frame(const Bytes& packet);
Bytes Concat(std::initializer_list<Bytes> parts);
