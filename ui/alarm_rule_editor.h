// The editor of one alarm rule (Add... and Edit... in the Alarms window): its id, name, what
// it watches, the condition with its threshold, hysteresis and delay, the severity, the
// message, and whether it is on. OK takes the rule only when it keeps to the rules file's
// limits and its id is not another rule's; otherwise the window stays and says why.
// A modal dialog; window's thread only.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "alarms/alarm_rule.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class AlarmRuleEditor : public QDialog {
    Q_OBJECT

  public:
    // `takenIds`: the ids of the other rules.
    AlarmRuleEditor(const AlarmRule& rule, std::vector<std::string> takenIds, QWidget* parent);

    // The rule as the fields say.
    AlarmRule rule() const;

    // The fields, for the tests.
    QLineEdit* idField() const { return m_id; }
    QLineEdit* nameField() const { return m_name; }
    QCheckBox* enabledBox() const { return m_enabled; }
    QComboBox* quantityBox() const { return m_quantity; }
    QComboBox* conditionBox() const { return m_condition; }
    QDoubleSpinBox* thresholdField() const { return m_threshold; }
    QDoubleSpinBox* hysteresisField() const { return m_hysteresis; }
    QSpinBox* delayField() const { return m_delay; }
    QComboBox* severityBox() const { return m_severity; }
    QLineEdit* messageField() const { return m_message; }
    QLabel* problem() const { return m_problem; }

    void accept() override;

  private:
    void ShowRule(const AlarmRule& rule);
    void ConditionChosen();

    std::vector<std::string> m_takenIds;
    QLineEdit* m_id;
    QLineEdit* m_name;
    QCheckBox* m_enabled;
    QComboBox* m_quantity;
    QComboBox* m_condition;
    QDoubleSpinBox* m_threshold;
    QDoubleSpinBox* m_hysteresis;
    QSpinBox* m_delay;
    QComboBox* m_severity;
    QLineEdit* m_message;
    QLabel* m_problem;
};
