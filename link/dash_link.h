// The dashboard link: counters and packet log, receive framer, packet acceptance and decoder.
// One object per session; it owns all link state, its display rate among it, and shows it
// only through its DashSink. The receive path (RxProcessBytes, RxProcessError, NoteRead) runs
// on one thread at a time; Init, ResetStats and ShowStats on the owner's. Counters, LED states
// and the display rate are relaxed atomics so any thread may read them at any time.
#pragma once

#include <atomic>
#include <cstdint>

#include "link/dash_sink.h"
#include "link/packet_history.h"
#include "link/packet_map.h"

inline constexpr int kStatCount = 11;
enum StatIndex : int {
    kStatTxCnt = 0,  // stays 0: the dashboard only listens
    kStatRxAttn = 1,
    kStatRxOk = 2,
    kStatBadCk = 3,
    kStatRunt = 4,
    kStatWrongPkt = 5,
    kStatWrongCh = 6,
    kStatWrongTm = 7,
    kStatCommErr = 8,
    kStatRxLen = 9,
    kStatRxLenPk = 10,
};

// The counters' names as decode's stats line and the remote status show them: "txcnt",
// "rxattn", "rxok", "badck", "runt", "wrg-pkt#", "wrg-ch#", "wrg-tm#", "commerr", "rxlen",
// "rxlenpk".
extern const char* const kStatNames[kStatCount];

inline constexpr int kNumCacheSlots = 18;

// Off and on colour of every LED.
extern const int LedColors[kLedCount][2];

class DashLink {
  public:
    explicit DashLink(DashSink& sink);
    DashLink(const DashLink&) = delete;
    DashLink& operator=(const DashLink&) = delete;

    // The window's initialisation: framer, acceptance and decoder state to their start values.
    // Counters are left alone (ResetStats zeroes them).
    void Init();

    // Receive path: the bytes from here on are a new stream (a port opened, a device back, a
    // remote stream joined, a publisher that started again), most likely from the middle of a
    // frame. The frame being gathered is dropped and the next packet's sequence number is
    // taken as it comes; what comes before the stream's first 0xFF 0xFF still counts as
    // "runt", but is no damage of the stream (StreamRunts). Counters, lamps and read-outs are
    // left alone.
    void RestartStream();

    // Counters and packet log.
    void IncStat(int which);
    void ResetStats();
    void ShowStats();
    // The statistics text of all eleven counters as they are now, in ShowStats' format.
    void FormatStatsText(char (&text)[1024]) const;
    void DumpPacket(const uint8_t* bytes, int n, char tag);
    int32_t Stat(int which) const;
    // The reader's bookkeeping of one read: "rxlen" = count, "rxlenpk" raised to it.
    void NoteRead(uint32_t count);
    // The packet log level; any thread may change it (the link health window does).
    int verbosity() const { return m_verbosity.load(std::memory_order_relaxed); }
    void set_verbosity(int level) { m_verbosity.store(level, std::memory_order_relaxed); }

    // Receive path.
    void RxProcessBytes(int n, const uint8_t* bytes);
    void RxProcessPacket(const uint8_t* packet, int n);
    void RxProcessError(uint32_t errors);
    // Bytes the framer holds for the frame being gathered; at most 23 between calls.
    int RxFillCount() const { return m_rxFill; }
    // The runts of the streams themselves: the "runt" counter less those counted before the
    // first sync of each stream (a new link starts a stream too). Any thread.
    int32_t StreamRunts() const {
        return Stat(kStatRunt) - m_unsyncedRunts.load(std::memory_order_relaxed);
    }

    // Decoder.
    void UpdateDashboard(int n, const uint8_t* m);
    void SetLedState(int n, int value);
    void SetNumber(int slot, int readout, int value);
    // The state LED n was last drawn with (0 or 1); safe from any thread.
    int LedState(int n) const;
    // The display throttle: numeric fields refresh on one accepted packet in `skipFrames` + 1
    // (0..40; settings/display_rate.h keeps it in range); 0, every packet, until set. Any
    // thread; a new setting above 0 applies once the running countdown has run out.
    void SetSkipFrames(int skipFrames) {
        m_skipFrames.store(skipFrames, std::memory_order_relaxed);
    }
    int skipFrames() const { return m_skipFrames.load(std::memory_order_relaxed); }

    // The history that receives every accepted packet (null: none), set before any reader
    // starts; and the time the current read arrived, set by the receive path before it hands
    // the read's bytes over, which stamps the packets the read completes.
    void SetPacketHistory(PacketHistory* history) { m_history = history; }
    void SetReceiveTime(int64_t timeNs) { m_receiveTimeNs = timeNs; }

    // Everything the receive path carries from one read to the next: the counters, the
    // framer's partial frame, the expected sequence number, the lamps and what each read-out
    // last showed. A player keeps one every so many records of a capture and starts the link
    // again from it (link_state.cpp).
    struct State {
        int32_t stats[kStatCount];
        uint8_t rxBuffer[kPacketSize];
        int32_t rxFill, rxInSync, rxPrevByte;
        int32_t rxSeeking;      // no sync yet in this stream
        int32_t unsyncedRunts;  // runts counted before the first sync of a stream
        int32_t expectedSeq;
        int32_t ledState[kLedCount];
        int32_t numCache[kNumCacheSlots];
        int32_t skipCountdown;
    };
    void SaveState(State& state) const;
    // Receive path: takes `state` over and shows every lamp and read-out as it says; a
    // read-out it never showed is cleared.
    void RestoreState(const State& state);
    // Receive path: shows `packet` (kPacketSize bytes) whole now, whatever the display rate,
    // as a player at rest shows the packet at its position.
    void ShowWhole(const uint8_t* packet);

    // Acceptance filters, -1 = any (Init sets both). The dashboard accepts every team and
    // channel; the acceptance tests set them.
    void SetTeamFilter(int team) { m_teamFilter = team; }
    void SetChannelFilter(int channel) { m_channelFilter = channel; }

    // Formats one log line (512-character buffer, cut at 510 characters), copies it to the
    // trace with a line end and hands it to the sink.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    DashSink& m_sink;
    PacketHistory* m_history = nullptr;
    int64_t m_receiveTimeNs = 0;

    std::atomic<int32_t> m_stats[kStatCount] = {};
    std::atomic<int> m_verbosity{2};

    // The 24th byte was stored without completing a marker: deliver or drop the buffer.
    void RxPacketComplete();

    // Framer state.
    uint8_t m_rxBuffer[512];
    int32_t m_rxFill = 0;
    int32_t m_rxInSync = 0;
    int32_t m_rxPrevByte = 0;
    int32_t m_rxSeeking = 1;
    // Counted by the reader like the counters, read by any thread.
    std::atomic<int32_t> m_unsyncedRunts{0};
    // A runt: counted, and apart as well while the stream has not been in sync yet.
    void CountRunt();

    // Acceptance state.
    int32_t m_expectedSeq = -1;
    int32_t m_teamFilter = -1;
    int32_t m_channelFilter = -1;

    // Decoder state.
    std::atomic<int32_t> m_ledState[kLedCount] = {};
    // Mirrors of the LED states as bit masks (bit n for LED n): states equal to 1, and states
    // other than 0 and 1, so a packet whose bits match costs one comparison.
    uint32_t m_ledOn = 0;
    uint32_t m_ledOdd = 0;
    int32_t m_numCache[kNumCacheSlots];
    int32_t m_skipCountdown = 0;
    std::atomic<int32_t> m_skipFrames{0};
    // Calls of ShowStats; only every twentieth formats the text. Owner's thread.
    unsigned m_showStatsCalls = 0;
};
