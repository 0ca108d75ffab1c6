#include "ui/events_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "session/link_session.h"
#include "session/playback_status.h"
#include "session/recording_playback.h"
#include "session/session_alarms.h"
#include "ui/event_seek.h"
#include "ui/marker_groups.h"
#include "ui/playback_slider.h"

namespace {

struct Event {
    int64_t timeNs;
    int kind;  // PlaybackMarkerKind
    QString text;
};

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The recording's markers, and the alarms fired while it played that its marks file does not
// hold already (an alarm recorded with it fires again at the same packet when it plays).
// Only those of `kinds` (PlaybackMarkers bits).
std::vector<Event> EventsOf(const RecordingPlayback& playback, const AlarmLog& log,
                            uint32_t kinds) {
    std::vector<Event> events;
    const PlaybackMarkers& markers = playback.markers();
    const uint32_t ofMarks =
        MarkerBit(kMarkerBookmark) | MarkerBit(kMarkerWarning) | MarkerBit(kMarkerCritical);
    markers.ForEach(kinds & ~ofMarks, [&](int64_t at, int kind) {
        events.push_back({at, kind, {}});
    });
    for (const Mark& mark : markers.marks()) {
        const int kind = MarkerKindOf(mark);
        if ((kinds & MarkerBit(kind)) != 0)
            events.push_back({mark.unixTimeNs, kind, QString::fromStdString(mark.text)});
    }
    const std::string file = playback.fileName();
    for (std::size_t i = 0; i < log.size(); ++i) {
        const AlarmLogEntry& e = log.at(i);
        if (e.kind != AlarmLogEntry::Kind::kFired || e.recording != file) continue;
        if (e.unixTimeNs < playback.firstNs() || e.unixTimeNs > playback.lastNs()) continue;
        const bool marked = std::any_of(
            markers.marks().begin(), markers.marks().end(),
            [&](const Mark& m) { return m.unixTimeNs == e.unixTimeNs && m.text == e.message; });
        if (marked) continue;
        const int kind = e.severity == AlarmSeverity::kCritical ? kMarkerCritical : kMarkerWarning;
        if ((kinds & MarkerBit(kind)) != 0)
            events.push_back({e.unixTimeNs, kind, QString::fromStdString(e.message)});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.timeNs < b.timeNs; });
    return events;
}

}  // namespace

EventsWindow::EventsWindow(LinkSession& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setWindowTitle(tr("Orvane Events"));
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    // A noisy capture is mostly damaged frames and gaps: the boxes leave them out.
    auto* kinds = new QHBoxLayout;
    for (const MarkerGroup& group : kMarkerGroups) {
        auto* box = new QCheckBox(tr(group.boxName), this);
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this] { ShowEvents(); });
        kinds->addWidget(box);
        m_kindBoxes.push_back(box);
    }
    kinds->addStretch(1);
    layout->addLayout(kinds);
    m_events = new QTableWidget(0, 3, this);
    m_events->setHorizontalHeaderLabels({tr("Time"), tr("Event"), tr("Text")});
    m_events->verticalHeader()->hide();
    m_events->verticalHeader()->setDefaultSectionSize(m_events->fontMetrics().height() + 6);
    m_events->horizontalHeader()->setStretchLastSection(true);
    m_events->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_events->setSelectionMode(QAbstractItemView::SingleSelection);
    m_events->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_events->setMinimumSize(480, 320);
    layout->addWidget(m_events, 1);
    m_seekNote = NewSeekNote(this);
    layout->addWidget(m_seekNote);
    OnRowPicked(m_events, [this](int row) {
        if (const QTableWidgetItem* time = m_events->item(row, 0))
            ShowSeekNote(m_seekNote,
                         SeekToEvent(m_session.playback(), time->data(Qt::UserRole).toLongLong()));
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Enter seeks in the list; it closes nothing.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);

    // A closed window keeps its list as it was: Open fills it afresh, so a recording's many
    // markers are not listed again for every alarm fired while nobody looks.
    RecordingPlayback& playback = m_session.playback();
    connect(&playback, &RecordingPlayback::marksChanged, this, [this] {
        if (isVisible()) ShowEvents();
    });
    connect(&playback, &RecordingPlayback::stateChanged, this, [this] {
        if (isVisible() &&
            (m_session.playback().path() != m_shownPath || !m_session.playback().active()))
            ShowEvents();
    });
    connect(&m_session.alarms(), &SessionAlarms::fired, this, [this] {
        if (isVisible()) ShowEvents();
    });
    resize(640, 480);
}

uint32_t EventsWindow::ShownKinds() const {
    uint32_t kinds = 0;
    for (std::size_t i = 0; i < m_kindBoxes.size(); ++i) {
        if (m_kindBoxes[i]->isChecked()) kinds |= kMarkerGroups[i].kinds;
    }
    return kinds;
}

void EventsWindow::Open() {
    ShowEvents();
    show();
    raise();
    activateWindow();
}

void EventsWindow::ShowEvents() {
    const RecordingPlayback& playback = m_session.playback();
    m_shownPath = playback.active() ? playback.path() : std::string();
    ShowSeekNote(m_seekNote, {});
    if (!playback.active()) {
        m_title->setText(tr("No recording is playing. File > Open Recording... plays one."));
        m_events->setRowCount(0);
        return;
    }
    m_title->setText(tr("Every marker and alarm of %1; a click goes there.")
                         .arg(QString::fromStdString(playback.fileName())));
    const std::vector<Event> events = EventsOf(playback, m_session.alarms().log(), ShownKinds());
    m_events->setRowCount(static_cast<int>(events.size()));
    for (int row = 0; row < static_cast<int>(events.size()); ++row) {
        const Event& e = events[static_cast<std::size_t>(row)];
        QTableWidgetItem* time =
            Cell(QString::fromStdString(PlaybackClockText(e.timeNs - playback.firstNs())));
        time->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(e.timeNs));
        m_events->setItem(row, 0, time);
        m_events->setItem(row, 1, Cell(MarkerKindText(e.kind)));
        m_events->setItem(row, 2, Cell(e.text));
    }
    m_events->resizeColumnToContents(0);
    m_events->resizeColumnToContents(1);
}
