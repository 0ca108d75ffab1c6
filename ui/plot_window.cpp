#include "ui/plot_window.h"

#include <time.h>

#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/diag.h"
#include "base/message_box.h"
#include "platform/file_replace.h"
#include "ui/plot_csv.h"
#include "ui/plot_signals.h"
#include "ui/plot_view.h"

namespace {

// Bright enough on the black plot, and far enough apart to tell a dozen lines apart.
const QColor kPalette[] = {
    {255, 212, 0},  {0, 200, 255},   {255, 79, 216},  {76, 217, 100},
    {255, 140, 26}, {255, 64, 64},   {167, 139, 250}, {224, 224, 224},
    {184, 240, 0},  {255, 158, 187}, {46, 230, 197},  {210, 160, 90},
};
constexpr int kPaletteSize = static_cast<int>(std::size(kPalette));

constexpr int64_t kNamesRefreshNs = 1'000'000'000;
constexpr int kSlowestTickMs = 1000;

int64_t ClockNow(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Accept times are on the monotonic clock; this turns them into wall-clock time.
int64_t RealtimeOffsetNs() { return ClockNow(CLOCK_REALTIME) - ClockNow(CLOCK_MONOTONIC); }

QString WindowChoiceText(int seconds) {
    return seconds < 60 ? QString("%1 s").arg(seconds) : QString("%1 min").arg(seconds / 60);
}

QString LocalClockText(int64_t unixNs) {
    const time_t seconds = static_cast<time_t>(unixNs / 1'000'000'000);
    tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min,
                  parts.tm_sec, static_cast<int>(unixNs / 1'000'000 % 1000));
    return QString::fromLatin1(text);
}

}  // namespace

PlotWindow::PlotWindow(const PacketHistory& history, LabelReader labels, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_labels(std::move(labels)),
      m_clock([] { return ClockNow(CLOCK_MONOTONIC); }),
      m_model(history) {
    setWindowTitle("Orvane Plot");
    BuildControls();
    connect(&m_tick, &QTimer::timeout, this, [this] { OnTick(); });
    ShowChoices();
    ApplyChoices();
    resize(820, 520);
}

PlotWindow::~PlotWindow() = default;

void PlotWindow::BuildControls() {
    m_window = new QComboBox;
    for (int seconds : kWindowChoices) m_window->addItem(WindowChoiceText(seconds), seconds);
    m_layout = new QComboBox;
    m_layout->addItem(tr("Stacked lanes"));
    m_layout->addItem(tr("One shared axis"));
    m_yMode = new QComboBox;
    m_yMode->addItem(tr("Automatic"));
    m_yMode->addItem(tr("Fixed"));
    m_yMin = new QDoubleSpinBox;
    m_yMax = new QDoubleSpinBox;
    for (QDoubleSpinBox* box : {m_yMin, m_yMax}) {
        box->setRange(-10000, 10000);
        box->setDecimals(1);
    }
    m_pause = new QPushButton(tr("Pause"));
    m_pause->setCheckable(true);
    auto* exportPng = new QPushButton(tr("Export PNG..."));
    auto* exportCsv = new QPushButton(tr("Export CSV..."));

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Window:")));
    controls->addWidget(m_window);
    controls->addWidget(m_layout);
    controls->addWidget(new QLabel(tr("Y range:")));
    controls->addWidget(m_yMode);
    controls->addWidget(m_yMin);
    controls->addWidget(new QLabel(tr("to")));
    controls->addWidget(m_yMax);
    controls->addStretch(1);
    controls->addWidget(m_pause);
    controls->addWidget(exportPng);
    controls->addWidget(exportCsv);

    m_list = new QListWidget;
    m_list->setMaximumWidth(190);
    for (int id = 0; id < kPlotSignalCount; ++id) {
        auto* item = new QListWidgetItem(SignalName(id), m_list);
        item->setData(Qt::UserRole, id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_view = new PlotView(m_model);
    m_view->SetHoverHandler([this](std::optional<int64_t> t) { OnHover(t); });
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_list);
    middle->addWidget(m_view, 1);

    m_readout = new QLabel;
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(middle, 1);
    layout->addWidget(m_readout);

    connect(m_window, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_choices.windowSeconds = kWindowChoices[index];
        ChoiceChanged();
    });
    connect(m_layout, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_choices.stacked = index == 0;
        ChoiceChanged();
    });
    connect(m_yMode, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_choices.autoY = index == 0;
        ChoiceChanged();
    });
    for (QDoubleSpinBox* box : {m_yMin, m_yMax}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            // An empty range is not taken; the fields keep what was typed until it is valid.
            if (m_showing || m_yMin->value() >= m_yMax->value()) return;
            m_choices.yMin = m_yMin->value();
            m_choices.yMax = m_yMax->value();
            ChoiceChanged();
        });
    }
    connect(m_list, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { OnSignalToggled(item); });
    connect(m_pause, &QPushButton::toggled, this, [this](bool on) { OnPauseToggled(on); });
    connect(exportPng, &QPushButton::clicked, this, [this] { OnExportPng(); });
    connect(exportCsv, &QPushButton::clicked, this, [this] { OnExportCsv(); });
}

