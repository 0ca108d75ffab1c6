// Paces the dashboard's repaints: a request runs the repaint callback once its delay has
// passed, but never sooner than `minIntervalMs` after the previous run was due, and requests
// made meanwhile share that one run. So a stream of changes costs at most one paint per display
// frame, and a change after a quiet spell is painted at once. A run that was held back for the
// interval counts from when it was due, not from when its timer came round: a timer that
// fires a little late does not hold back the runs after it, so changes that come once a
// display frame (a reader's passes) are painted as they come. Window's thread only.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>

class RepaintPacer {
  public:
    using Clock = int64_t (*)();  // CLOCK_MONOTONIC in ns; tests hand in their own

    RepaintPacer(int minIntervalMs, std::function<void()> repaint, Clock clock = nullptr);

    // Asks for a run no sooner than `delayMs` from now.
    void Request(int delayMs);

  private:
    void Run(int64_t dueNs);

    const int64_t m_minIntervalNs;
    std::function<void()> m_repaint;
    const Clock m_clock;
    QTimer m_timer;
    int64_t m_dueNs = 0;      // when the pending run is due, while m_timer is active
    int64_t m_lastDueNs = 0;  // when the last run was due; valid once m_ran
    bool m_ran = false;
};
