#include "ui/plot_window.h"

#include <time.h>

#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/diag.h"
#include "session/user_settings.h"
#include "ui/boxes.h"
#include "ui/plot_clock.h"
#include "ui/plot_csv.h"
#include "ui/plot_signals.h"
#include "ui/plot_statistics_view.h"
#include "ui/plot_title.h"
#include "ui/plot_view.h"

namespace {

constexpr int kNamesRefreshMs = 1000;
constexpr int kSlowestTickMs = 1000;
// Frozen, the picture changes only when the user moves it or the clock goes back (a seek),
// which this finds soon enough.
constexpr int kFrozenTickMs = 250;
// Pixels. The side panel's width is fixed, so widening the window widens the plot alone.
constexpr int kListWidth = 200;

QString WindowChoiceText(int seconds) {
    return seconds < 60 ? PlotWindow::tr("%1 s").arg(seconds)
                        : PlotWindow::tr("%1 min").arg(seconds / 60);
}

// Takes time since the Unix epoch, so callers add RealtimeOffsetNs() to the monotonic times of the
// packets first. Milliseconds are cut, not rounded: 1'500'000'000 ns gives second 1 and ".500".
QString LocalClockText(int64_t unixNs) {
    const time_t seconds = static_cast<time_t>(unixNs / 1'000'000'000);
    tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min,
                  parts.tm_sec, static_cast<int>(unixNs / 1'000'000 % 1000));
    return QString::fromLatin1(text);
}

QColor ColourOf(int id) {
    const PlotRgb rgb = SignalColour(id);
    return QColor(rgb.r, rgb.g, rgb.b);
}

bool Contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Any severity other than critical gets the amber.
QColor ThresholdColour(AlarmSeverity severity) {
    return severity == AlarmSeverity::kCritical ? QColor(255, 70, 70) : QColor(255, 191, 0);
}

}  // namespace