void PlotWindow::SetChoices(const PlotChoices& choices) {
    m_choices = choices;
    m_colourSlot.clear();
    ShowChoices();
    ApplyChoices();
}

void PlotWindow::SetFileDialogRunner(FileDialogRunner* runner) {
    m_files = runner != nullptr ? runner : &m_qtFileDialog;
}

// Puts the choices into the controls without taking them back as the user's changes.
void PlotWindow::ShowChoices() {
    m_showing = true;
    const int* choice =
        std::find(std::begin(kWindowChoices), std::end(kWindowChoices), m_choices.windowSeconds);
    if (choice == std::end(kWindowChoices)) {
        m_choices.windowSeconds = 60;
        choice = std::find(std::begin(kWindowChoices), std::end(kWindowChoices), 60);
    }
    m_window->setCurrentIndex(static_cast<int>(choice - std::begin(kWindowChoices)));
    m_layout->setCurrentIndex(m_choices.stacked ? 0 : 1);
    m_yMode->setCurrentIndex(m_choices.autoY ? 0 : 1);
    m_yMin->setValue(m_choices.yMin);
    m_yMax->setValue(m_choices.yMax);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const int id = item->data(Qt::UserRole).toInt();
        const bool on = std::find(m_choices.signalIds.begin(), m_choices.signalIds.end(), id) !=
                        m_choices.signalIds.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    m_showing = false;
}

void PlotWindow::ApplyChoices() {
    m_yMin->setEnabled(!m_choices.autoY);
    m_yMax->setEnabled(!m_choices.autoY);
    // A signal keeps its colour while it stays plotted; a new one takes the first free one.
    for (auto it = m_colourSlot.begin(); it != m_colourSlot.end();) {
        const bool plotted = std::find(m_choices.signalIds.begin(), m_choices.signalIds.end(),
                                       it->first) != m_choices.signalIds.end();
        it = plotted ? std::next(it) : m_colourSlot.erase(it);
    }
    std::vector<PlotView::Trace> traces;
    for (int id : m_choices.signalIds) {
        if (!m_colourSlot.count(id)) {
            int slot = 0;
            while (std::any_of(m_colourSlot.begin(), m_colourSlot.end(),
                               [&](const auto& used) { return used.second == slot; }))
                ++slot;
            m_colourSlot[id] = slot;
        }
        traces.push_back({id, kPalette[m_colourSlot[id] % kPaletteSize], SignalName(id)});
    }
    m_view->SetTraces(std::move(traces));
    m_view->SetStacked(m_choices.stacked);
    m_view->SetFixedRange(
        m_choices.autoY ? std::nullopt : std::optional(ValueAxis{m_choices.yMin, m_choices.yMax}));
    m_model.SetWindowSeconds(m_choices.windowSeconds);
    m_model.Refresh(m_clock());
    UpdateReadout();
    RestartTimer();
}

void PlotWindow::ChoiceChanged() {
    if (m_showing) return;
    ApplyChoices();
    if (m_onChange) m_onChange();
}

void PlotWindow::OnSignalToggled(QListWidgetItem* item) {
    if (m_showing) return;
    const int id = item->data(Qt::UserRole).toInt();
    auto& ids = m_choices.signalIds;
    const auto at = std::find(ids.begin(), ids.end(), id);
    if (item->checkState() == Qt::Checked && at == ids.end()) ids.push_back(id);
    if (item->checkState() != Qt::Checked && at != ids.end()) ids.erase(at);
    ChoiceChanged();
}

void PlotWindow::OnPauseToggled(bool paused) {
    m_model.SetPaused(paused);
    m_pause->setText(paused ? tr("Resume") : tr("Pause"));
    Refresh();
}

void PlotWindow::Refresh() {
    const int64_t now = m_clock();
    RefreshNames(now);
    m_model.Refresh(now);
    UpdateReadout();
    m_view->RequestRepaint();
}

