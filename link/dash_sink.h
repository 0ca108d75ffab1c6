// What the link shows: the lamps, the read-outs, the packet log and the statistics text, by
// signal. The session's display state implements it for the windows; the decode tool prints
// it; tests record it. The receive path calls it on the thread running it (one at a time);
// SetStatsText comes from whoever resets the counters.
#pragma once

class DashSink {
  public:
    virtual ~DashSink() = default;
    // Lamp `led` (0..31) is now drawn in `color` (a LedColor of link/packet_map.h).
    virtual void ShowLed(int led, int color) = 0;
    // Read-out `readout` (an analog value 0..12, kReadoutTeam or kReadoutChannel) shows
    // `value` in decimal.
    virtual void ShowNumber(int readout, unsigned value) = 0;
    // The battery read-out shows `text` ("12.1").
    virtual void ShowVoltage(const char* text) = 0;
    // One finished packet-log line (never a format), without a line end; the link has
    // already copied it to the trace.
    virtual void Log(const char* line) = 0;
    // The whole new statistics text.
    virtual void SetStatsText(const char* text) = 0;
};

// A sink that shows nothing: for whoever runs the link only for its counters and history.
class NullSink : public DashSink {
  public:
    void ShowLed(int, int) override {}
    void ShowNumber(int, unsigned) override {}
    void ShowVoltage(const char*) override {}
    void Log(const char*) override {}
    void SetStatsText(const char*) override {}
};
