// The link's DashSink in the dashboard: a member of the main window, never the window itself,
// so that nothing the window's thread writes (labels, settings) can mix with a reader's calls.
//
// Threads. The reader that runs the receive path (one at a time) makes every call;
// SetStatsText and Log come from the window's thread as well (initialisation, port messages).
// - Lamps and read-outs need nothing of the window's thread at once: SetLed records nothing
//   itself (the link stored the state first) and a read-out's text goes straight into its
//   control, whose text any thread may set. Either sets its bit in a dirty mask and, unless a
//   repaint is already asked for, asks the window for one; the window takes the masks in its
//   paced paints and keeps looking once a display frame while changes keep coming, so a
//   streaming reader never waits for the window and wakes it no more than its paints do.
// - The statistics text, log lines and any other control's text are handed to the window's
//   thread through the UiCallQueue and waited for; on the window's thread they act at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "link/dash_link.h"
#include "link/dash_sink.h"
#include "platform/ui_call.h"

class ReadOnlyField;

class DashboardSink : public DashSink {
  public:
    // The read-outs 1133..1148.
    static constexpr int kReadouts = IDC_CHANNEL - IDC_FIELD0 + 1;

    // What the sink hands on to the main window.
    class Window {
      public:
        virtual ~Window() = default;
        virtual void ShowControlText(int id, const char* text) = 0;  // window's thread
        virtual void AppendLogLine(const char* line) = 0;            // window's thread
        // Any thread: changes wait in the dirty masks; take them soon (TakeChanges).
        virtual void PostRepaint() = 0;
    };

    DashboardSink(Window& window, UiCallQueue& uiCalls) : m_window(window), m_uiCalls(uiCalls) {}

    // Window's thread, before any reader starts: bit n set when LED n's control exists, and
    // the read-out controls (null where one is missing), which must outlive every reader.
    void SetExistingLeds(uint32_t mask) { m_existingLeds = mask; }
    void SetReadouts(ReadOnlyField* const (&readouts)[kReadouts]);

    // Window's thread: the LEDs (bit n: LED n) and read-outs (bit k: 1133 + k) changed since
    // the last call. When neither changed, the next change asks for a repaint again.
    struct Changes {
        uint32_t leds = 0;
        uint32_t readouts = 0;
    };
    Changes TakeChanges();
    // Window's thread, once the reader is stopped: later changes ask for nothing.
    void Close() { m_closed.store(true, std::memory_order_release); }

    void SetLed(int id, int nColor) override;
    void SetDlgItemInt(int id, unsigned value, bool isSigned) override;
    void SetDlgItemText(int id, const char* text) override;
    void Log(const char* line) override;
    void SetStatsText(const char* text) override;

  private:
    struct Calls;
    void HandOverText(int id, const char* text);
    void AskForRepaint();

    Window& m_window;
    UiCallQueue& m_uiCalls;
    // Set by the window's thread before readers start, read-only after.
    uint32_t m_existingLeds = 0;
    ReadOnlyField* m_readouts[kReadouts] = {};
    // Written by the reader, taken (reset) by the window's thread. Bit n: LED n changed.
    std::atomic<uint32_t> m_dirtyLeds{0};
    // Written by the reader, taken by the window's thread. Bit k: read-out k changed.
    std::atomic<uint32_t> m_dirtyReadouts{0};
    // Set by whoever asks for a repaint (the reader) and by the window while it keeps
    // looking; cleared by the window's thread when a look found nothing.
    std::atomic<bool> m_repaintAsked{false};
    // Set by the window's thread, read by the reader.
    std::atomic<bool> m_closed{false};
};