PlotWindow::PlotWindow(const PacketHistory& history, LabelReader labels, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_labels(std::move(labels)),
      m_clock([] { return MonotonicNowNs(); }),
      m_wallOffset([] { return RealtimeOffsetNs(); }),
      m_history(history),
      m_model(history) {
    setWindowTitle(tr("Orvane Plot"));
    BuildControls();
    connect(&m_tick, &QTimer::timeout, this, [this] { Refresh(); });
    ShowChoices();
    ApplyChoices();
    resize(940, 560);
}

PlotWindow::~PlotWindow() = default;

void PlotWindow::BuildControls() {
    m_window = new QComboBox;
    for (int seconds : kWindowChoices) m_window->addItem(WindowChoiceText(seconds), seconds);
    m_layout = new QComboBox;
    m_layout->addItem(tr("Stacked lanes"));
    m_layout->addItem(tr("One shared axis"));
    m_follow = new QPushButton(tr("&Pause"));
    auto* exportPng = new QPushButton(tr("Export PNG..."));
    auto* exportCsv = new QPushButton(tr("Export CSV..."));
    auto* windowLabel = new QLabel(tr("&Window:"));
    windowLabel->setBuddy(m_window);

    auto* controls = new QHBoxLayout;
    controls->addWidget(windowLabel);
    controls->addWidget(m_window);
    controls->addWidget(m_layout);
    controls->addStretch(1);
    controls->addWidget(m_follow);
    controls->addWidget(exportPng);
    controls->addWidget(exportCsv);

    m_search = new QLineEdit;
    m_search->setPlaceholderText(tr("Search signals"));
    m_search->setClearButtonEnabled(true);
    m_list = new QListWidget;
    for (int id : kDashboardOrder) {
        auto* item = new QListWidgetItem(SignalName(id), m_list);
        item->setData(Qt::UserRole, id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }

    // The Y range of one lane at a time: the one chosen here, or clicked in the plot.
    m_lane = new QComboBox;
    m_yMode = new QComboBox;
    m_yMode->addItem(tr("Automatic"));
    m_yMode->addItem(tr("Fixed"));
    m_yMin = new QDoubleSpinBox;
    m_yMax = new QDoubleSpinBox;
    for (QDoubleSpinBox* box : {m_yMin, m_yMax}) {
        box->setRange(-10000, 10000);
        box->setDecimals(1);
        // Taken on Enter or when the field is left, not at every digit on the way.
        box->setKeyboardTracking(false);
    }
    auto* range = new QGroupBox(tr("Y range"));
    auto* rangeLayout = new QGridLayout(range);
    rangeLayout->addWidget(m_lane, 0, 0, 1, 3);
    rangeLayout->addWidget(m_yMode, 0, 3);
    rangeLayout->addWidget(m_yMin, 1, 0);
    rangeLayout->addWidget(new QLabel(tr("to")), 1, 1);
    rangeLayout->addWidget(m_yMax, 1, 2);

    // The list of signals takes the whole height beside the plot; the lanes' range and the
    // trigger go in a row under the plot.
    auto* side = new QVBoxLayout;
    side->addWidget(m_search);
    side->addWidget(m_list, 1);
    auto* sideWidget = new QWidget;
    sideWidget->setLayout(side);
    side->setContentsMargins(0, 0, 0, 0);
    sideWidget->setFixedWidth(kListWidth);
    auto* under = new QHBoxLayout;
    under->addWidget(range, 2);
    under->addWidget(BuildTriggerControls(), 3);
    // Signal names are long: these boxes take the room the row gives them, not their names'.
    for (QComboBox* names : {m_lane, m_triggerSignal}) {
        names->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        names->setMinimumContentsLength(8);
    }

    m_view = new PlotView(m_model);
    m_view->SetHoverHandler([this](std::optional<double> x) { OnHover(x); });
    PlotView::Navigation navigation;
    navigation.zoom = [this](int64_t anchorNs, double factor) {
        m_model.ZoomAround(anchorNs, factor);
        Navigated();
    };
    navigation.pan = [this](int64_t deltaNs) {
        m_model.PanBy(deltaNs);
        Navigated();
    };
    navigation.follow = [this] {
        m_model.Follow();
        Navigated();
    };
    navigation.pick = [this](int lane) { OnLanePicked(lane); };
    m_view->SetNavigation(std::move(navigation));
    auto* plot = new QVBoxLayout;
    plot->addWidget(m_view, 1);
    plot->addLayout(under);
    auto* middle = new QHBoxLayout;
    middle->addWidget(sideWidget);
    middle->addLayout(plot, 1);

    m_readout = new QLabel;
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The values of many signals make a long line: it is cut at the window's edge rather
    // than widening the window.
    m_readout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_statistics = new PlotStatisticsView;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(middle, 1);
    layout->addWidget(m_statistics);
    layout->addWidget(m_readout);

    connect(m_window, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_choices.windowSeconds = kWindowChoices[index];
        ChoiceChanged();
    });
    connect(m_layout, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_choices.stacked = index == 0;
        ChoiceChanged();
    });
    connect(m_lane, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_showing) ShowLaneRange();
    });
    connect(m_yMode, &QComboBox::currentIndexChanged, this,
            [this](int index) { OnRangeModeChosen(index); });
    for (QDoubleSpinBox* box : {m_yMin, m_yMax}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { OnRangeEdited(); });
    }
    connect(m_search, &QLineEdit::textChanged, this, [this] { FilterList(); });
    connect(m_list, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { OnSignalToggled(item); });
    connect(m_follow, &QPushButton::clicked, this, [this] { OnFollowClicked(); });
    connect(exportPng, &QPushButton::clicked, this, [this] { OnExportPng(); });
    connect(exportCsv, &QPushButton::clicked, this, [this] { OnExportCsv(); });
}

