/*
 * Turns each display call into one line of text through Record, which appends it under the mutex
 * and tracks how many threads are inside at once.
 */
#include "tests/support/recording_sink.h"

void RecordingSink::Record(std::string event) {
    const int inside = ++m_inside;
    int seen = m_maxInside.load();
    // Raises the maximum without a lock: a failed exchange reloads `seen`, so the loop ends once
    // this count is stored or another thread has stored one at least as high.
    while (inside > seen && !m_maxInside.compare_exchange_weak(seen, inside)) {
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    --m_inside;
}

void RecordingSink::ShowLed(int led, int color) {
    Record("led " + std::to_string(led) + " " + std::to_string(color));
}

void RecordingSink::ShowNumber(int readout, unsigned value) {
    Record("number " + std::to_string(readout) + " " + std::to_string(value));
}

void RecordingSink::ShowVoltage(const char* text) { Record(std::string("voltage ") + text); }

void RecordingSink::Log(const char* line) { Record(std::string("log ") + line); }

void RecordingSink::SetStatsText(const char* text) { Record(std::string("stats ") + text); }

std::vector<std::string> RecordingSink::Events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void RecordingSink::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

int RecordingSink::Count(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    // Searching backwards from position 0 can match only at the start, so this adds 1 for a prefix
    // and 0 otherwise.
    for (const std::string& e : m_events) n += e.rfind(prefix, 0) == 0;
    return n;
}
