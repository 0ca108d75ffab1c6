#include "ui/alarm_rule_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "link/packet_map.h"

namespace {

// What a rule watches, as one combo-box value: the quantity, and the signal for kSignal.
int QuantityKey(AlarmQuantity quantity, int signal) {
    // The signal takes the two digits below the hundreds: a quantity numbered 3 with signal 7
    // gives 307, which rule() splits again with / 100 and % 100. This needs signal numbers below
    // 100. For other quantities the signal is dropped, so findData still matches the items added
    // with 0.
    return static_cast<int>(quantity) * 100 + (quantity == AlarmQuantity::kSignal ? signal : 0);
}

// The order of the combo box. The first entry is also what ShowRule falls back to for a condition
// that is not listed.
constexpr AlarmCondition kConditions[] = {
    AlarmCondition::kBelow,    AlarmCondition::kAbove,    AlarmCondition::kEqual,
    AlarmCondition::kNotEqual, AlarmCondition::kTurnsOn,  AlarmCondition::kTurnsOff,
    AlarmCondition::kChanges,  AlarmCondition::kNoPacket,
};

}  // namespace

AlarmRuleEditor::AlarmRuleEditor(const AlarmRule& rule, std::vector<std::string> takenIds,
                                 QWidget* parent)
    : QDialog(parent), m_takenIds(std::move(takenIds)) {
    setWindowTitle(tr("Alarm Rule"));
    m_id = new QLineEdit;
    m_id->setMaxLength(static_cast<int>(kMaxRuleIdLength));
    m_id->setToolTip(
        tr("1 to 64 letters, digits, '_', '-' and '.': the rule's section in "
           "alarms.ini"));
    m_name = new QLineEdit;
    m_enabled = new QCheckBox(tr("&Enabled"));
    m_quantity = new QComboBox;
    m_quantity->addItem(tr("Battery (volts)"), QuantityKey(AlarmQuantity::kBatteryVolts, 0));
    m_quantity->addItem(tr("Team number"), QuantityKey(AlarmQuantity::kTeam, 0));
    m_quantity->addItem(tr("Channel"), QuantityKey(AlarmQuantity::kChannel, 0));
    // Each signal is an item of its own, so quantity and signal are chosen in one step and no
    // second field is needed.
    for (int n = 0; n < kSignalCount; ++n) {
        m_quantity->addItem(QString::fromUtf8(SignalDefaultLabel(n)),
                            QuantityKey(AlarmQuantity::kSignal, n));
    }
    for (AlarmQuantity q : {AlarmQuantity::kFramesPerSecond, AlarmQuantity::kDamagedPerMinute,
                            AlarmQuantity::kGapsPerMinute, AlarmQuantity::kSecondsSincePacket}) {
        const std::string word = QuantityWord(q, 0);
        QString text = QString::fromStdString(word);
        text[0] = text[0].toUpper();
        m_quantity->addItem(text, QuantityKey(q, 0));
    }
    m_condition = new QComboBox;
    for (AlarmCondition c : kConditions) {
        m_condition->addItem(QString::fromUtf8(ConditionWord(c)), static_cast<int>(c));
    }
    m_threshold = new QDoubleSpinBox;
    m_threshold->setRange(-1e12, 1e12);
    // Also the precision of the result: the spin box rounds what it is given, so a threshold of
    // 11.0004 is read back as 11.
    m_threshold->setDecimals(3);
    m_hysteresis = new QDoubleSpinBox;
    m_hysteresis->setRange(0, 1e12);
    m_hysteresis->setDecimals(3);
    m_delay = new QSpinBox;
    m_delay->setRange(0, static_cast<int>(kMaxRuleDelayMs));
    m_delay->setSuffix(tr(" ms"));
    m_severity = new QComboBox;
    m_severity->addItem(tr("Warning"), static_cast<int>(AlarmSeverity::kWarning));
    m_severity->addItem(tr("Critical"), static_cast<int>(AlarmSeverity::kCritical));
    m_message = new QLineEdit;
    m_message->setMaxLength(static_cast<int>(kMaxRuleTextLength));
    m_problem = new QLabel;
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #c81e1e"));

    auto* form = new QFormLayout;
    form->addRow(tr("&Id:"), m_id);
    form->addRow(tr("&Name:"), m_name);
    form->addRow(QString(), m_enabled);
    form->addRow(tr("&Watches:"), m_quantity);
    form->addRow(tr("&Condition:"), m_condition);
    form->addRow(tr("&Threshold:"), m_threshold);
    form->addRow(tr("&Hysteresis:"), m_hysteresis);
    form->addRow(tr("&Delay:"), m_delay);
    form->addRow(tr("&Severity:"), m_severity);
    form->addRow(tr("&Message:"), m_message);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept() is virtual, so OK runs the override below with its checks, although the base class
    // is named here.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The widgets were made without a parent; installing the layout on the dialog hands them to
    // it, and it deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    connect(m_condition, &QComboBox::currentIndexChanged, this, [this] { ConditionChosen(); });
    ShowRule(rule);
}