QWidget* PlotWindow::BuildTriggerControls() {
    m_triggerSource = new QComboBox;
    m_triggerSource->addItem(tr("No trigger"), static_cast<int>(TriggerSource::kOff));
    m_triggerSource->addItem(tr("Rises through"), static_cast<int>(TriggerSource::kRise));
    m_triggerSource->addItem(tr("Falls through"), static_cast<int>(TriggerSource::kFall));
    m_triggerSource->addItem(tr("Any alarm fires"), static_cast<int>(TriggerSource::kAlarm));
    m_triggerSignal = new QComboBox;
    for (int id : kDashboardOrder) m_triggerSignal->addItem(SignalName(id), id);
    m_triggerLevel = new QDoubleSpinBox;
    m_triggerLevel->setRange(-10000, 10000);
    m_triggerLevel->setDecimals(1);
    m_triggerLevel->setKeyboardTracking(false);
    m_triggerMode = new QComboBox;
    m_triggerMode->addItem(tr("Single"), static_cast<int>(TriggerMode::kSingle));
    m_triggerMode->addItem(tr("Normal"), static_cast<int>(TriggerMode::kNormal));
    m_triggerMode->setToolTip(
        tr("Single: hold the first event until Re-arm. Normal: show each "
           "new event in turn."));
    m_preTrigger = new QSpinBox;
    m_preTrigger->setRange(0, kMaxPreTriggerPercent);
    m_preTrigger->setSuffix(tr(" % before"));
    m_preTrigger->setKeyboardTracking(false);
    m_preTrigger->setToolTip(
        tr("Where the event stands in the view: this share of it lies "
           "before the event"));
    m_rearm = new QPushButton(tr("&Re-arm"));
    m_triggerState = new QLabel;

    auto* box = new QGroupBox(tr("Trigger"));
    auto* layout = new QGridLayout(box);
    layout->addWidget(m_triggerSource, 0, 0);
    layout->addWidget(m_triggerSignal, 0, 1);
    auto* level = new QHBoxLayout;
    level->addWidget(new QLabel(tr("Level")));
    level->addWidget(m_triggerLevel, 1);
    layout->addLayout(level, 0, 2);
    layout->addWidget(m_triggerMode, 1, 0);
    layout->addWidget(m_preTrigger, 1, 1);
    layout->addWidget(m_rearm, 1, 2);
    layout->addWidget(m_triggerState, 2, 0, 1, 3);

    for (QComboBox* choice : {m_triggerSource, m_triggerSignal, m_triggerMode}) {
        connect(choice, &QComboBox::currentIndexChanged, this, [this] { OnTriggerEdited(); });
    }
    connect(m_triggerLevel, &QDoubleSpinBox::valueChanged, this, [this] { OnTriggerEdited(); });
    connect(m_preTrigger, &QSpinBox::valueChanged, this, [this] { OnTriggerEdited(); });
    connect(m_rearm, &QPushButton::clicked, this, [this] { Rearm(); });
    return box;
}

// Must run with m_showing up, as in ShowChoices: otherwise the first control set would call
// OnTriggerEdited, which would read the others before they are set. A value that is not in a combo
// shows as its first entry, since findData gives -1 and max makes that 0.
void PlotWindow::ShowTrigger() {
    const TriggerChoice& t = m_choices.trigger;
    m_triggerSource->setCurrentIndex(
        std::max(0, m_triggerSource->findData(static_cast<int>(t.source))));
    m_triggerSignal->setCurrentIndex(std::max(0, m_triggerSignal->findData(t.signalId)));
    if (m_triggerLevel->value() != t.level) m_triggerLevel->setValue(t.level);
    m_triggerMode->setCurrentIndex(std::max(0, m_triggerMode->findData(static_cast<int>(t.mode))));
    if (m_preTrigger->value() != t.preTriggerPercent) m_preTrigger->setValue(t.preTriggerPercent);
    // Only the two crossing sources compare a signal with a level; the alarm source needs neither,
    // but still has a mode and a pre-trigger share.
    const bool level = t.source == TriggerSource::kRise || t.source == TriggerSource::kFall;
    m_triggerSignal->setEnabled(level);
    m_triggerLevel->setEnabled(level);
    m_triggerMode->setEnabled(t.source != TriggerSource::kOff);
    m_preTrigger->setEnabled(t.source != TriggerSource::kOff);
}

// Reads every control, the disabled ones too, so the signal and level survive a switch to the
// alarm source and back. ApplyChoices then sees a choice that differs from the trigger's and
// configures it anew.
void PlotWindow::OnTriggerEdited() {
    if (m_showing) return;
    TriggerChoice t;
    t.source = static_cast<TriggerSource>(m_triggerSource->currentData().toInt());
    t.signalId = m_triggerSignal->currentData().toInt();
    t.level = m_triggerLevel->value();
    t.mode = static_cast<TriggerMode>(m_triggerMode->currentData().toInt());
    t.preTriggerPercent = m_preTrigger->value();
    m_choices.trigger = t;
    ChoiceChanged();
}

int64_t PlotWindow::TriggerSpanNs() const {
    // Widened before multiplying: 60 s is 60'000'000'000 ns, which does not fit in 32 bits.
    return int64_t{m_model.windowSeconds()} * 1'000'000'000;
}

