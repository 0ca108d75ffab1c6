#include "ui/alarms_window.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>

#include "base/diag.h"
#include "session/alarm_recording.h"
#include "session/session_alarms.h"
#include "ui/alarm_notices.h"
#include "ui/alarm_rule_editor.h"
#include "ui/boxes.h"
#include "ui/event_seek.h"

namespace {

enum RuleColumn { kOn, kId, kName, kWatches, kCondition, kDelay, kSeverity, kRuleColumns };
constexpr int kRulesShown = 8;
constexpr int kEntryNumberRole = Qt::UserRole + 1;  // an entry's number in the log's history

QTableWidget* MakeTable(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Stops typing into cells. A checkable item can still be ticked, which the On column depends
    // on.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QTableWidgetItem* Cell(const std::string& text) { return Cell(QString::fromStdString(text)); }

QString Tr(const char* text) { return QCoreApplication::translate("AlarmsWindow", text); }

// "below 11.0, hysteresis 0.2", "turns off", "no packet for 2.000 s".
QString ConditionText(const AlarmRule& rule) {
    const QString threshold = QString::fromStdString(FormatAlarmValue(rule, rule.threshold));
    QString text;
    if (rule.condition == AlarmCondition::kNoPacket) {
        text = Tr("no packet for %1 s").arg(threshold);
    } else {
        text = QString::fromStdString(ConditionWord(rule.condition));
        if (IsLevelCondition(rule.condition)) text += QLatin1Char(' ') + threshold;
    }
    if (rule.hysteresis > 0) {
        text += Tr(", hysteresis %1")
                    .arg(QString::fromStdString(FormatAlarmValue(rule, rule.hysteresis)));
    }
    return text;
}

QString SeverityText(AlarmSeverity severity) {
    return severity == AlarmSeverity::kCritical ? Tr("Critical") : Tr("Warning");
}

}  // namespace

AlarmsWindow::AlarmsWindow(SessionAlarms& alarms, AlarmRecording& recording, AlarmNotices& notices,
                           QWidget* parent)
    : QDialog(parent), m_alarms(alarms), m_recording(recording), m_notices(notices) {
    setWindowTitle(tr("Orvane Alarms"));
    m_preferences.sound = notices.sound();
    m_preferences.recordOnAlarm = recording.enabled();
    m_preferences.recordSeconds = recording.seconds();
    m_preferences.notifyReviews = notices.notifyReviews();
    BuildControls();
    connect(&m_alarms, &SessionAlarms::rulesChanged, this, [this] { ShowRules(); });
    connect(&m_alarms, &SessionAlarms::activeChanged, this, [this] {
        ShowActive();
        ShowLog();
    });
    ShowRules();
    ShowActive();
    ShowLog();
    ShowPreferences();
    resize(820, 680);
}

void AlarmsWindow::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* rulesBox = new QGroupBox(tr("Rules"));
    auto* rulesLayout = new QVBoxLayout(rulesBox);
    m_file = new QLabel;
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rulesLayout->addWidget(m_file);
    m_rules = MakeTable({tr("On"), tr("Id"), tr("Name"), tr("Watches"), tr("Condition"),
                         tr("Delay"), tr("Severity")},
                        this);
    // Room for the default rules and a few of the user's before it scrolls.
    m_rules->setMinimumHeight(m_rules->horizontalHeader()->sizeHint().height() +
                              kRulesShown * m_rules->verticalHeader()->defaultSectionSize() +
                              2 * m_rules->frameWidth());
    rulesLayout->addWidget(m_rules, 3);
    auto* ruleButtons = new QHBoxLayout;
    m_add = new QPushButton(tr("&Add..."));
    m_edit = new QPushButton(tr("&Edit..."));
    m_remove = new QPushButton(tr("&Remove"));
    ruleButtons->addWidget(m_add);
    ruleButtons->addWidget(m_edit);
    ruleButtons->addWidget(m_remove);
    ruleButtons->addStretch(1);
    rulesLayout->addLayout(ruleButtons);
    layout->addWidget(rulesBox, 3);