void AlarmRuleEditor::ShowRule(const AlarmRule& rule) {
    m_id->setText(QString::fromStdString(rule.id));
    m_name->setText(QString::fromStdString(rule.name));
    m_enabled->setChecked(rule.enabled);
    // findData gives -1 for a value without an item. Taking 0 instead selects the first entry, so
    // currentData() stays valid for rule() to read.
    m_quantity->setCurrentIndex(
        std::max(0, m_quantity->findData(QuantityKey(rule.quantity, rule.signal))));
    m_condition->setCurrentIndex(
        std::max(0, m_condition->findData(static_cast<int>(rule.condition))));
    m_threshold->setValue(rule.threshold);
    m_hysteresis->setValue(rule.hysteresis);
    m_delay->setValue(static_cast<int>(rule.delayMs));
    m_severity->setCurrentIndex(std::max(0, m_severity->findData(static_cast<int>(rule.severity))));
    m_message->setText(QString::fromStdString(rule.message));
    // Called directly as well, because the combo box sends no change signal when the rule's
    // condition is the entry already selected.
    ConditionChosen();
}

// Fields that mean nothing for the condition chosen are greyed out.
void AlarmRuleEditor::ConditionChosen() {
    const auto condition = static_cast<AlarmCondition>(m_condition->currentData().toInt());
    const bool noPacket = condition == AlarmCondition::kNoPacket;
    // A no-packet rule watches the stream as a whole, so the quantity is greyed out. The threshold
    // stays usable, but as a number of seconds, hence the suffix.
    m_quantity->setEnabled(!noPacket);
    m_threshold->setEnabled(IsLevelCondition(condition) || noPacket);
    m_threshold->setSuffix(noPacket ? tr(" s") : QString());
    m_hysteresis->setEnabled(condition == AlarmCondition::kBelow ||
                             condition == AlarmCondition::kAbove);
}

// Reads greyed-out fields too: the quantity and the threshold are returned as they stand even when
// the condition does not use them. Only the hysteresis is forced to 0, for conditions other than
// below and above.
AlarmRule AlarmRuleEditor::rule() const {
    AlarmRule rule;
    // Trimmed so that stray spaces neither spoil the id nor hide a clash with another rule's; the
    // name and message are kept as typed.
    rule.id = m_id->text().trimmed().toStdString();
    rule.name = m_name->text().toStdString();
    rule.enabled = m_enabled->isChecked();
    const int key = m_quantity->currentData().toInt();
    rule.quantity = static_cast<AlarmQuantity>(key / 100);
    rule.signal = rule.quantity == AlarmQuantity::kSignal ? key % 100 : 0;
    rule.condition = static_cast<AlarmCondition>(m_condition->currentData().toInt());
    rule.threshold = m_threshold->value();
    rule.hysteresis =
        rule.condition == AlarmCondition::kBelow || rule.condition == AlarmCondition::kAbove
            ? m_hysteresis->value()
            : 0;
    rule.delayMs = m_delay->value();
    rule.severity = static_cast<AlarmSeverity>(m_severity->currentData().toInt());
    rule.message = m_message->text().toStdString();
    return rule;
}

void AlarmRuleEditor::accept() {
    const AlarmRule r = rule();
    QString reason;
    if (std::find(m_takenIds.begin(), m_takenIds.end(), r.id) != m_takenIds.end()) {
        reason = tr("another rule has the id '%1'").arg(QString::fromStdString(r.id));
    } else {
        std::string invalid;
        ValidateAlarmRule(r, invalid);
        reason = QString::fromStdString(invalid);
    }
    if (!reason.isEmpty()) {
        m_problem->setText(tr("Not taken: %1.").arg(reason));
        return;
    }
    QDialog::accept();
}