// Feeds the trigger the packets that came since the last scan, then the clock. m_triggerScanned is
// the number of the next packet to read and Count() is one past the newest, so each packet is
// offered once. It works from the trigger's own choice, the one it was configured with.
void PlotWindow::ScanTrigger() {
    const TriggerChoice& t = m_trigger.choice();
    const uint64_t count = m_history.Count();
    if (t.source == TriggerSource::kRise || t.source == TriggerSource::kFall) {
        // More packets came than the history holds, so the first unread ones are gone; the scan
        // goes on from the oldest still there.
        if (count - m_triggerScanned > PacketHistory::kCapacity)
            m_triggerScanned = m_history.Oldest();
        PacketHistory::Entry entry;
        for (; m_triggerScanned < count; ++m_triggerScanned) {
            // A packet that cannot be read is passed over rather than ending the scan.
            if (!m_history.Read(m_triggerScanned, entry)) continue;
            if (m_trigger.OnValue(entry.timeNs, PlotValue(entry.packet, t.signalId),
                                  TriggerSpanNs())) {
                // The loop does not stop at an event: the packets after it in the same batch must
                // reach the trigger too. If several fire, the mark ends on the last.
                TriggerFired();
            }
        }
    }
    m_triggerScanned = count;
    // Asked for every source and after the values, so an event found in this very scan is already
    // known when the trigger looks at the clock.
    if (m_trigger.OnClock(m_clock())) {
        // The part after the event has come in: the picture freezes with the event at its
        // pre-trigger share.
        m_model.FreezeAt(m_trigger.range());
        ShowTriggerState();
    }
}

// Does not refresh the model itself. From ScanTrigger, the model refresh in Refresh comes right
// after; NoteAlarm calls Navigated for it.
void PlotWindow::TriggerFired() {
    // The view follows until the part after the event is in, then freezes on it.
    m_model.Follow();
    m_view->SetTriggerMark(m_trigger.eventNs());
    ShowTriggerState();
}

// Takes the alarm's time on the monotonic clock, as the packets' times are. An alarm that the
// trigger does not take changes nothing here.
void PlotWindow::NoteAlarm(int64_t monotonicNs) {
    if (!m_trigger.OnAlarm(monotonicNs, TriggerSpanNs())) return;
    TriggerFired();
    Navigated();
}

// Drops the held event and its mark and follows the stream again. m_triggerScanned stays as it is,
// so the scan resumes where it stopped and does not find old packets again. The trigger and model
// are changed first because ShowTriggerState reads both.
void PlotWindow::Rearm() {
    m_trigger.Rearm();
    m_view->SetTriggerMark(std::nullopt);
    m_model.Follow();
    ShowTriggerState();
    Navigated();
}

void PlotWindow::ShowTriggerState() {
    QString state;
    switch (m_trigger.state()) {
        case PlotTrigger::State::kOff:
            break;
        case PlotTrigger::State::kArmed:
            // An event still known while armed is the one shown before, so the text tells that the
            // mark on the plot is an old one.
            state = m_trigger.eventNs() ? tr("Armed (last shown)") : tr("Armed");
            break;
        case PlotTrigger::State::kCapturing:
            state = tr("Triggered...");
            break;
        case PlotTrigger::State::kHeld:
            // The held state must have an event, as it is dereferenced unchecked. The first 8
            // characters drop the milliseconds: "12:34:56.789" becomes "12:34:56".
            state = tr("Triggered %1")
                        .arg(LocalClockText(*m_trigger.eventNs() + RealtimeOffsetNs()).left(8));
            break;
    }
    m_triggerState->setText(state);
    m_rearm->setEnabled(m_trigger.state() != PlotTrigger::State::kOff);
    UpdateFollowButton();
}

// Unchanged thresholds return early, so passing the same rules again does not rebuild the traces.
// The rules are not among the choices, so the change handler is not called.
void PlotWindow::SetAlarmRules(const std::vector<AlarmRule>& rules) {
    std::vector<PlotThreshold> thresholds = PlotThresholds(rules);
    if (thresholds == m_thresholds) return;
    m_thresholds = std::move(thresholds);
    ApplyChoices();
}

// Does not call the change handler: that is for the user's edits, not for choices set from
// outside. ShowChoices goes first because it may correct them.
void PlotWindow::SetChoices(const PlotChoices& choices) {
    m_choices = choices;
    ShowChoices();
    ApplyChoices();
}

