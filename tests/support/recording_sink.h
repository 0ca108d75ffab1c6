// The one recording sink of the tests: every call of the link's display operations as one
// line of text, in call order, safe to read while a source's thread writes:
// "led <n> <colour>", "number <readout> <value>", "voltage <text>", "log <line>",
// "stats <text>".
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "link/dash_sink.h"

class RecordingSink : public DashSink {
  public:
    void ShowLed(int led, int color) override;
    void ShowNumber(int readout, unsigned value) override;
    void ShowVoltage(const char* text) override;
    void Log(const char* line) override;
    void SetStatsText(const char* text) override;

    std::vector<std::string> Events() const;
    void Clear();
    // The number of events that start with `prefix`.
    int Count(const std::string& prefix) const;
    // Highest number of threads seen inside the sink at once.
    int maxInside() const { return m_maxInside.load(); }

  protected:
    void Record(std::string event);

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::atomic<int> m_inside{0};
    std::atomic<int> m_maxInside{0};
};
