// The decode tool's view of the link: every display operation and log line as one JSON
// object per line, in the order the link makes them, and the final counters line.
// Writes to a caller-owned stream; single-threaded like the receive path that drives it.
#pragma once

#include <cstdio>

#include "link/dash_link.h"
#include "link/dash_sink.h"

class JsonEventSink : public DashSink {
  public:
    // With `printEvents` false the sink swallows every call (the CSV and counters-only modes).
    JsonEventSink(FILE* out, bool printEvents) : m_out(out), m_printEvents(printEvents) {}

    void SetLed(int id, int nColor) override;
    void SetDlgItemInt(int id, unsigned value, bool isSigned) override;
    void SetDlgItemText(int id, const char* text) override;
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
