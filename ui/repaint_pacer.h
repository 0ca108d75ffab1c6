// Paces the dashboard's repaints: a request runs the repaint callback once its delay has
// passed, but never sooner than `minIntervalMs` after the previous run, and requests made
// meanwhile share that one run. So a stream of changes costs at most one paint per display
// frame, and a change after a quiet spell is painted at once. Window's thread only.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class RepaintPacer {
  public:
    RepaintPacer(int minIntervalMs, std::function<void()> repaint);

    // Asks for a run no sooner than `delayMs` from now.
    void Request(int delayMs);

  private:
    void Run();

    const int m_minIntervalMs;
    std::function<void()> m_repaint;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_due = 0;      // when the pending run is due, while m_timer is active
    qint64 m_lastRun = 0;  // valid once m_ran
    bool m_ran = false;
};
