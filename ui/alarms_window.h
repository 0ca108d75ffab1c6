// AlarmsWindow, "Orvane Alarms" (Display > Alarms...): the alarm rules (add, edit, remove,
// switch on and off; every change is saved to alarms.ini at once, with a box when the save
// fails), the active alarms with Acknowledge and Acknowledge All, the log of alarm events
// with local times, values and durations, and the choices kept in the preferences: a beep on
// critical alarms and record on alarm with its seconds. A click or Enter on an entry of the log
// seeks the recording that plays to it.
//
// A view of the session's alarms and of record on alarm; one modeless window owned by the
// main window, raised when opened again. Window's thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "alarms/alarm_rule.h"
#include "ui/alarm_preferences.h"

class AlarmNotices;
class AlarmRecording;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class SessionAlarms;

class AlarmsWindow : public QDialog {
    Q_OBJECT

  public:
    AlarmsWindow(SessionAlarms& alarms, AlarmRecording& recording, AlarmNotices& notices,
                 QWidget* parent);

    // Shows the window, or raises it.
    void Open();
    // Picks the active alarm of rule `ruleIndex` (and the rule) and scrolls to it.
    void ShowAlarm(int ruleIndex);

    // Rule commands, as the buttons run them. `index` is a row of the rules table; a rule added
    // is picked and scrolled into view.
    void AddRule(const AlarmRule& rule);
    void ReplaceRule(int index, const AlarmRule& rule);
    void RemoveRule(int index);
    void SetRuleEnabled(int index, bool enabled);
    // What a pick in the log does with the entry's time: seeks, and says why not when it cannot
    // (SeekToEvent of ui/event_seek.h); none set: nothing.
    void SetSeekHandler(std::function<QString(int64_t)> seek) { m_seek = std::move(seek); }
    // The choices of the preferences, as the check boxes set them.
    void SetPreferences(const AlarmPreferences& preferences);

    // The widgets, for the tests.
    QTableWidget* rulesTable() const { return m_rules; }
    QTableWidget* activeTable() const { return m_active; }
    QTableWidget* logTable() const { return m_log; }
    QLabel* seekNote() const { return m_seekNote; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* acknowledgeButton() const { return m_acknowledge; }
    QPushButton* acknowledgeAllButton() const { return m_acknowledgeAll; }
    QCheckBox* soundBox() const { return m_sound; }
    QCheckBox* recordBox() const { return m_record; }
    QCheckBox* notifyReviewsBox() const { return m_notifyReviews; }
    QSpinBox* recordSecondsBox() const { return m_recordSeconds; }

  private:
    void BuildControls();
    void ShowRules();
    void ShowActive();
    void ShowLog();
    void ShowPreferences();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnAcknowledge();
    void OnRuleItemChanged(int row, int column);
    void OnPreferencesEdited();
    // Saves `rules` and puts them in force; a box tells a save that failed.
    void Commit(const std::vector<AlarmRule>& rules);
    std::vector<std::string> IdsBut(int index) const;

    SessionAlarms& m_alarms;
    AlarmRecording& m_recording;
    AlarmNotices& m_notices;
    AlarmPreferences m_preferences;
    bool m_showing = false;  // filling the tables, not the user's edits

    QLabel* m_file = nullptr;
    QTableWidget* m_rules = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    QTableWidget* m_active = nullptr;
    QPushButton* m_acknowledge = nullptr;
    QPushButton* m_acknowledgeAll = nullptr;
    QTableWidget* m_log = nullptr;
    QLabel* m_seekNote = nullptr;
    std::function<QString(int64_t)> m_seek;
    QCheckBox* m_sound = nullptr;
    QCheckBox* m_record = nullptr;
    QCheckBox* m_notifyReviews = nullptr;
    QSpinBox* m_recordSeconds = nullptr;
    QLabel* m_recordFolder = nullptr;
};
