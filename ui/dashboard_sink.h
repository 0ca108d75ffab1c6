// The link's DashSink in the dashboard: a member of the main window, never the window itself,
// so that nothing the window's thread writes (labels, settings) can mix with a reader's calls.
//
// Threads. The reader that runs the receive path (one at a time) makes every call;
// SetStatsText and Log come from the window's thread as well (initialisation, port messages).
// - SetLed records nothing itself (the link stored the state first): it sets the LED's bit in
//   the dirty mask and, when the mask was empty, posts one repaint request to the window.
// - Read-out texts, the statistics text and log lines are handed to the window's thread
//   through the UiCallQueue and waited for; on the window's thread they act at once.
// - Between BeginFieldUpdate and EndFieldUpdate a reader collects one packet's read-outs in the
//   batch and hands them over in one call. Only a reader touches the batch; the window's thread
//   reads it while that reader waits in the hand-off.
#pragma once

#include <atomic>
#include <cstdint>

#include "link/dash_sink.h"
#include "platform/ui_call.h"

class DashboardSink : public DashSink {
  public:
    // What the sink hands on to the main window.
    class Window {
      public:
        virtual ~Window() = default;
        virtual void ShowControlText(int id, const char* text) = 0;  // window's thread
        virtual void AppendLogLine(const char* line) = 0;            // window's thread
        virtual void PostLampRepaint() = 0;                          // any thread
    };

    DashboardSink(Window& window, UiCallQueue& uiCalls) : m_window(window), m_uiCalls(uiCalls) {}

    // Window's thread, before any reader starts: bit n set when LED n's control exists.
    void SetExistingLeds(uint32_t mask) { m_existingLeds = mask; }
    // Window's thread: the LEDs changed since the last call.
    uint32_t TakeDirtyLeds() { return m_dirtyLeds.exchange(0, std::memory_order_acq_rel); }
    // Window's thread, once the reader is stopped: later LED changes post nothing.
    void Close() { m_closed.store(true, std::memory_order_release); }

    void SetLed(int id, int nColor) override;
    void SetDlgItemInt(int id, unsigned value, bool isSigned) override;
    void SetDlgItemText(int id, const char* text) override;
    void Log(const char* line) override;
    void SetStatsText(const char* text) override;
    void BeginFieldUpdate() override;
    void EndFieldUpdate() override;

  private:
    struct Calls;
    void HandOverText(int id, const char* text);
    void ApplyBatch();

    Window& m_window;
    UiCallQueue& m_uiCalls;
    uint32_t m_existingLeds = 0;  // set before readers start, read-only after
    // Bit n: LED n changed since the window's thread last took the mask.
    std::atomic<uint32_t> m_dirtyLeds{0};
    std::atomic<bool> m_closed{false};

    struct FieldWrite {
        int id;
        char text[12];  // an unsigned decimal or a voltage text
    };
    static constexpr int kMaxFieldWrites = 16;
    FieldWrite m_batch[kMaxFieldWrites];
    int m_batchCount = 0;
    bool m_batching = false;
};
