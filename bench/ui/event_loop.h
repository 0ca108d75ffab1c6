// What the window benchmarks share: the event loop run as the program runs it (QTest::qWait
// would sleep between its passes), and a count of one widget's paints.
#pragma once

#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Counts the paint events of the widget it is installed on (installEventFilter).
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

inline void RunFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}
