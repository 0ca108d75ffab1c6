// A plot's trigger, as an oscilloscope has one: it fires when a signal rises or falls through
// a level, or when any alarm fires; the view then freezes with the event at the pre-trigger
// share of its width (0..90 %), once the part after the event has come in. Single mode holds
// that picture until Re-arm; normal mode arms again as soon as the picture is whole and
// replaces it at the next event. Pure arithmetic, no Qt; owned by one plot window, whose
// thread it runs on.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/plot_navigator.h"

enum class TriggerSource : uint8_t { kOff, kRise, kFall, kAlarm };
enum class TriggerMode : uint8_t { kSingle, kNormal };

inline constexpr int kMaxPreTriggerPercent = 90;

struct TriggerChoice {
    TriggerSource source = TriggerSource::kOff;
    int signalId = 0;  // plot signal ID (plot_signals.h) for kRise and kFall
    double level = 0;
    TriggerMode mode = TriggerMode::kSingle;
    int preTriggerPercent = 20;  // 0..kMaxPreTriggerPercent

    bool operator==(const TriggerChoice&) const = default;
};

// True when a value that was `previous` and is now `current` went through `level` the way
// `source` asks: rising, from below the level to the level or above; falling, from above it
// to it or below. A value that sits at the level and then moves away has already reached it:
// that is no crossing.
bool TriggerCrossing(TriggerSource source, double level, double previous, double current);

// The view of an event at `eventNs`: `spanNs` long, the event `preTriggerPercent` % of the
// span from its left edge (clamped to 0..kMaxPreTriggerPercent).
TimeRange TriggerRange(int64_t eventNs, int64_t spanNs, int preTriggerPercent);

class PlotTrigger {
  public:
    enum class State : uint8_t {
        kOff,        // no trigger chosen
        kArmed,      // waiting for an event
        kCapturing,  // fired; the part of the view after the event is still to come
        kHeld,       // the view is whole and frozen (single mode, until Re-arm)
    };

    // A new choice arms the trigger afresh (or turns it off) and forgets the last event.
    void Configure(const TriggerChoice& choice);
    const TriggerChoice& choice() const { return m_choice; }
    State state() const { return m_state; }
    // Armed again; the last event is forgotten.
    void Rearm();

    // The trigger signal's value of each packet, in order, at its accept time. True when
    // the trigger fired on it; the view is then `spanNs` long.
    bool OnValue(int64_t timeNs, double value, int64_t spanNs);
    // An alarm fired at `timeNs`. True when the trigger fired on it.
    bool OnAlarm(int64_t timeNs, int64_t spanNs);
    // The clock. True when the capture became whole at `nowNs`: the view is to freeze at
    // range() now (normal mode is armed again meanwhile).
    bool OnClock(int64_t nowNs);

    // The event the view shows or waits to show; none before the first one.
    std::optional<int64_t> eventNs() const { return m_eventNs; }
    // Its view.
    TimeRange range() const { return m_range; }

  private:
    bool Fire(int64_t timeNs, int64_t spanNs);

    TriggerChoice m_choice;
    State m_state = State::kOff;
    std::optional<int64_t> m_eventNs;
    TimeRange m_range;
    bool m_havePrevious = false;
    double m_previous = 0;
};
