// The link against a deliberately naive model of the receive path (one byte at a time, bit by
// bit CRC, every LED and field compared on every packet) on random streams that mix good,
// damaged, repeated, lost and cut frames with stray bytes and runs of 0xFF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "link/dash_link.h"
#include "link/dash_packet.h"
#include "tests/support/packets.h"
#include "tests/support/recording_sink.h"

namespace {

class NaiveLink {
  public:
    NaiveLink(int verbosity, int skip) : m_verbosity(verbosity), m_skip(skip) {
        for (int& c : m_cache) c = -1;
    }

    void Byte(uint8_t b) {
        m_buf[m_fill++] = b;
        if (b == 0xFF && m_prev == 0xFF && m_fill > 1) {
            ++stats[kStatRxAttn];
            if (m_inSync || m_fill > 2) {
                ++stats[kStatRunt];
                if (m_verbosity <= 1) Dump(m_fill - 2, m_inSync ? 'r' : '?');
            }
            m_fill = 0;
            m_inSync = 1;
        } else if (m_fill >= 24) {
            if (m_inSync) {
                Packet();
                m_inSync = 0;
            } else {
                if (m_verbosity <= 1) Dump(m_fill, '?');
                ++stats[kStatRunt];
            }
            m_fill = 0;
        }
        m_prev = b;
    }

    std::vector<std::string> events;
    int stats[kStatCount] = {};

  private:
    void Dump(int n, char tag) {
        std::string line = tag + std::to_string(n) + ":";
        char hex[3];
        for (int i = 0; i < n; ++i) {
            std::snprintf(hex, sizeof hex, "%02X", m_buf[i]);
            line += hex;
        }
        events.push_back("log " + line);
    }

    void Packet() {
        const uint8_t* p = m_buf;
        unsigned r = p[1] << 8 | p[0];
        for (int i :
             {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 17, 18, 19, 20, 21, 22, 23, 13, 15}) {
            for (int bit = 0; bit < 8; ++bit) {
                const unsigned out = r & 1;
                r = (r >> 1) | ((p[i] >> bit) & 1) << 15;
                if (out) r ^= 0xC6F6;
            }
        }
        const int team = (p[5] & 0x0F) * 256 + p[7];
        const int channel = p[9] & 0x3F;
        char line[64];
        if (r != 0) {
            ++stats[kStatBadCk];
            if (m_verbosity <= 1) {
                std::snprintf(line, sizeof line, "log bad CRC: %02X:%02X", r >> 8, r & 0xFF);
                events.push_back(line);
                Dump(24, 'k');
            }
        } else if (m_expected != -1 && m_expected != p[11]) {
            ++stats[kStatWrongPkt];
            if (m_verbosity <= 1) {
                std::snprintf(line, sizeof line, "log bad pkt sequence: expected #%d got #%d",
                              m_expected, p[11]);
                events.push_back(line);
                Dump(24, '#');
            }
        } else {
            ++stats[kStatRxOk];
            if (m_verbosity == 0) Dump(24, '$');
            Show(p, team, channel);
        }
        m_expected = (p[11] + 1) & 0xFF;
    }

    void Show(const uint8_t* p, int team, int channel) {
        const int ledBytes[4] = {23, 17, 1, 3};
        for (int n = 0; n < 32; ++n) {
            const int bit = (p[ledBytes[n / 8]] >> (n % 8)) & 1;
            if (bit != m_led[n]) {
                events.push_back("led " + std::to_string(n) + " " +
                                 std::to_string(LedColors[n][bit]));
                m_led[n] = bit;
            }
        }
        if (m_skip > 0) {
            const int c = m_countdown--;
            if (c > 0) return;
        }
        m_countdown = m_skip;
        const int slots[16][3] = {
            {0, 1133, p[0]},   {1, 1134, p[2]},   {2, 1135, p[4]},   {3, 1136, p[6]},
            {4, 1137, p[8]},   {5, 1138, p[10]},  {6, 1139, p[12]},  {7, 1146, p[14]},
            {8, 1140, p[16]},  {9, 1141, p[18]},  {10, 1142, p[19]}, {11, 1143, p[20]},
            {12, 1144, p[21]}, {13, 1145, p[22]}, {15, 1147, team},  {16, 1148, channel}};
        for (const auto& [slot, id, value] : slots) {
            if (m_cache[slot] == value) continue;
            m_cache[slot] = value;
            if (id != 1146) {
                events.push_back("number " + std::to_string(id - 1133) + " " +
                                 std::to_string(value));
                continue;
            }
            const int e = value * 79 / 128 + 4;
            std::string text = e >= 100 ? std::to_string(e / 100 % 10) : "";
            text += std::to_string(e / 10 % 10) + "." + std::to_string(e % 10);
            events.push_back("voltage " + text);
        }
    }

    int m_verbosity, m_skip;
    uint8_t m_buf[512] = {};
    int m_fill = 0, m_inSync = 0, m_prev = 0, m_expected = -1, m_countdown = 0;
    int m_led[32] = {};
    int m_cache[18];
};

Bytes RandomStream(std::mt19937& rng) {
    Bytes stream;
    Bytes p(kPacketSize, 0);
    int seq = static_cast<int>(rng() % 256);
    for (int piece = 0; piece < 60; ++piece) {
        for (int i : {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 19, 20, 21, 22}) {
            if (rng() % 3 == 0) p[i] = static_cast<uint8_t>(p[i] + rng() % 3 - 1);
        }
        for (int i : {1, 3, 17, 23}) {
            if (rng() % 4 == 0) p[i] ^= static_cast<uint8_t>(1 << rng() % 8);
        }
        if (rng() % 10 == 0) p[5] = static_cast<uint8_t>(rng());
        if (rng() % 10 == 0) p[9] = static_cast<uint8_t>(rng());
        const unsigned kind = rng() % 16;
        p[kSequence] = static_cast<uint8_t>(kind == 1 ? seq - 1 : kind == 2 ? seq + 2 : seq);
        seq = (p[kSequence] + 1) & 0xFF;
        SealPacket(p.data());
        Bytes frame = Frame(p);
        if (kind == 3) frame[2 + rng() % 24] ^= static_cast<uint8_t>(1 << rng() % 8);
        if (kind == 4) frame.resize(2 + rng() % 24);  // cut short
        if (kind == 5) frame.erase(frame.begin());    // lost a marker byte
        if (kind == 6) frame.insert(frame.begin(), 3 + rng() % 30, 0xFF);
        if (kind == 7) frame.insert(frame.begin(), rng() % 40, static_cast<uint8_t>(rng()));
        if (kind == 8) frame[2 + rng() % 24] = 0xFF;
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

TEST(ReferenceModel, LinkMakesTheSameCallsAndCountsOnRandomStreams) {
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        const Bytes stream = RandomStream(rng);
        const int verbosity = static_cast<int>(rng() % 4) - 1;
        const int skips[] = {0, 1, 3, 8, 40};
        const int skip = skips[rng() % 5];

        NaiveLink model(verbosity, skip);
        for (uint8_t b : stream) model.Byte(b);

        RecordingSink sink;
        DashLink link(sink);
        link.SetSkipFrames(skip);
        link.set_verbosity(verbosity);
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 80, stream.size() - at);
            link.RxProcessBytes(static_cast<int>(n), stream.data() + at);
            at += n;
        }

        ASSERT_EQ(sink.Events(), model.events) << "round " << round;
        for (int i = 0; i < kStatCount; ++i) ASSERT_EQ(link.Stat(i), model.stats[i]) << i;
    }
}

}  // namespace
