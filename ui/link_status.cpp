/*
 * Turns snapshots of the link's running totals into rates and formats the status line. LinkMeter
 * keeps the snapshots in a ring: Add stores one, Newest and Since pick the two ends of a time
 * span, and the rate methods divide the counters' difference by the time that really lies between
 * them. Samples must be added in time order, because Since stops at the first one that is too old.
 */
#include "ui/link_status.h"

#include <cstdio>

#include "base/diag.h"

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr int64_t kRateSpanNs = 5 * kSecondNs;
constexpr int64_t kMinuteNs = 60 * kSecondNs;

int32_t Damaged(const LinkMeter::Sample& s) { return s.badCk + s.runt + s.wrongSeq; }

}  // namespace

bool IsStale(PortState state, int64_t lastAcceptNs, int64_t nowNs, int64_t staleAfterNs) {
    if (state != PortState::kOpen || lastAcceptNs < 0) return true;
    // The limit itself counts as stale: at 1,000,000,000 ns a quiet of 999,999,999 ns is still
    // live.
    return nowNs - lastAcceptNs >= staleAfterNs;
}

LinkMeter::Sample LinkMeter::Take(const DashLink& link, int64_t nowNs) {
    return {nowNs, link.Stat(kStatRxOk), link.Stat(kStatBadCk), link.Stat(kStatRunt),
            link.Stat(kStatWrongPkt)};
}

void LinkMeter::Add(const Sample& sample) {
    if (const Sample* last = Newest()) {
        // The counters are running totals, so a fall means a reset, and a difference across it
        // would be negative. Dropping the count is enough; the ring goes on from the same slot.
        if (sample.rxOk < last->rxOk || Damaged(sample) < Damaged(*last)) m_count = 0;
    }
    m_samples[m_next] = sample;
    m_next = (m_next + 1) % kSlots;
    if (m_count < kSlots) ++m_count;
}

const LinkMeter::Sample* LinkMeter::Newest() const {
    // m_next is the slot to be written next, so the newest sample lies one before it. Adding
    // kSlots first keeps the index from going negative: m_next 0 gives slot 240.
    return m_count == 0 ? nullptr : &m_samples[(m_next + kSlots - 1) % kSlots];
}

const LinkMeter::Sample* LinkMeter::Since(int64_t spanNs) const {
    const Sample* newest = Newest();
    if (newest == nullptr) return nullptr;
    const Sample* found = newest;
    for (int age = 1; age < m_count; ++age) {
        const Sample& s = m_samples[(m_next + kSlots - 1 - age) % kSlots];
        // A sample exactly spanNs old is still taken: with samples 250 ms apart and a 5 s span,
        // age 20 is the last one in. With a single sample the result is the newest itself.
        if (newest->timeNs - s.timeNs > spanNs) break;
        found = &s;
    }
    return found;
}

double LinkMeter::FramesPerSecond() const {
    const Sample* newest = Newest();
    const Sample* oldest = Since(kRateSpanNs);
    // Equal times, as with a single sample, would divide by zero. Since returns null only when
    // Newest does, so the first test covers both pointers.
    if (newest == nullptr || newest->timeNs <= oldest->timeNs) return 0;
    return (newest->rxOk - oldest->rxOk) * double(kSecondNs) /
           double(newest->timeNs - oldest->timeNs);
}

double LinkMeter::RatePerSecond(int32_t Sample::*counter) const {
    const Sample* newest = Newest();
    const Sample* oldest = Since(kMinuteNs);
    if (newest == nullptr || newest->timeNs <= oldest->timeNs) return 0;
    // Divides by the time covered, not by a fixed minute: 3 errors in the first 20 s give 0.15 a
    // second.
    return (newest->*counter - oldest->*counter) * double(kSecondNs) /
           double(newest->timeNs - oldest->timeNs);
}

int LinkMeter::DamagedLastMinute() const {
    const Sample* newest = Newest();
    if (newest == nullptr) return 0;
    // A plain count, not scaled up while the samples cover less than a minute; the oldest sample
    // is the baseline, so damage before it is left out.
    return Damaged(*newest) - Damaged(*Since(kMinuteNs));
}

std::string StatusLineText(const StatusLine& status) {
    char state[160];
    switch (status.state) {
        case PortState::kOpen:
            if (status.stale) {
                // The division drops the fraction: 2.9 s of quiet reads "2 s".
                std::snprintf(state, sizeof state, "open, no data for %lld s",
                              static_cast<long long>(status.quietForNs / kSecondNs));
            } else {
                std::snprintf(state, sizeof state, "receiving");
            }
            break;
        case PortState::kLost:
            std::snprintf(state, sizeof state, "device lost, reconnecting");
            break;
        case PortState::kClosed:
            std::snprintf(state, sizeof state, "closed");
            break;
        case PortState::kFailed: {
            // Declared outside the call because the returned reason may point into it, and it is
            // read again below.
            char buf[128];
            const char* reason = SystemErrorText(status.error, buf, sizeof buf);
            if (reason != nullptr) {
                std::snprintf(state, sizeof state, "failed: %s", reason);
            } else {
                std::snprintf(state, sizeof state, "failed: error #%d", status.error);
            }
            break;
        }
    }
    std::string text;
    if (status.comPort > 0) {
        text = "COM" + std::to_string(status.comPort);
        if (!status.device.empty()) text += " \u2192 " + status.device;
        text += " \u00b7 ";
    }
    text += state;
    char figures[96];
    std::snprintf(figures, sizeof figures, " \u00b7 %.1f frames/s \u00b7 %d damaged/min",
                  status.framesPerSecond, status.damagedLastMinute);
    return text + figures;
}
