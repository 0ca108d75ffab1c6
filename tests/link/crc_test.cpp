/*
 * Checks the packet CRC from two sides: against a slow bit-by-bit register written out here, and
 * against fixed packets whose CRC bytes are known. Random ranges and packets compare CrcShift and
 * CheckCrc with that register; later tests damage, swap or mis-range the input. A packet counts as
 * good when both residual bytes are zero.
 */
#include <gtest/gtest.h>

#include <random>

#include "link/dash_packet.h"
#include "tests/support/diag_doubles.h"
#include "tests/support/packets.h"
#include "tests/support/recording_sink.h"

namespace {

// The shift step exactly as defined: one data bit at a time into the top of the register.
void ReferenceShift(const uint8_t* bytes, int first, int last, uint8_t& low, uint8_t& high) {
    uint16_t r = static_cast<uint16_t>(high << 8 | low);
    for (int i = first; i <= last; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            // The outgoing bit is saved before the shift because it decides whether the feedback
            // is applied. With r = 0x0001 and a zero data bit, the shift leaves 0 and the feedback
            // makes it 0xC6F6.
            const int out = r & 1;
            r = static_cast<uint16_t>((r >> 1) | (((bytes[i] >> bit) & 1) << 15));
            if (out) r ^= 0xC6F6;
        }
    }
    low = static_cast<uint8_t>(r);
    high = static_cast<uint8_t>(r >> 8);
}

Bytes Zeros() { return Bytes(kPacketSize, 0); }

bool Passes(const Bytes& p) {
    // Nonzero presets make a CheckCrc that never writes its outputs fail.
    uint8_t low = 0xAA, high = 0xAA;
    CheckCrc(p.data(), kPacketSize, low, high);
    return low == 0 && high == 0;
}

TEST(Crc, CheckValueOfTheDigitsOneToNine) {
    // Shifting the message and then sixteen zero bits leaves its CRC in the register.
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0};
    uint8_t low = 0, high = 0;
    CrcShift(digits, sizeof digits, 0, sizeof digits - 1, low, high);
    EXPECT_EQ(high << 8 | low, 0x5D67);
}

TEST(Crc, TableMatchesTheBitwiseDefinition) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        uint8_t data[40];
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        const int first = static_cast<int>(rng() % 40);
        const int last = first + static_cast<int>(rng() % (40 - first));
        uint8_t low = static_cast<uint8_t>(rng()), high = static_cast<uint8_t>(rng());
        uint8_t refLow = low, refHigh = high;
        CrcShift(data, 40, first, last, low, high);
        ReferenceShift(data, first, last, refLow, refHigh);
        ASSERT_EQ(low, refLow);
        ASSERT_EQ(high, refHigh);
    }
}

TEST(Crc, CheckCrcMatchesTheRegisterOverThePacket) {
    std::mt19937 rng(11);
    for (int round = 0; round < 5000; ++round) {
        Bytes p(kPacketSize);
        for (auto& b : p) b = static_cast<uint8_t>(rng());
        if (round % 2 == 0) SealPacket(p.data());
        // Sixteen bits shifted into a zero register push no 1 out, so bytes 0 and 1 would simply
        // become low and high; the register starts from them directly.
        uint8_t low = p[0], high = p[1];
        // The CRC bytes 13 and 15 are taken out of the data order and go in last, which brings a
        // sealed packet's register to zero.
        for (auto [first, last] : {std::pair{2, 12}, {14, 14}, {16, 23}, {13, 13}, {15, 15}}) {
            ReferenceShift(p.data(), first, last, low, high);
        }
        uint8_t residualLow = 0xAA, residualHigh = 0xAA;
        CheckCrc(p.data(), kPacketSize, residualLow, residualHigh);
        ASSERT_EQ(residualLow, low);
        ASSERT_EQ(residualHigh, high);
        if (round % 2 == 0) {
            ASSERT_EQ(low | high, 0);
        }
    }
}

TEST(Crc, KnownPackets) {
    EXPECT_TRUE(Passes(Zeros()));

    Bytes seq1 = Zeros();
    seq1[11] = 0x01;
    EXPECT_FALSE(Passes(seq1));
    seq1[13] = 0x59;
    seq1[15] = 0x8D;
    EXPECT_TRUE(Passes(seq1));

    Bytes status1 = Zeros();
    // Byte 23 is the last data byte, so its lone 1 leaves 0x0100 in the register. Eight zero bits
    // later that is 0x0001, and eight more give 0x41CD: 0xCD goes into byte 13, 0x41 into byte 15.
    status1[23] = 0x01;
    status1[13] = 0xCD;
    status1[15] = 0x41;
    EXPECT_TRUE(Passes(status1));

    Bytes sealed = Zeros();
    sealed[11] = 0x01;
    SealPacket(sealed.data());
    EXPECT_EQ(sealed, seq1);
}

// The residual is the computed CRC XOR the stored one, so a flipped bit shows up in its own place:
// mask 0x01 on byte 13 gives low 0x01, mask 0x80 on byte 15 gives high 0x80.
TEST(Crc, ResidualOfDamagedStoredCrc) {
    Bytes p = MakePacket(1);
    struct Case {
        int index;
        uint8_t mask;
        uint8_t low, high;
    } cases[] = {{13, 0x01, 0x01, 0x00}, {15, 0x80, 0x00, 0x80}};
    for (const auto& c : cases) {
        Bytes damaged = p;
        damaged[c.index] ^= c.mask;
        uint8_t low = 0, high = 0;
        CheckCrc(damaged.data(), kPacketSize, low, high);
        EXPECT_EQ(low, c.low) << c.index;
        EXPECT_EQ(high, c.high) << c.index;
    }
}

TEST(Crc, EverySingleBitFlipFailsAndTheBytesStayUnchanged) {
    const Bytes good = MakePacket(0x37, {{0, 0x12}, {14, 0x9A}, {17, 0x5C}, {23, 0x81}});
    ASSERT_TRUE(Passes(good));
    for (int byte = 0; byte < kPacketSize; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes p = good;
            p[byte] ^= static_cast<uint8_t>(1 << bit);
            const Bytes before = p;
            EXPECT_FALSE(Passes(p)) << byte << ":" << bit;
            EXPECT_EQ(p, before);
        }
    }
}

TEST(Crc, SwappedCrcBytesFailUnlessEqual) {
    Bytes p = MakePacket(1);
    // Equal bytes would make the swap a no-op and the packet would pass.
    ASSERT_NE(p[13], p[15]);
    std::swap(p[13], p[15]);
    EXPECT_FALSE(Passes(p));
}

TEST(Crc, RangeOutsideTheLengthIsReportedAndNotRead) {
    TraceCapture trace;
    const uint8_t data[4] = {1, 2, 3, 4};
    uint8_t low = 0x11, high = 0x22;
    // Index 2 is valid but 4 is one past the end, so just the check on last reports.
    CrcShift(data, 4, 2, 4, low, high);
    EXPECT_EQ(low, 0x11);
    EXPECT_EQ(high, 0x22);
    EXPECT_NE(trace.Text().find("\"last < n\" is false"), std::string::npos);
    EXPECT_EQ(trace.Text().find("\"first < n\" is false"), std::string::npos);
}

}  // namespace