    auto* activeBox = new QGroupBox(tr("Active alarms"));
    auto* activeLayout = new QVBoxLayout(activeBox);
    m_active = MakeTable(
        {tr("Severity"), tr("Alarm"), tr("Rule"), tr("Value"), tr("Since"), tr("Acknowledged")},
        this);
    activeLayout->addWidget(m_active, 2);
    auto* activeButtons = new QHBoxLayout;
    m_acknowledge = new QPushButton(tr("A&cknowledge"));
    m_acknowledgeAll = new QPushButton(tr("Acknowledge A&ll"));
    activeButtons->addWidget(m_acknowledge);
    activeButtons->addWidget(m_acknowledgeAll);
    activeButtons->addStretch(1);
    activeLayout->addLayout(activeButtons);
    layout->addWidget(activeBox, 2);

    auto* logBox = new QGroupBox(tr("Log"));
    auto* logLayout = new QVBoxLayout(logBox);
    m_log = MakeTable({tr("Time"), tr("Event"), tr("Rule"), tr("Value"), tr("Severity"),
                       tr("Duration"), tr("Alarm")},
                      this);
    logLayout->addWidget(m_log);
    m_seekNote = NewSeekNote(this);
    logLayout->addWidget(m_seekNote);
    OnRowPicked(m_log, [this](int row) {
        const QTableWidgetItem* time = m_log->item(row, 0);
        if (time != nullptr && m_seek)
            ShowSeekNote(m_seekNote, m_seek(time->data(Qt::UserRole).toLongLong()));
    });
    layout->addWidget(logBox, 3);

    auto* options = new QGroupBox(tr("When an alarm fires"));
    auto* optionsLayout = new QVBoxLayout(options);
    m_sound = new QCheckBox(tr("&Beep for critical alarms"));
    auto* recordRow = new QHBoxLayout;
    m_record = new QCheckBox(tr("Record &on alarm, from"));
    m_recordSeconds = new QSpinBox;
    m_recordSeconds->setRange(AlarmRecording::kMinSeconds, AlarmRecording::kMaxSeconds);
    m_recordSeconds->setSuffix(tr(" s"));
    recordRow->addWidget(m_record);
    recordRow->addWidget(m_recordSeconds);
    recordRow->addWidget(new QLabel(tr("before the alarm to as long after the last one clears")));
    recordRow->addStretch(1);
    m_notifyReviews =
        new QCheckBox(tr("&Notify the desktop of critical alarms in a recording being played"));
    m_recordFolder = new QLabel;
    m_recordFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    optionsLayout->addWidget(m_sound);
    optionsLayout->addLayout(recordRow);
    optionsLayout->addWidget(m_recordFolder);
    optionsLayout->addWidget(m_notifyReviews);
    layout->addWidget(options);

    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_rules, &QTableWidget::cellDoubleClicked, this, [this] { OnEdit(); });
    connect(m_rules, &QTableWidget::cellChanged, this,
            [this](int row, int column) { OnRuleItemChanged(row, column); });
    connect(m_acknowledge, &QPushButton::clicked, this, [this] { OnAcknowledge(); });
    connect(m_acknowledgeAll, &QPushButton::clicked, this, [this] { m_alarms.AcknowledgeAll(); });
    connect(m_sound, &QCheckBox::toggled, this, [this] { OnPreferencesEdited(); });
    connect(m_record, &QCheckBox::toggled, this, [this] { OnPreferencesEdited(); });
    connect(m_notifyReviews, &QCheckBox::toggled, this, [this] { OnPreferencesEdited(); });
    connect(m_recordSeconds, &QSpinBox::valueChanged, this, [this] { OnPreferencesEdited(); });
}

void AlarmsWindow::Open() {
    // show() alone does nothing for a window that is already open behind others, so it is also
    // raised and given the focus.
    show();
    raise();
    activateWindow();
}

void AlarmsWindow::ShowAlarm(int ruleIndex) {
    for (int row = 0; row < m_active->rowCount(); ++row) {
        if (m_active->item(row, 0)->data(Qt::UserRole).toInt() != ruleIndex) continue;
        m_active->selectRow(row);
        m_active->scrollToItem(m_active->item(row, 0));
        break;
    }
    if (ruleIndex >= 0 && ruleIndex < m_rules->rowCount()) {
        m_rules->selectRow(ruleIndex);
        m_rules->scrollToItem(m_rules->item(ruleIndex, kId));
    }
}