// Null goes back to the window's own Qt dialog. The runner is kept by pointer, so it must stay
// alive as long as it is set here.
void PlotWindow::SetFileDialogRunner(FileDialogRunner* runner) {
    m_files = runner != nullptr ? runner : &m_qtFileDialog;
}

// Puts the choices into the controls without taking them back as the user's changes.
void PlotWindow::ShowChoices() {
    m_showing = true;
    const int* choice =
        std::find(std::begin(kWindowChoices), std::end(kWindowChoices), m_choices.windowSeconds);
    if (choice == std::end(kWindowChoices)) {
        // A length that is not on the list becomes 60 s, in m_choices too, so that the box and the
        // model agree. This needs 60 to stay in kWindowChoices: without it the index would point
        // past the last entry.
        m_choices.windowSeconds = 60;
        choice = std::find(std::begin(kWindowChoices), std::end(kWindowChoices), 60);
    }
    m_window->setCurrentIndex(static_cast<int>(choice - std::begin(kWindowChoices)));
    m_layout->setCurrentIndex(m_choices.stacked ? 0 : 1);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const bool on = Contains(m_choices.signalIds, item->data(Qt::UserRole).toInt());
        // Emits itemChanged when the tick changes; OnSignalToggled returns at once as m_showing is
        // up. Without that, it would edit signalIds while this loop reads it.
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    // The lanes in the order they are drawn; the one the controls were on stays chosen.
    const int current = m_lane->currentData().isValid() ? m_lane->currentData().toInt() : -2;
    // Clearing loses the current entry, hence the read before it. The value -2 stands for no
    // entry, as -1 is the shared axis's own. A lane that is gone is not found, and the first one
    // is chosen.
    m_lane->clear();
    if (m_choices.stacked) {
        for (int id : m_choices.signalIds) m_lane->addItem(SignalName(id), id);
    } else {
        m_lane->addItem(tr("Shared axis"), -1);
    }
    m_lane->setCurrentIndex(std::max(0, m_lane->findData(current)));
    m_lane->setEnabled(m_lane->count() > 1);
    ShowTrigger();
    // Lowered before ShowLaneRange, which raises and lowers the flag itself. Called any earlier,
    // it would leave the rest of this method unguarded.
    m_showing = false;
    ShowLaneRange();
}

// The ID of the signal whose lane is chosen, or -1 both for the shared axis and when there is no
// lane; callers look at m_choices.stacked to tell the two apart.
int PlotWindow::LaneSignal() const {
    return m_lane->currentData().isValid() ? m_lane->currentData().toInt() : -1;
}

// No value means the automatic range. A stacked lane has an entry in laneY only while its range is
// fixed.
std::optional<ValueAxis> PlotWindow::LaneRange() const {
    const int id = LaneSignal();
    if (!m_choices.stacked) return m_choices.sharedY;
    const auto at = m_choices.laneY.find(id);
    return at != m_choices.laneY.end() ? std::optional(at->second) : std::nullopt;
}

// Lowers m_showing at its end, so it must not be called from code that still needs the flag up.
// With an automatic range the fields are disabled but keep their last numbers.
void PlotWindow::ShowLaneRange() {
    m_showing = true;
    const bool hasLane = !m_choices.stacked || m_lane->count() > 0;
    const std::optional<ValueAxis> range = LaneRange();
    m_yMode->setCurrentIndex(range ? 1 : 0);
    m_yMode->setEnabled(hasLane);
    // Only when they differ: setting a field rewrites its text under the user's typing.
    if (range && m_yMin->value() != range->lo) m_yMin->setValue(range->lo);
    if (range && m_yMax->value() != range->hi) m_yMax->setValue(range->hi);
    m_yMin->setEnabled(hasLane && range.has_value());
    m_yMax->setEnabled(hasLane && range.has_value());
    m_showing = false;
}

