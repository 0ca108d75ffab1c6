/*
 * Keeps the visible time range, which either ends at the clock's now or stays where the user left
 * it. Update supplies the now and the oldest time that zooming and panning are limited by, so
 * those work with the values of its last call. Zooming and panning freeze the view until Follow.
 */
#include "ui/plot_navigator.h"

#include <algorithm>
#include <cmath>

void PlotNavigator::SetFollowSpan(int64_t spanNs) {
    m_followSpanNs = std::max(spanNs, kMinSpanNs);
    if (m_following) {
        m_range = {m_nowNs - m_followSpanNs, m_nowNs};
    } else {
        m_range.startNs = m_range.endNs - m_followSpanNs;
    }
}

void PlotNavigator::Follow() {
    m_following = true;
    m_range = {m_nowNs - m_followSpanNs, m_nowNs};
}

int64_t PlotNavigator::MaxSpanNs() const {
    return std::max({m_nowNs - m_oldestNs, m_followSpanNs, kMinSpanNs});
}

void PlotNavigator::ZoomAround(int64_t anchorNs, double factor) {
    m_following = false;
    // The negated test also catches NaN. The view is frozen even so.
    if (!(factor > 0) || !std::isfinite(factor)) return;
    const int64_t span = m_range.spanNs();
    const double wanted = std::round(static_cast<double>(span) * factor);
    // Converting a double too large for int64_t is undefined, so it is capped before the cast.
    const int64_t newSpan = std::clamp(wanted > 9e18 ? INT64_MAX : static_cast<int64_t>(wanted),
                                       kMinSpanNs, MaxSpanNs());
    // The anchor's share of the range is what stays put; only differences go through double,
    // so the nanoseconds of a clock running for years keep their precision.
    anchorNs = std::clamp(anchorNs, m_range.startNs, m_range.endNs);
    // Halving a 100 s range around a point 20 s in gives a share of 0.2, so the new 50 s range
    // starts 10 s in.
    const double share = span > 0 ? static_cast<double>(anchorNs - m_range.startNs) / span : 1;
    const int64_t start = anchorNs - static_cast<int64_t>(std::llround(share * newSpan));
    m_range = Clamped({start, start + newSpan});
}

void PlotNavigator::PanBy(int64_t deltaNs) {
    m_following = false;
    m_range = Clamped({m_range.startNs + deltaNs, m_range.endNs + deltaNs});
}

void PlotNavigator::Update(int64_t nowNs, int64_t oldestNs) {
    // The first call has no earlier reading to compare with.
    const bool wentBack = m_updated && nowNs < m_nowNs;
    m_updated = true;
    m_nowNs = nowNs;
    m_oldestNs = std::min(oldestNs, nowNs);
    if (m_following) {
        m_range = {nowNs - m_followSpanNs, nowNs};
    } else if (wentBack || m_range.endNs > nowNs) {
        m_range = {nowNs - m_range.spanNs(), nowNs};
    }
}

TimeRange PlotNavigator::Clamped(TimeRange range) const {
    const int64_t span = range.spanNs();
    if (range.endNs > m_nowNs) range = {m_nowNs - span, m_nowNs};
    if (range.startNs < m_oldestNs) range = {m_oldestNs, m_oldestNs + span};
    // Moving the start up can push the end past now again when the span exceeds the history, and
    // now wins: with oldest 40, now 100 and span 80, the range becomes 20..100.
    if (range.endNs > m_nowNs) range = {m_nowNs - span, m_nowNs};
    return range;
}
