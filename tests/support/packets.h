// Builders for the tests' packets and frames.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A 24-byte packet with sequence number `seq`, the given (index, value) fields set and a
// valid CRC.
Bytes MakePacket(int seq, std::initializer_list<std::pair<int, uint8_t>> fields = {});
// FF FF followed by the packet.
Bytes Frame(const Bytes& packet);
Bytes Concat(std::initializer_list<Bytes> parts);
