// Wakes the window's thread from any thread: Post() writes to an eventfd that a
// QSocketNotifier on the window's thread watches, and that thread runs the handler from its
// event loop. Posts made before the handler runs share one run. An eventfd rather than a
// posted Qt event because it is also what ThreadSanitizer sees: everything a thread wrote
// before Post() happens before the handler (Qt's own queue is invisible to it).
// Construct and destroy on the window's thread; Post from anywhere while it lives.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class ThreadWake : public QObject {
  public:
    ThreadWake(std::function<void()> onWake, QObject* parent);
    ~ThreadWake() override;
    ThreadWake(const ThreadWake&) = delete;
    ThreadWake& operator=(const ThreadWake&) = delete;

    void Post();

  private:
    void Woken();

    const int m_fd;
    std::function<void()> m_onWake;
    QSocketNotifier* m_notifier = nullptr;
};