// Fixed starts from every value the lane's signals can take; the user narrows it from there.
void PlotWindow::OnRangeModeChosen(int index) {
    if (m_showing) return;
    const int id = LaneSignal();
    std::optional<ValueAxis> range;
    if (index == 1) {
        if (m_choices.stacked) {
            range = SignalFullRange(id);
        } else {
            // The shared axis must hold every plotted signal, so it starts from the union of their
            // full ranges; with no signal plotted it starts from 0 to 255.
            for (int plotted : m_choices.signalIds) {
                const ValueAxis full = SignalFullRange(plotted);
                range = range ? Union(*range, full) : full;
            }
            if (!range) range = ValueAxis{0, 255};
        }
    }
    if (!m_choices.stacked) {
        m_choices.sharedY = range;
    } else if (range) {
        m_choices.laneY[id] = *range;
    } else {
        // Automatic is stored as the absence of an entry, which is what LaneRange and ApplyChoices
        // look for.
        m_choices.laneY.erase(id);
    }
    ShowLaneRange();
    ChoiceChanged();
}

// Runs for either field and reads both. Going from 0-10 to 20-30, the 20 alone gives 20 to 10 and
// is not taken; once 30 is entered, 20 to 30 is taken whole.
void PlotWindow::OnRangeEdited() {
    // An empty range is not taken; the fields keep what was typed until it is valid.
    if (m_showing || m_yMode->currentIndex() != 1 || m_yMin->value() >= m_yMax->value()) return;
    const ValueAxis range{m_yMin->value(), m_yMax->value()};
    if (m_choices.stacked) {
        m_choices.laneY[LaneSignal()] = range;
    } else {
        m_choices.sharedY = range;
    }
    ChoiceChanged();
}

void PlotWindow::OnLanePicked(int lane) {
    if (!m_choices.stacked || lane >= static_cast<int>(m_choices.signalIds.size())) return;
    // Lanes are drawn in the order of signalIds, so the lane number is an index into it. Changing
    // the combo then shows that lane's range through its own handler.
    m_lane->setCurrentIndex(m_lane->findData(m_choices.signalIds[lane]));
}

void PlotWindow::ApplyChoices() {
    std::vector<PlotView::Trace> traces;
    const TriggerChoice& trigger = m_choices.trigger;
    const bool levelTrigger =
        trigger.source == TriggerSource::kRise || trigger.source == TriggerSource::kFall;
    for (int id : m_choices.signalIds) {
        const auto fixed = m_choices.laneY.find(id);
        std::vector<PlotView::Threshold> thresholds;
        for (const PlotThreshold& t : m_thresholds) {
            if (t.signalId == id) thresholds.push_back({t.value, ThresholdColour(t.severity)});
        }
        if (levelTrigger && trigger.signalId == id)
            thresholds.push_back({trigger.level, PlotView::kTriggerColour, Qt::DotLine});
        traces.push_back({id, ColourOf(id), SignalName(id),
                          m_choices.stacked && fixed != m_choices.laneY.end()
                              ? std::optional(fixed->second)
                              : std::nullopt,
                          std::move(thresholds)});
    }
    if (!(m_trigger.choice() == m_choices.trigger)) {
        // A new trigger starts from the packets that come after it.
        m_trigger.Configure(m_choices.trigger);
        m_triggerScanned = m_history.Count();
        m_view->SetTriggerMark(std::nullopt);
        ShowTriggerState();
    }
    m_view->SetTraces(std::move(traces));
    m_view->SetStacked(m_choices.stacked);
    m_view->SetSharedRange(m_choices.sharedY);
    m_model.SetWindowSeconds(m_choices.windowSeconds);
    m_model.Refresh(m_clock());
    UpdateReadout();
    ShowStatistics();
    UpdateFollowButton();
    RestartTimer();
}

// Every edit of the choices ends here. The handler is called last, when the choices have been
// corrected and applied.
void PlotWindow::ChoiceChanged() {
    if (m_showing) return;
    // The lanes the range controls offer follow the signals and the layout.
    ShowChoices();
    ApplyChoices();
    if (m_onChange) m_onChange();
}

void PlotWindow::OnSignalToggled(QListWidgetItem* item) {
    if (m_showing) return;
    const int id = item->data(Qt::UserRole).toInt();
    auto& ids = m_choices.signalIds;
    const auto at = std::find(ids.begin(), ids.end(), id);
    // A new signal goes to the end, so lanes stand in the order they were ticked, not in the
    // list's order. The search of the IDs keeps each one in there once.
    if (item->checkState() == Qt::Checked && at == ids.end()) ids.push_back(id);
    // Excludes the case above, so the iterator is not used after push_back may have invalidated
    // it.
    if (item->checkState() != Qt::Checked && at != ids.end()) ids.erase(at);
    ChoiceChanged();
}

