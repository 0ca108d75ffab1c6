// What a critical alarm does beyond the dashboard's own window: a notice on the desktop
// through the Notifier the main window was given (none: nothing leaves the window), and,
// when the user chose it, a beep (QApplication::beep: the desktop's own bell, which needs no
// sound library). The alarms of a recording being played are the recording's: they notify only
// when the user chose so (SetNotifyReviews).
//
// One notice per rule, kept quiet: a rule's notice takes the place of its last one, and a
// rule that fires again notifies again only once it has been clear for kQuietNs, or when it
// fired on a worse value than the one last told (lower for "below", higher for "above"). A
// lamp that flickers gives one notice, not one a flicker. The notice's "Acknowledge"
// acknowledges the alarm.
//
// Owned by the main window; listens to the session's alarms. Window's thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/qt/notifier.h"

class SessionAlarms;
struct AlarmLogEntry;

class AlarmNotices : public QObject {
    Q_OBJECT

  public:
    static constexpr int64_t kQuietNs = 30'000'000'000;

    // `notifier` (null: none) must outlive the notices, or be replaced before it ends.
    AlarmNotices(SessionAlarms& alarms, Notifier* notifier, QObject* parent = nullptr);
    ~AlarmNotices() override;
    void SetNotifier(Notifier* notifier);

    void SetSound(bool on) { m_sound = on; }
    bool sound() const { return m_sound; }
    void SetNotifyReviews(bool on) { m_notifyReviews = on; }
    bool notifyReviews() const { return m_notifyReviews; }
    // The beep (QApplication::beep unless a test hands in its own).
    void SetBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    // Notices handed to the notifier so far, and beeps given.
    int notified() const { return m_notified; }
    int beeps() const { return m_beeps; }

  private:
    // What was last told of one rule.
    struct Told {
        double value = 0;
        bool active = false;
        int64_t clearedNs = 0;  // when it last cleared (the session's clock)
    };

    void OnFired(const AlarmLogEntry& entry);
    void OnCleared(const AlarmLogEntry& entry);
    bool Worse(const AlarmLogEntry& entry, double than) const;

    SessionAlarms& m_alarms;
    Notifier* m_notifier = nullptr;
    bool m_sound = false;
    bool m_notifyReviews = false;
    std::function<void()> m_beep;
    std::map<std::string, Told> m_told;  // by rule id
    int m_notified = 0;
    int m_beeps = 0;
};
