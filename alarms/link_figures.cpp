#include "alarms/link_figures.h"

#include <limits>

#include "base/saturating.h"

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr int64_t kRateSpanNs = 5 * kSecondNs;
constexpr int64_t kMinuteNs = 60 * kSecondNs;

// The first term is widened so that the whole sum is made in 64 bits.
int64_t Damaged(const LinkCounters& c) { return int64_t{c.badCk} + c.runt + c.wrongSeq; }

}  // namespace

void LinkFiguresMeter::Add(int64_t timeNs, const LinkCounters& counters) {
    if (const Sample* newest = Newest()) {
        if (counters.rxOk < newest->counters.rxOk ||
            Damaged(counters) < Damaged(newest->counters) ||
            counters.wrongSeq < newest->counters.wrongSeq) {
            m_count = 0;
        }
    }
    // The newest sample is replaced until it lies the spacing after the one before it, and
    // then kept: the ring holds samples at least a quarter second apart, and the newest.
    if (m_count >= 2) {
        Sample& newest = m_samples[(m_next + kSlots - 1) % kSlots];
        const Sample& before = m_samples[(m_next + kSlots - 2) % kSlots];
        if (SaturatingSub(newest.timeNs, before.timeNs) < kSpacingNs) {
            newest = {timeNs, counters};
            return;
        }
    }
    m_samples[m_next] = {timeNs, counters};
    m_next = (m_next + 1) % kSlots;
    if (m_count < kSlots) ++m_count;
}

void LinkFiguresMeter::Resume(int64_t nowNs) {
    const Sample* newest = Newest();
    if (newest == nullptr || SaturatingSub(nowNs, newest->timeNs) <= 2 * kSpacingNs) return;
    const Sample held = {SaturatingSub(nowNs, kSpacingNs), newest->counters};
    m_samples[m_next] = held;
    m_next = (m_next + 1) % kSlots;
    if (m_count < kSlots) ++m_count;
}

const LinkFiguresMeter::Sample* LinkFiguresMeter::Newest() const {
    return m_count == 0 ? nullptr : &m_samples[(m_next + kSlots - 1) % kSlots];
}

const LinkFiguresMeter::Sample* LinkFiguresMeter::Since(int64_t spanNs) const {
    const Sample* newest = Newest();
    if (newest == nullptr) return nullptr;
    const Sample* found = newest;
    for (int age = 1; age < m_count; ++age) {
        const Sample& s = m_samples[(m_next + kSlots - 1 - age) % kSlots];
        if (SaturatingSub(newest->timeNs, s.timeNs) > spanNs) break;
        found = &s;
    }
    return found;
}

LinkFigures LinkFiguresMeter::Figures(int64_t nowNs, int64_t lastPacketNs) const {
    LinkFigures figures;
    figures.secondsSinceLastPacket =
        nowNs > lastPacketNs ? double(SaturatingSub(nowNs, lastPacketNs)) / double(kSecondNs) : 0;
    figures.framesPerSecond = std::numeric_limits<double>::quiet_NaN();
    const Sample* newest = Newest();
    if (newest == nullptr) return figures;
    const Sample& oldest = m_samples[(m_next + kSlots - m_count) % kSlots];
    if (SaturatingSub(newest->timeNs, oldest.timeNs) >= kSecondNs) {
        // Over the last 5 s; when the sample before the newest is older than that (a caller
        // that sampled nothing through a silence), over the time since that one.
        const Sample* from = Since(kRateSpanNs);
        if (from == newest) from = &m_samples[(m_next + kSlots - 2) % kSlots];
        figures.framesPerSecond = double(int64_t{newest->counters.rxOk} - from->counters.rxOk) *
                                  double(kSecondNs) /
                                  double(SaturatingSub(newest->timeNs, from->timeNs));
    }
    const Sample* minuteFrom = Since(kMinuteNs);
    figures.damagedPerMinute = double(Damaged(newest->counters) - Damaged(minuteFrom->counters));
    figures.gapsPerMinute = double(Increase(&LinkCounters::wrongSeq, kMinuteNs));
    return figures;
}

int64_t LinkFiguresMeter::Increase(int32_t LinkCounters::*counter, int64_t spanNs) const {
    const Sample* newest = Newest();
    if (newest == nullptr) return 0;
    return int64_t{newest->counters.*counter} - Since(spanNs)->counters.*counter;
}

double LinkFiguresMeter::RatePerSecond(int32_t LinkCounters::*counter, int64_t spanNs) const {
    const Sample* newest = Newest();
    if (newest == nullptr) return 0;
    const Sample* from = Since(spanNs);
    if (newest->timeNs <= from->timeNs) return 0;
    return (double(newest->counters.*counter) - double(from->counters.*counter)) *
           double(kSecondNs) / double(SaturatingSub(newest->timeNs, from->timeNs));
}