void PlotWindow::OnFollowClicked() {
    if (m_model.following()) {
        m_model.Freeze();
    } else {
        m_model.Follow();
    }
    Navigated();
}

// After a zoom, a pan, Pause or Follow: the view is read for its new range at once.
void PlotWindow::Navigated() {
    m_model.Refresh(m_clock());
    UpdateReadout();
    ShowStatistics();
    UpdateFollowButton();
    RestartTimer();
    m_view->RequestRepaint();
}

void PlotWindow::UpdateFollowButton() {
    // Taken from the model rather than from the last click, since a zoom, a drag or the trigger
    // can freeze the view or set it following too.
    const bool following = m_model.following();
    m_follow->setText(following ? tr("&Pause") : tr("&Follow"));
    m_follow->setToolTip(following ? tr("Hold the picture where it is (a zoom or a drag does too)")
                                   : tr("Follow the stream again, at the chosen window length"));
}

void PlotWindow::Refresh() {
    RefreshNames();
    ScanTrigger();
    if (m_model.Refresh(m_clock())) {
        UpdateReadout();
        ShowStatistics();
        UpdateFollowButton();
        m_view->RequestRepaint();
    }
}

// Following, the picture moves by one pixel every span / width: redrawing more often shows
// nothing new.
void PlotWindow::RestartTimer() {
    int interval = kFrozenTickMs;
    if (m_model.following()) {
        // At least 1, as the lane may have no width yet and the span is divided by it.
        const int width = std::max(1, m_view->LaneRect(0).width());
        // For a lane 600 pixels wide, 60 s gives 60'000 / 600 = 100 ms. A 6 s span gives 10,
        // raised to 33, the view's shortest repaint interval; 30 min gives 3000, lowered to 1000.
        interval =
            static_cast<int>(std::clamp<int64_t>(m_model.viewSpanNs() / 1'000'000 / width,
                                                 PlotView::kMinRepaintIntervalMs, kSlowestTickMs));
    }
    // Starting a running timer begins its interval again, so it is left alone unless the interval
    // differs; otherwise a quick run of moves would keep putting the next tick off.
    if (!m_tick.isActive() || m_tick.interval() != interval) m_tick.start(interval);
}

void PlotWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RestartTimer();
}

void PlotWindow::OnHover(std::optional<double> x) {
    m_hoverX = x;
    UpdateReadout();
}

// The cursor stays under the mouse as the view scrolls or zooms under it, and snaps to the
// packet the dashboard was showing at that moment.
void PlotWindow::UpdateReadout() {
    const PacketHistory::Entry* entry =
        m_hoverX ? m_model.EntryAt(m_view->TimeAt(*m_hoverX)) : nullptr;
    if (entry == nullptr) {
        m_view->SetCursorTime(std::nullopt);
        m_readout->setText(m_choices.signalIds.empty() ? QString()
                                                       : tr("Point at the plot to read values."));
        return;
    }
    m_view->SetCursorTime(entry->timeNs);
    QString text = tr("%1 (%2 s)")
                       .arg(LocalClockText(entry->timeNs + m_wallOffset()))
                       .arg((entry->timeNs - m_model.nowNs()) / 1e9, 0, 'f', 3);
    for (int id : m_choices.signalIds) {
        text += QString("   %1: %2")
                    .arg(SignalName(id), QString::fromStdString(PlotValueText(entry->packet, id)));
    }
    m_readout->setText(text);
}

void PlotWindow::ShowStatistics() {
    QStringList names;
    for (int id : m_choices.signalIds) names << SignalName(id);
    const int64_t offset = m_wallOffset();
    const QString range = tr("%1 to %2")
                              .arg(LocalClockText(m_model.viewStartNs() + offset),
                                   LocalClockText(m_model.viewEndNs() + offset));
    m_statistics->Show(PlotStatistics(m_model.view(), m_choices.signalIds, m_model.viewEndNs()),
                       names, m_model.viewSpanNs(), range);
}

QString PlotWindow::SignalName(int id) const {
    // IDs below kSignalCount have labels that the user can rename, read anew at each call; the
    // others have fixed names, which also serve when no reader was given.
    if (id < kSignalCount && m_labels) return QString::fromStdString(m_labels(id));
    return QString::fromUtf8(FixedSignalName(id));
}

