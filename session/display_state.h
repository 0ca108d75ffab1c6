// What the link shows, kept for the views: the session's DashSink, and the display rate the
// session's link refreshes its read-outs at. The source's thread records each change and never
// waits for the window; the window takes the changes when it paints, and the packet log's
// lines when it drains them. Views paint from here alone: each lamp's colour, each read-out's
// text.
//
// - Lamps: the colour is kept here and the lamp's bit set in a dirty mask. Read-outs: the new
//   text is kept here and its bit set. Either asks for a
//   look (the wake) unless one is pending; taking the changes withdraws the request. The
//   changes of one read (BeginRead..EndRead) ask once, when the read has been taken in whole,
//   so a streaming source wakes the window once a pass, right after the bytes came, and its
//   paints follow the reads instead of a clock of the window's own.
// - Packet-log lines go into a bounded queue with their wall-clock times; the first line after
//   a drain asks for one. A log that nobody drains fast enough loses its oldest lines, never
//   the reader's time.
//
// Threads: BeginRead, EndRead, AskForLook, Show*, Log on the source's thread (one at a time);
// Take*, the rate and Close on the owner's; lamp colours and texts from any thread; the wake
// is called on the source's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "link/dash_sink.h"
#include "link/packet_map.h"
#include "settings/display_rate.h"

struct LogLine {
    int64_t unixTimeNs;  // when it was written, as the log shows it
    std::string text;
    // The moment on the stream's clock it tells of (a recording's record time while one plays,
    // the wall clock live), which a click seeks to; -1 when it tells of none.
    int64_t streamNs = -1;
};

class DisplayState : public DashSink {
  public:
    // Lines the queue holds at most; more than that between two drains drops the oldest.
    static constexpr std::size_t kMaxQueuedLines = 4096;
    using Wake = std::function<void()>;

    // Before any source starts: what asks the owner's thread to look (see TakeChanges and
    // TakeLogLines). Called on the source's thread.
    void SetWake(Wake wake) { m_wake = std::move(wake); }

    // Owner: the lamps (bit n: LED n) and read-outs (bit k: read-out k) changed since the last
    // call. From the call on, the next change asks for a look again.
    struct Changes {
        uint32_t leds = 0;
        uint32_t readouts = 0;
    };
    Changes TakeChanges();
    // Owner: the packet-log lines since the last call, oldest first, and how many were lost
    // because the queue was full.
    std::vector<LogLine> TakeLogLines(uint64_t& lost);
    // Owner: true when log lines wait (a look was asked for them).
    bool logPending() const { return m_logAsked.load(); }
    // Any thread: read-out k's text as last shown ("" before the first packet).
    std::string ReadoutText(int readout) const;
    // Any thread: lamp n's colour as last shown (a LedColor; grey before the first packet),
    // and whether it is lit (any colour but the grey of an unlit lamp).
    int LampColor(int led) const;
    bool LampLit(int led) const { return LampColor(led) != kLedGrey; }
    // Owner: from now on changes ask for nothing (the owner is going away).
    void Close() { m_closed.store(true, std::memory_order_release); }

    // Owner: the display rate of this session's link; the session hands it to the link.
    DisplayRate rate() const { return m_rate; }
    void SetRate(DisplayRate rate) { m_rate = rate; }

    // Source: the changes from here to EndRead belong to one read and ask for nothing; EndRead
    // says whether there were any, and the caller then asks for one look (AskForLook), once it
    // holds no lock the owner takes on its wake. Outside a read each change asks at once.
    // `unixTimeNs`: the read's time, which the lines it writes tell of.
    void BeginRead(int64_t unixTimeNs) {
        m_inRead = true;
        m_readNs = unixTimeNs;
    }
    bool EndRead() {
        m_inRead = false;
        return std::exchange(m_readChanged, false);
    }
    // Source: asks the owner to look, unless a look is pending or the owner is going away;
    // true when this call sent the wake.
    bool AskForLook();

    void ShowLed(int led, int color) override;
    void ShowNumber(int readout, unsigned value) override;
    void ShowVoltage(const char* text) override;
    void ClearReadout(int readout) override { SetReadout(readout, ""); }
    void Log(const char* line) override;
    // The counters are read whole where they are shown (Link Health); the text goes nowhere.
    void SetStatsText(const char*) override {}

  private:
    static constexpr int kTextSize = 12;
    void SetReadout(int readout, const char* text);
    void NoteChange();

    Wake m_wake;
    // Written by the source, taken (reset) by the owner.
    std::atomic<uint32_t> m_dirtyLeds{0};
    std::atomic<uint32_t> m_dirtyReadouts{0};
    // Set by whoever asks for a look; cleared by the owner as it takes the changes.
    std::atomic<bool> m_lookAsked{false};
    // The source's own: inside a read, and whether that read changed anything yet.
    bool m_inRead = false;
    bool m_readChanged = false;
    int64_t m_readNs = -1;
    std::atomic<bool> m_closed{false};

    // Written by the source before the lamp's dirty bit, read by anyone.
    std::atomic<uint8_t> m_ledColor[kLedCount] = {};

    mutable Mutex m_textMutex;  // the read-outs' texts: written by the source, read by anyone
    char m_text[kReadoutCount][kTextSize] GUARDED_BY(m_textMutex) = {};

    Mutex m_logMutex;
    std::deque<LogLine> m_log GUARDED_BY(m_logMutex);
    uint64_t m_logLost GUARDED_BY(m_logMutex) = 0;
    std::atomic<bool> m_logAsked{false};  // lines wait and a look was asked for them

    DisplayRate m_rate;  // owner's thread only
};
