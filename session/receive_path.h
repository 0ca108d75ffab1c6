// The session's receive path: what a source's thread runs for each read and each jump. Under
// the receive lock it hands a read to the taps (the recorder, a publisher), then to the link,
// whose accepted packets go into the history and whose display changes into the display state
// (as one read's, which asks the owner to look once the whole read is in); a jump (a recording
// seeking) restarts the history with the packets before the new place and puts the link in
// the state there. It is the history's one writer, and the link's while a source runs: the
// owner restarts them through it too (Restart), with no source running.
// It never waits for the owner's thread: what the owner must know (the source ended or
// jumped, live data after a stale spell) is kept here and asked for with the session's one
// wake.
//
// Threads: OnRead, OnLineErrors, OnJump, OnStreamRestarted and OnSourceEnded on the source's
// thread (one source at a time: a source's gate closes before the next one starts); the rest
// on the owner's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "comm/read_source.h"
#include "link/dash_link.h"
#include "link/packet_history.h"
#include "session/display_state.h"

class ReceivePath : public ReadReceiver {
  public:
    // `display` is the link's sink; its wake and `wake` are the owner's one wake, so a read
    // that asks for a look and a notice sends it once.
    ReceivePath(DashLink& link, DisplayState& display, PacketHistory& history,
                std::function<void()> wake);

    void OnRead(const SourceRead& read) override EXCLUDES(m_mutex);
    void OnLineErrors(uint32_t flags) override EXCLUDES(m_mutex);
    void OnJump(const SourceJump& jump) override EXCLUDES(m_mutex);
    void OnStreamRestarted() override EXCLUDES(m_mutex);
    void OnSourceEnded(const SourceEnd& end) override EXCLUDES(m_mutex);

    // Owner, with no source running: the stream changes clocks (a recording takes the place
    // of the live stream, or gives it back): the history starts afresh, and the link takes
    // `link` over when one is given.
    void Restart(const DashLink::State* link = nullptr) EXCLUDES(m_mutex);
    // Owner: the link's state now (kept while a recording plays in its place).
    void SaveLink(DashLink::State& state) EXCLUDES(m_mutex);
    // Owner: the jump the source made last since the last call; false when none. `count` is
    // jumpsDelivered() as of that jump.
    struct Jump {
        SourceJump::Kind kind;
        int64_t positionNs;
        uint64_t count;
    };
    bool TakeJump(Jump& jump) EXCLUDES(m_mutex);
    // Any thread: the jumps delivered so far; one the owner has not taken makes the stream's
    // clock stand where the owner knows it.
    uint64_t jumpsDelivered() const { return m_jumpsDelivered.load(); }

    // Owner: taps, changed under the receive lock so a read sees all of them or none.
    void AddTap(ReadTap* tap) EXCLUDES(m_mutex);
    void RemoveTap(ReadTap* tap) EXCLUDES(m_mutex);

    // Owner, before a source starts: its bytes begin a new stream (DashLink::RestartStream).
    void StreamStarts() EXCLUDES(m_mutex);
    // Owner: the end a source reported since the last call; false when none.
    bool TakeEnd(SourceEnd& end) EXCLUDES(m_mutex);
    // Owner: the values are shown stale; wake me when a packet is accepted again.
    void AskForLiveNotice() { m_liveNotice.store(true); }
    // Owner: a packet came since AskForLiveNotice (and the wake was sent for it).
    bool TakeLiveArrived() { return m_liveArrived.exchange(false); }
    // Owner: wake me once when the next packet is accepted that differs from the one before
    // it in more than its sequence number and CRC (the alarms take new packets once per wake,
    // or at their next look at the clock; a packet that only repeats the last one changes no
    // rule's value, and a stream whose picture does not change wakes nothing).
    void AskForPacketNotice() { m_packetNotice.store(true); }
    // Owner: the same for the next accepted packet whatever it holds (new rules have seen no
    // packet yet).
    void AskForAnyPacketNotice() {
        m_anyPacket.store(true);
        m_packetNotice.store(true);
    }
    // Owner: wake me once when the link next receives anything, bytes or a line error (the
    // alarms' figures at rest move only then).
    void AskForReadNotice() { m_readNotice.store(true); }

  private:
    // True when a packet accepted from `first` on differs from the one before it in more than
    // its sequence number and CRC.
    bool NewContentSince(uint64_t first) REQUIRES(m_mutex);

    DashLink& m_link;
    DisplayState& m_display;
    PacketHistory& m_history;
    const std::function<void()> m_wake;

    Mutex m_mutex;  // the receive lock
    std::vector<ReadTap*> m_taps GUARDED_BY(m_mutex);
    std::array<uint8_t, kPacketSize> m_lastContent GUARDED_BY(m_mutex) = {};
    bool m_ended GUARDED_BY(m_mutex) = false;
    SourceEnd m_end GUARDED_BY(m_mutex);
    bool m_jumped GUARDED_BY(m_mutex) = false;
    Jump m_jump GUARDED_BY(m_mutex) = {};
    std::atomic<bool> m_liveNotice{false};
    std::atomic<bool> m_liveArrived{false};
    std::atomic<bool> m_packetNotice{false};
    std::atomic<bool> m_anyPacket{false};
    std::atomic<bool> m_readNotice{false};
    std::atomic<uint64_t> m_jumpsDelivered{0};
};
