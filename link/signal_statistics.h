// Statistics of one value of the stream over a stretch of time, as the plot window shows them
// for its visible range and the match report for a whole capture: the lowest, highest and
// mean of the packets' values, how long the value was not zero (a lamp's time on) and how
// often it changed from one packet to the next.
//
// A packet's value holds until the next packet, as the dashboard keeps showing it, but for
// at most kMaxHoldNs: over a longer silence nothing is known (the plots break their lines
// there too). The last packet's value holds until the end of the stretch, within the same
// bound. The mean is that of the packets' values, each packet counting once.
//
// Plain arithmetic; a value, one thread at a time.
#pragma once

#include <cstdint>

struct ValueStatistics {
    long long count = 0;  // packets
    double min = 0;       // of the packets' values; 0 without packets
    double max = 0;
    double sum = 0;
    int64_t onNs = 0;       // time held at a value other than zero
    long long changes = 0;  // packets whose value differs from the packet's before

    double Mean() const { return count > 0 ? sum / static_cast<double>(count) : 0; }
};

class ValueStatisticsBuilder {
  public:
    static constexpr int64_t kMaxHoldNs = 1'000'000'000;

    // The value of a packet at `timeNs` (times never going back).
    void Add(int64_t timeNs, double value) {
        if (m_stats.count == 0) {
            m_stats.min = value;
            m_stats.max = value;
        } else {
            Hold(timeNs);
            if (value != m_last) ++m_stats.changes;
            if (value < m_stats.min) m_stats.min = value;
            if (value > m_stats.max) m_stats.max = value;
        }
        ++m_stats.count;
        m_stats.sum += value;
        m_last = value;
        m_lastNs = timeNs;
    }

    // The statistics of a stretch that ends at `endNs` (no earlier than the last packet).
    ValueStatistics Finish(int64_t endNs) const {
        ValueStatisticsBuilder copy = *this;
        if (copy.m_stats.count > 0) copy.Hold(endNs);
        return copy.m_stats;
    }

  private:
    void Hold(int64_t untilNs) {
        int64_t held = untilNs - m_lastNs;
        if (held > kMaxHoldNs) held = kMaxHoldNs;
        if (held > 0 && m_last != 0) m_stats.onNs += held;
    }

    ValueStatistics m_stats;
    double m_last = 0;
    int64_t m_lastNs = 0;
};
