// What the link needs of the window: three display operations, the log and the statistics
// box. The dashboard's DashboardSink implements it; the decode tool prints it; tests record
// it. The receive path calls it on the reader thread running it; ShowStats (SetStatsText) and
// Log also come from the window's thread. An implementation that touches widgets hands the
// reader's calls over to the window's thread.
#pragma once

class DashSink {
  public:
    virtual ~DashSink() = default;
    // LED control `id` (1101..1132) shows colour `nColor` (0 grey, 1 green, 2 red, 3 yellow).
    virtual void SetLed(int id, int nColor) = 0;
    // The control's text becomes `value` in decimal (unsigned unless `isSigned`).
    virtual void SetDlgItemInt(int id, unsigned value, bool isSigned) = 0;
    virtual void SetDlgItemText(int id, const char* text) = 0;
    // One finished log line (never a format), without a line end; the link has already
    // copied it to the trace.
    virtual void Log(const char* line) = 0;
    // The whole new content of the statistics box.
    virtual void SetStatsText(const char* text) = 0;
};
