// What a critical alarm does beyond the dashboard's own window: a desktop notification
// through DesktopNotifier (platform/qt/desktop_notifier.h), one for each critical alarm that
// fires, and, when the user chose it, a beep (QApplication::beep: the desktop's own bell,
// which needs no sound library). The alarms of a recording being played are the recording's:
// they notify only when the user chose so (SetNotifyReviews). Without a notification service, or
// without a session bus, nothing shows and nothing waits: the notifier sends from a thread of its
// own.
//
// Owned by the main window; listens to the session's alarms. Window's thread only.
#pragma once

#include <QObject>
#include <functional>

#include "platform/qt/desktop_notifier.h"

class SessionAlarms;
struct AlarmLogEntry;

class AlarmNotices : public QObject {
    Q_OBJECT

  public:
    explicit AlarmNotices(SessionAlarms& alarms, QObject* parent = nullptr);

    void SetSound(bool on) { m_sound = on; }
    bool sound() const { return m_sound; }
    void SetNotifyReviews(bool on) { m_notifyReviews = on; }
    bool notifyReviews() const { return m_notifyReviews; }
    // The beep (QApplication::beep unless a test hands in its own).
    void SetBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    // Critical alarms handed to the notifier so far, and beeps given.
    int notified() const { return m_notified; }
    int beeps() const { return m_beeps; }
    const DesktopNotifier& notifier() const { return m_notifier; }

  private:
    void OnFired(const AlarmLogEntry& entry);

    DesktopNotifier m_notifier;
    bool m_sound = false;
    bool m_notifyReviews = false;
    std::function<void()> m_beep;
    int m_notified = 0;
    int m_beeps = 0;
};