void AlarmsWindow::ShowRules() {
    m_showing = true;
    const std::vector<AlarmRule>& rules = m_alarms.rules();
    const int selected = m_rules->currentRow();
    m_rules->setRowCount(static_cast<int>(rules.size()));
    for (int row = 0; row < static_cast<int>(rules.size()); ++row) {
        const AlarmRule& rule = rules[static_cast<std::size_t>(row)];
        auto* on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        on->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
        m_rules->setItem(row, kOn, on);
        m_rules->setItem(row, kId, Cell(rule.id));
        m_rules->setItem(row, kName, Cell(rule.name));
        m_rules->setItem(
            row, kWatches,
            Cell(rule.condition == AlarmCondition::kNoPacket
                     ? tr("the stream")
                     : QString::fromStdString(QuantityWord(rule.quantity, rule.signal))));
        m_rules->setItem(row, kCondition, Cell(ConditionText(rule)));
        m_rules->setItem(row, kDelay,
                         Cell(rule.delayMs > 0 ? tr("%1 ms").arg(rule.delayMs) : QString()));
        m_rules->setItem(row, kSeverity, Cell(SeverityText(rule.severity)));
    }
    m_rules->resizeColumnsToContents();
    if (selected >= 0 && selected < m_rules->rowCount()) m_rules->selectRow(selected);
    QString file = tr("Saved in %1").arg(QString::fromStdString(m_alarms.rulesPath()));
    if (!m_alarms.notice().empty())
        file += QStringLiteral("   (%1)").arg(QString::fromStdString(m_alarms.notice()));
    m_file->setText(file);
    m_showing = false;
}

void AlarmsWindow::ShowActive() {
    const std::vector<ActiveAlarm>& active = m_alarms.active();
    const std::vector<AlarmRule>& rules = m_alarms.rules();
    m_active->setRowCount(static_cast<int>(active.size()));
    for (int row = 0; row < static_cast<int>(active.size()); ++row) {
        const ActiveAlarm& a = active[static_cast<std::size_t>(row)];
        const AlarmRule& rule = rules[static_cast<std::size_t>(a.ruleIndex)];
        m_active->setItem(row, 0, Cell(SeverityText(rule.severity)));
        m_active->setItem(row, 1, Cell(SessionAlarms::AlarmText(rule)));
        m_active->setItem(row, 2, Cell(rule.id));
        m_active->setItem(row, 3, Cell(FormatAlarmValue(rule, a.value)));
        m_active->setItem(row, 4, Cell(LocalTimeText(m_alarms.UnixTimeOf(a.sinceNs))));
        m_active->setItem(row, 5, Cell(a.acknowledged ? tr("yes") : QString()));
        m_active->item(row, 0)->setData(Qt::UserRole, a.ruleIndex);
    }
    m_active->resizeColumnsToContents();
    m_acknowledgeAll->setEnabled(!active.empty());
    m_acknowledge->setEnabled(!active.empty());
}