// The search matches the labels as they read now, whatever they read when it was typed, and
// the names they had before they were renamed ("analog" finds a renamed Analog 2).
void PlotWindow::FilterList() {
    const std::string query = m_search->text().toStdString();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const int id = item->data(Qt::UserRole).toInt();
        item->setHidden(!LabelMatches(item->text().toStdString(), query) &&
                        !LabelMatches(DefaultSignalName(id), query));
    }
}

// Labels can be renamed at any time in the main window; a second's delay is soon enough. On
// a timer of its own, not the plot's clock, which stands still while a player is paused.
void PlotWindow::RefreshNames() {
    // An invalid timer has never run, so the first call reads the labels at once.
    if (m_namesRead.isValid() && m_namesRead.elapsed() < kNamesRefreshMs) return;
    m_namesRead.start();
    bool changed = false;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const QString name = SignalName(item->data(Qt::UserRole).toInt());
        if (item->text() != name) {
            // A new text emits itemChanged just as a tick does. Unguarded, OnSignalToggled would
            // report a rename as a change of the choices.
            m_showing = true;
            item->setText(name);
            m_showing = false;
            changed = true;
        }
    }
    if (!changed) return;
    // The labels also stand in the lane box and in the view's traces, so both are filled again,
    // and the search is matched anew against the new texts.
    ShowChoices();
    ApplyChoices();
    FilterList();
}

namespace {

FileDialogOptions ExportOptions(const QString& title, const QString& filter,
                                const char* extension) {
    FileDialogOptions options;
    options.save = true;
    options.title = title;
    options.filter = filter + QStringLiteral(";;") + PlotWindow::tr("All Files (*)");
    options.defaultExtension = QString::fromLatin1(extension);
    return options;
}

}  // namespace

void PlotWindow::OnExportPng() {
    std::string path = "orvane-plot.png";
    const FileDialogOptions options =
        ExportOptions(tr("Export PNG"), tr("PNG Files (*.png)"), "png");
    if (m_files->Run(options, path) && ReplaceConfirmed(path)) ExportPng(path);
}

void PlotWindow::OnExportCsv() {
    std::string path = "orvane-plot.csv";
    const FileDialogOptions options =
        ExportOptions(tr("Export CSV"), tr("CSV Files (*.csv)"), "csv");
    if (m_files->Run(options, path) && ReplaceConfirmed(path)) ExportCsv(path);
}

namespace {

// Replaces `path` with `content` in one step, as the settings files are.
bool WriteWholeFile(const std::string& path, const std::string& content) {
    // What UpdateFile passes in is ignored, as an export replaces the whole content. Zero means
    // failure, and the callers then report errno.
    return UpdateFile(path.c_str(), [&](std::string_view) { return content; }) != 0;
}

}  // namespace

void PlotWindow::SetWallOffset(Clock offset) {
    m_wallOffset = std::move(offset);
    m_view->SetWallOffset(m_wallOffset);
}

bool PlotWindow::ExportPng(const std::string& path) {
    std::vector<std::string> names;
    for (int id : m_choices.signalIds) names.push_back(SignalName(id).toStdString());
    const int64_t offset = m_wallOffset();
    const PlotTitle title =
        MakePlotTitle(names, m_model.viewStartNs() + offset, m_model.viewEndNs() + offset);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_view->TitledPicture(title).save(&buffer, "PNG")) {
        errno = EIO;
    } else if (WriteWholeFile(path, std::string(bytes.constData(), bytes.size()))) {
        return true;
    }
    ShowError(errno, tr("Failed exporting to \"%1\"").arg(QString::fromStdString(path)));
    return false;
}

bool PlotWindow::ExportCsv(const std::string& path) {
    if (WriteWholeFile(path, PlotCsv(m_model.view(), m_choices.signalIds, m_wallOffset())))
        return true;
    ShowError(errno, tr("Failed exporting to \"%1\"").arg(QString::fromStdString(path)));
    return false;
}

void PlotWindow::closeEvent(QCloseEvent* event) {
    // Ends the label, trigger and model refreshes. RestartTimer starts a stopped timer again, so a
    // later call such as SetChoices would bring the ticks back.
    m_tick.stop();
    event->accept();
    // Last, so nothing here touches the window after the handler has run.
    if (m_onClose) m_onClose();
}