void PlotWindow::OnTick() {
    if (m_model.paused()) {
        RefreshNames(m_clock());
    } else {
        Refresh();
    }
}

// The picture moves by one pixel every window / width: redrawing more often shows nothing new.
void PlotWindow::RestartTimer() {
    const int width = std::max(1, m_view->LaneRect(0).width());
    const int interval = std::clamp(m_choices.windowSeconds * 1000 / width,
                                    PlotView::kMinRepaintIntervalMs, kSlowestTickMs);
    m_tick.start(interval);
}

void PlotWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RestartTimer();
}

void PlotWindow::OnHover(std::optional<int64_t> timeNs) {
    if (timeNs) {
        m_hoverBeforeEndNs = *timeNs - m_model.viewEndNs();
    } else {
        m_hoverBeforeEndNs.reset();
    }
    UpdateReadout();
}

// The cursor follows the mouse as the view scrolls under it, and snaps to the packet the
// dashboard was showing at that moment.
void PlotWindow::UpdateReadout() {
    const PacketHistory::Entry* entry =
        m_hoverBeforeEndNs ? m_model.EntryAt(m_model.viewEndNs() + *m_hoverBeforeEndNs) : nullptr;
    if (entry == nullptr) {
        m_view->SetCursorTime(std::nullopt);
        m_readout->setText(m_choices.signalIds.empty() ? QString()
                                                       : tr("Point at the plot to read values."));
        return;
    }
    m_view->SetCursorTime(entry->timeNs);
    QString text = QString("%1 (%2 s)")
                       .arg(LocalClockText(entry->timeNs + RealtimeOffsetNs()))
                       .arg((entry->timeNs - m_model.viewEndNs()) / 1e9, 0, 'f', 3);
    for (int id : m_choices.signalIds) {
        text += QString("   %1: %2")
                    .arg(SignalName(id), QString::fromStdString(PlotValueText(entry->packet, id)));
    }
    m_readout->setText(text);
}

QString PlotWindow::SignalName(int id) const {
    if (id < kSignalCount && m_labels) return QString::fromStdString(m_labels(id));
    return QString::fromUtf8(FixedSignalName(id));
}

// Labels can be renamed at any time in the main window; a second's delay is soon enough.
void PlotWindow::RefreshNames(int64_t nowNs) {
    if (m_namesReadNs && nowNs - *m_namesReadNs < kNamesRefreshNs) return;
    m_namesReadNs = nowNs;
    bool changed = false;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const QString name = SignalName(item->data(Qt::UserRole).toInt());
        if (item->text() != name) {
            m_showing = true;
            item->setText(name);
            m_showing = false;
            changed = true;
        }
    }
    if (changed) ApplyChoices();
}

void PlotWindow::OnExportPng() {
    std::string path = "orvane-plot.png";
    const FileDialogOptions options{true, false, "PNG Files (*.png)|*.png|All Files (*.*)|*.*||",
                                    "png"};
    if (m_files->Run(options, path) == IDOK) ExportPng(path);
}

void PlotWindow::OnExportCsv() {
    std::string path = "orvane-plot.csv";
    const FileDialogOptions options{true, false, "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||",
                                    "csv"};
    if (m_files->Run(options, path) == IDOK) ExportCsv(path);
}

namespace {

// Replaces `path` with `content` in one step, as the settings files are.
bool WriteWholeFile(const std::string& path, const std::string& content) {
    return UpdateFile(path.c_str(), [&](std::string_view) { return content; }) != 0;
}

}  // namespace

bool PlotWindow::ExportPng(const std::string& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_view->Picture().save(&buffer, "PNG")) {
        errno = EIO;
    } else if (WriteWholeFile(path, std::string(bytes.constData(), bytes.size()))) {
        return true;
    }
    ErrorBox(errno, nullptr, MB_OK, g_appName, "Failed exporting to \"%s\"", path.c_str());
    return false;
}

bool PlotWindow::ExportCsv(const std::string& path) {
    if (WriteWholeFile(path, PlotCsv(m_model.view(), m_choices.signalIds, RealtimeOffsetNs())))
        return true;
    ErrorBox(errno, nullptr, MB_OK, g_appName, "Failed exporting to \"%s\"", path.c_str());
    return false;
}

void PlotWindow::closeEvent(QCloseEvent* event) {
    m_tick.stop();
    event->accept();
    if (m_onClose) m_onClose();
}