void AlarmsWindow::ShowLog() {
    const AlarmLog& log = m_alarms.log();
    const int rows = static_cast<int>(log.size());
    // Entries are told apart by their number in the log, which new rows above do not change:
    // the entry the user picked stays picked.
    const uint64_t oldest = log.appended() - log.size();
    const auto numberAt = [this](int row) -> int64_t {
        const QTableWidgetItem* time = row >= 0 ? m_log->item(row, 0) : nullptr;
        return time != nullptr ? time->data(kEntryNumberRole).toLongLong() : -1;
    };
    const auto rowOf = [&](int64_t number) {
        if (number < static_cast<int64_t>(oldest)) return -1;
        const int64_t index = number - static_cast<int64_t>(oldest);
        return index < rows ? rows - 1 - static_cast<int>(index) : -1;
    };
    const int64_t current = numberAt(m_log->currentRow());
    const int currentColumn = std::max(m_log->currentColumn(), 0);
    std::vector<int64_t> selected;
    for (const QModelIndex& index : m_log->selectionModel()->selectedRows())
        selected.push_back(numberAt(index.row()));
    m_log->setRowCount(rows);
    // Newest first, so a new event shows without scrolling.
    for (int row = 0; row < rows; ++row) {
        const std::size_t index = static_cast<std::size_t>(rows - 1 - row);
        const AlarmLogEntry& e = log.at(index);
        QTableWidgetItem* time = Cell(LocalTimeText(e.unixTimeNs));
        time->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(e.unixTimeNs));
        time->setData(kEntryNumberRole,
                      QVariant::fromValue<qlonglong>(static_cast<qlonglong>(oldest + index)));
        m_log->setItem(row, 0, time);
        m_log->setItem(row, 1, Cell(std::string(AlarmLogKindText(e.kind))));
        m_log->setItem(row, 2, Cell(e.ruleId));
        m_log->setItem(row, 3,
                       Cell(e.kind == AlarmLogEntry::Kind::kAcknowledged ? "" : e.valueText));
        m_log->setItem(row, 4, Cell(SeverityText(e.severity)));
        const bool lasted =
            e.kind == AlarmLogEntry::Kind::kCleared || e.kind == AlarmLogEntry::Kind::kEnded;
        m_log->setItem(row, 5, Cell(lasted ? AlarmDurationText(e.durationNs) : ""));
        m_log->setItem(
            row, 6,
            Cell(e.recording.empty() ? e.message : e.message + " (in " + e.recording + ")"));
    }
    m_log->resizeColumnsToContents();
    QItemSelectionModel* selection = m_log->selectionModel();
    if (const int row = rowOf(current); row >= 0) {
        m_log->setCurrentCell(row, currentColumn, QItemSelectionModel::NoUpdate);
    } else if (current >= 0) {
        m_log->setCurrentCell(-1, -1, QItemSelectionModel::NoUpdate);
    }
    selection->clearSelection();
    for (const int64_t number : selected) {
        if (const int row = rowOf(number); row >= 0)
            selection->select(m_log->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void AlarmsWindow::ShowPreferences() {
    m_showing = true;
    m_sound->setChecked(m_preferences.sound);
    m_record->setChecked(m_preferences.recordOnAlarm);
    m_notifyReviews->setChecked(m_preferences.notifyReviews);
    m_recordSeconds->setValue(m_preferences.recordSeconds);
    m_recordSeconds->setEnabled(m_preferences.recordOnAlarm);
    m_recordFolder->setText(tr("Recordings go to %1")
                                .arg(m_recording.folder().empty()
                                         ? tr("(no home folder)")
                                         : QString::fromStdString(m_recording.folder())));
    m_showing = false;
}

// The ids a rule must not take, without the rule at the given index. An index of -1 matches no
// row, so it gives the ids of all the rules.
std::vector<std::string> AlarmsWindow::IdsBut(int index) const {
    std::vector<std::string> ids;
    const std::vector<AlarmRule>& rules = m_alarms.rules();
    for (int i = 0; i < static_cast<int>(rules.size()); ++i) {
        if (i != index) ids.push_back(rules[static_cast<std::size_t>(i)].id);
    }
    return ids;
}

void AlarmsWindow::OnAdd() {
    AlarmRule rule;
    // The editor opens on a complete example, battery below 11 volts, and not on empty fields.
    rule.quantity = AlarmQuantity::kBatteryVolts;
    rule.condition = AlarmCondition::kBelow;
    rule.threshold = 11;
    // A free id to start from: rule-1, rule-2, ...
    const std::vector<std::string> ids = IdsBut(-1);
    // Finds the lowest free number: with rule-1 and rule-3 taken it stops at rule-2. It ends
    // because the id list is finite.
    for (int n = 1;; ++n) {
        rule.id = "rule-";
        rule.id += std::to_string(n);
        if (std::find(ids.begin(), ids.end(), rule.id) == ids.end()) break;
    }
    AlarmRuleEditor editor(rule, ids, this);
    if (editor.exec() == QDialog::Accepted) AddRule(editor.rule());
}

void AlarmsWindow::OnEdit() {
    const int row = m_rules->currentRow();
    // The current row is -1 when none is selected; Edit then does nothing.
    if (row < 0 || row >= static_cast<int>(m_alarms.rules().size())) return;
    // The rule's own id is left out of the taken ones, or the editor would refuse a rule whose id
    // was not changed.
    AlarmRuleEditor editor(m_alarms.rules()[static_cast<std::size_t>(row)], IdsBut(row), this);
    if (editor.exec() == QDialog::Accepted) ReplaceRule(row, editor.rule());
}

// With no current row this passes -1, which RemoveRule's range check turns away.
void AlarmsWindow::OnRemove() { RemoveRule(m_rules->currentRow()); }

void AlarmsWindow::OnAcknowledge() {
    // Without a selection the first row is meant, so a lone alarm can be acknowledged with one
    // click. In an empty table row 0 fails the next check, before item() is used.
    const int row = m_active->currentRow() >= 0 ? m_active->currentRow() : 0;
    if (row >= m_active->rowCount()) return;
    m_alarms.Acknowledge(m_active->item(row, 0)->data(Qt::UserRole).toInt());
}

void AlarmsWindow::OnRuleItemChanged(int row, int column) {
    // Only a user's click in the On column counts; cells written by ShowRules arrive here with
    // m_showing set.
    if (m_showing || column != kOn) return;
    const bool enabled = m_rules->item(row, kOn)->checkState() == Qt::Checked;
    // After the table's own signal: putting the rules in force fills the table afresh, which
    // replaces the item being changed.
    QTimer::singleShot(0, this, [this, row, enabled] { SetRuleEnabled(row, enabled); });
}

void AlarmsWindow::AddRule(const AlarmRule& rule) {
    std::vector<AlarmRule> rules = m_alarms.rules();
    rules.push_back(rule);
    Commit(rules);
    const int added = m_rules->rowCount() - 1;
    if (added >= 0 && m_alarms.rules().size() == rules.size()) {
        m_rules->selectRow(added);
        m_rules->scrollToItem(m_rules->item(added, kId));
    }
}

void AlarmsWindow::ReplaceRule(int index, const AlarmRule& rule) {
    std::vector<AlarmRule> rules = m_alarms.rules();
    // Checked against the rules as they are now, since the index was taken from the table before
    // the editor ran.
    if (index < 0 || index >= static_cast<int>(rules.size())) return;
    rules[static_cast<std::size_t>(index)] = rule;
    Commit(rules);
}

void AlarmsWindow::RemoveRule(int index) {
    std::vector<AlarmRule> rules = m_alarms.rules();
    if (index < 0 || index >= static_cast<int>(rules.size())) return;
    rules.erase(rules.begin() + index);
    Commit(rules);
}

void AlarmsWindow::SetRuleEnabled(int index, bool enabled) {
    std::vector<AlarmRule> rules = m_alarms.rules();
    if (index < 0 || index >= static_cast<int>(rules.size())) return;
    // Nothing to do when the rule already has this state, which spares a save and a refill of the
    // table.
    if (rules[static_cast<std::size_t>(index)].enabled == enabled) return;
    rules[static_cast<std::size_t>(index)].enabled = enabled;
    Commit(rules);
}

void AlarmsWindow::Commit(const std::vector<AlarmRule>& rules) {
    std::string reason;
    const int error = m_alarms.SaveRules(rules, reason);
    if (error == 0) return;
    const std::string path = m_alarms.rulesPath().empty() ? "alarms.ini" : m_alarms.rulesPath();
    if (error == EINVAL && !reason.empty()) {
        ShowMessage(tr("The alarm rules were not saved to %1: %2.")
                        .arg(QString::fromStdString(path), QString::fromStdString(reason)));
        return;
    }
    ShowError(error, tr("Could not save the alarm rules to %1; they apply until Orvane ends")
                         .arg(QString::fromStdString(path)));
}

void AlarmsWindow::OnPreferencesEdited() {
    if (m_showing) return;
    AlarmPreferences preferences;
    preferences.sound = m_sound->isChecked();
    preferences.recordOnAlarm = m_record->isChecked();
    preferences.notifyReviews = m_notifyReviews->isChecked();
    preferences.recordSeconds = m_recordSeconds->value();
    SetPreferences(preferences);
}

void AlarmsWindow::SetPreferences(const AlarmPreferences& preferences) {
    m_preferences = preferences;
    m_notices.SetSound(preferences.sound);
    m_notices.SetNotifyReviews(preferences.notifyReviews);
    m_recording.Configure(preferences.recordOnAlarm, preferences.recordSeconds);
    ShowPreferences();
    if (!SaveAlarmPreferences(preferences))
        Trace("AlarmsWindow: saving the alarm preferences failed, errno %d\n", errno);
}
