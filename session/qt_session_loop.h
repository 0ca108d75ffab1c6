// The session's clockwork on Qt's event loop: the wake is a ThreadWake (an eventfd watched by
// a QSocketNotifier), the deadline one precise single-shot QTimer, each watched descriptor a
// QSocketNotifier. Made and used on the window's thread; Wake from anywhere.
#pragma once

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "session/session_loop.h"

class QSocketNotifier;
class ThreadWake;

class QtSessionLoop : public QObject, public SessionLoop {
  public:
    explicit QtSessionLoop(QObject* parent = nullptr);
    ~QtSessionLoop() override;

    void SetHandlers(std::function<void()> onWake, std::function<void()> onDeadline) override;
    void Wake() override;
    void SetDeadline(int64_t monotonicNs) override;
    void Watch(int fd, std::function<void()> onReadable) override;
    void Unwatch(int fd) override;

    // Milliseconds to the deadline; -1 when none is set.
    int remainingMs() const { return m_deadline.isActive() ? m_deadline.remainingTime() : -1; }

  private:
    std::function<void()> m_onWake;
    std::function<void()> m_onDeadline;
    std::unique_ptr<ThreadWake> m_wake;
    QTimer m_deadline;
    std::map<int, std::unique_ptr<QSocketNotifier>> m_watches;
};
