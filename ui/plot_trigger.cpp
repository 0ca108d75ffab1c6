/*
 * Decides when a plot's picture is caught. OnValue or OnAlarm moves an armed trigger to capturing
 * through Fire, which fixes the view's range at once; OnClock then waits for the end of that range
 * and goes on to held or back to armed. Values must come in time order, as each is compared with
 * the one before.
 */
#include "ui/plot_trigger.h"

#include <algorithm>
#include <cmath>

bool TriggerCrossing(TriggerSource source, double level, double previous, double current) {
    switch (source) {
        case TriggerSource::kRise:
            // One side is strict: at level 5, 4 to 5 is a rise, but 5 to 6 is not, so one passage
            // can't count twice.
            return previous < level && current >= level;
        case TriggerSource::kFall:
            return previous > level && current <= level;
        default:
            return false;
    }
}

TimeRange TriggerRange(int64_t eventNs, int64_t spanNs, int preTriggerPercent) {
    const int percent = std::clamp(preTriggerPercent, 0, kMaxPreTriggerPercent);
    // In whole nanoseconds, so the event lies exactly where the share says for any span.
    const int64_t before = static_cast<int64_t>(
        std::llround(static_cast<double>(spanNs) * static_cast<double>(percent) / 100.0));
    // An event at 100 s with a 10 s span and 20 % gives 98 s to 108 s.
    return {eventNs - before, eventNs - before + spanNs};
}

void PlotTrigger::Configure(const TriggerChoice& choice) {
    m_choice = choice;
    m_choice.preTriggerPercent = std::clamp(choice.preTriggerPercent, 0, kMaxPreTriggerPercent);
    // The new choice may name another signal, so the first value after this can't fire; it is just
    // remembered.
    m_havePrevious = false;
    m_eventNs.reset();
    m_state = choice.source == TriggerSource::kOff ? State::kOff : State::kArmed;
}

void PlotTrigger::Rearm() {
    if (m_choice.source == TriggerSource::kOff) return;
    m_eventNs.reset();
    m_state = State::kArmed;
}

bool PlotTrigger::OnValue(int64_t timeNs, double value, int64_t spanNs) {
    if (m_choice.source != TriggerSource::kRise && m_choice.source != TriggerSource::kFall)
        return false;
    // NaN neither fires nor is remembered: at level 5, the values 4, NaN, 6 fire on the 6.
    const bool crossed = m_havePrevious && !std::isnan(value) &&
                         TriggerCrossing(m_choice.source, m_choice.level, m_previous, value);
    // Followed while not armed too, so arming again never compares with a stale value.
    if (!std::isnan(value)) {
        m_previous = value;
        m_havePrevious = true;
    }
    return crossed && Fire(timeNs, spanNs);
}

bool PlotTrigger::OnAlarm(int64_t timeNs, int64_t spanNs) {
    return m_choice.source == TriggerSource::kAlarm && Fire(timeNs, spanNs);
}

bool PlotTrigger::Fire(int64_t timeNs, int64_t spanNs) {
    // Events during a capture or while a picture is held are dropped, so the range stays put until
    // it is shown.
    if (m_state != State::kArmed) return false;
    m_state = State::kCapturing;
    m_eventNs = timeNs;
    m_range = TriggerRange(timeNs, spanNs, m_choice.preTriggerPercent);
    return true;
}

bool PlotTrigger::OnClock(int64_t nowNs) {
    if (m_state != State::kCapturing || nowNs < m_range.endNs) return false;
    // The event and its range stay readable in either mode; when armed again, the next Fire
    // overwrites them.
    m_state = m_choice.mode == TriggerMode::kNormal ? State::kArmed : State::kHeld;
    return true;
}
