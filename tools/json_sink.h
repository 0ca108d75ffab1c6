// The decode tool's view of the link: every display operation and log line as one JSON
// object per line, in the order the link makes them, and the final counters line. Lamps and
// read-outs are named by their control numbers (1101 + LED, 1133 + read-out) and their
// default names: {"op":"led","id":1103,"name":"Valid Rx","color":1}.
// Writes to a caller-owned stream; single-threaded like the receive path that drives it.
#pragma once

#include <cstdio>

#include "link/dash_link.h"
#include "link/dash_sink.h"

class JsonEventSink : public DashSink {
  public:
    // With `printEvents` false the sink swallows every call (the CSV and counters-only modes).
    JsonEventSink(FILE* out, bool printEvents) : m_out(out), m_printEvents(printEvents) {}

    void ShowLed(int led, int color) override;
    void ShowNumber(int readout, unsigned value) override;
    void ShowVoltage(const char* text) override;
    void Log(const char* line) override;
    // The statistics box is not part of the event stream.
    void SetStatsText(const char*) override {}

  private:
    FILE* m_out;
    bool m_printEvents;
};

// {"op":"stats","txcnt":...,"rxlenpk":...} with the eleven counters in index order.
void PrintStatsLine(FILE* out, const DashLink& link);

// `text` as a JSON string literal, quotes included.
void PrintJsonString(FILE* out, const char* text);
