// The receive path and the display state together, without Qt: which reads ask the window to
// look, and when. A read's changes ask once, after the whole read is in, and not again until
// the window takes them; changes outside a read ask at once; a packet notice wakes only for a
// packet with new content, and rides on the look.
#include "session/receive_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/dash_packet.h"
#include "session/display_state.h"
#include "tests/support/packets.h"

namespace {

// A link fed through the receive path, whose display state records, at each wake, which of
// switches 1..8 are lit: what the window would find if it looked at once. The path's own wake
// (for notices) is the same wake, as in the session, and records "notice".
struct Receiver {
    Receiver()
        : link(display), path(link, display, history, [this] { wakes.push_back("notice"); }) {
        link.Init();
        link.SetPacketHistory(&history);
        display.SetWake([this] {
            std::string lit;
            for (int n = 0; n < 8; ++n)
                if (link.LedState(16 + n) != 0) lit += std::to_string(n + 1);
            wakes.push_back(lit);
        });
    }
    // One read holding one frame per switch pattern, with the next sequence numbers.
    void Read(const std::vector<uint8_t>& switches) {
        Bytes bytes;
        for (uint8_t pattern : switches)
            bytes = Concat({bytes, Frame(MakePacket(m_sequence++, {{kSwitches1to8, pattern}}))});
        path.OnRead(SourceRead{bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0});
    }

    DisplayState display;
    DashLink link;
    PacketHistory history;
    ReceivePath path;
    std::vector<std::string> wakes;

  private:
    int m_sequence = 0;
};

TEST(ReceivePath, AReadAsksForOneLookOnceItIsInWhole) {
    struct Step {
        std::vector<uint8_t> switches;  // one frame each
        bool look;                      // the window takes the changes after it
    };
    struct Case {
        const char* name;
        std::vector<Step> reads;
        std::vector<std::string> wakes;
    } cases[] = {
        // The wake comes with the last packet's lamps, not the first's.
        {"three packets in one read", {{{0x01, 0x02, 0x04}, false}}, {"3"}},
        {"reads the window has not looked at yet", {{{0x01}, false}, {{0x02, 0x04}, false}}, {"1"}},
        {"a read after each look",
         {{{0x01}, true}, {{0x02}, true}, {{0x04, 0x08}, true}},
         {"1", "2", "4"}},
        // The same lamps and values again, only the sequence number moves: nothing to show.
        {"a read that changes nothing", {{{0x01}, true}, {{0x01}, true}}, {"1"}},
    };
    for (const Case& c : cases) {
        Receiver receiver;
        for (const Step& step : c.reads) {
            receiver.Read(step.switches);
            if (step.look) receiver.display.TakeChanges();
        }
        EXPECT_EQ(receiver.wakes, c.wakes) << c.name;
    }
}

TEST(ReceivePath, APacketNoticeWakesForNewContentOnlyAndSharesTheWakeOfALook) {
    struct Step {
        uint8_t switches;
        bool look;  // the window takes the changes after it
        bool any;   // the notice asked for takes any packet
    };
    struct NoticeCase {
        const char* name;
        std::vector<Step> reads;  // each with a packet notice asked for before it
        std::vector<std::string> wakes;
    } cases[] = {
        {"a read that changes the lamps", {{0x01, true, false}}, {"1"}},
        // Only the sequence number moved: no rule's value can have changed.
        {"a packet that repeats the last", {{0x01, true, false}, {0x01, true, false}}, {"1"}},
        {"a repeat that any packet will do for",
         {{0x01, true, false}, {0x01, true, true}},
         {"1", "notice"}},
        // The window has not painted the last change yet, so no look goes out: the notice must.
        {"a look pending", {{0x01, false, false}, {0x02, false, false}}, {"1", "notice"}},
    };
    for (const NoticeCase& c : cases) {
        Receiver receiver;
        for (const Step& step : c.reads) {
            if (step.any) {
                receiver.path.AskForAnyPacketNotice();
            } else {
                receiver.path.AskForPacketNotice();
            }
            receiver.Read({step.switches});
            if (step.look) receiver.display.TakeChanges();
        }
        EXPECT_EQ(receiver.wakes, c.wakes) << c.name;
    }
}

TEST(ReceivePath, ChangesOutsideAReadAskAtOnceAndAgainAfterEachLook) {
    Receiver receiver;
    const Bytes first = MakePacket(0, {{kSwitches1to8, 0x01}});
    const Bytes second = MakePacket(1, {{kSwitches1to8, 0x03}});
    receiver.link.RxProcessPacket(first.data(), kPacketSize);
    EXPECT_EQ(receiver.wakes, std::vector<std::string>{"1"});
    EXPECT_NE(receiver.display.TakeChanges().leds & (1u << 16), 0u);
    receiver.link.RxProcessPacket(second.data(), kPacketSize);
    EXPECT_EQ(receiver.wakes, (std::vector<std::string>{"1", "12"}));
    EXPECT_EQ(receiver.display.TakeChanges().leds, 1u << 17);
    EXPECT_EQ(receiver.display.TakeChanges().leds, 0u);
}

}  // namespace
