#include "ui/link_health_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "session/link_session.h"
#include "ui/event_seek.h"

namespace {

constexpr int kRefreshMs = 250;
constexpr int kRunningVerbosity = 2;

struct CounterInfo {
    const char* name;  // as the statistics text names it
    const char* tooltip;
};

const CounterInfo kCounters[kStatCount] = {
    {"txcnt",
     QT_TRANSLATE_NOOP("LinkHealthWindow", "Frames sent: always 0, the dashboard only listens.")},
    {"rxattn", QT_TRANSLATE_NOOP("LinkHealthWindow",
                                 "Sync markers (FF FF) found: one per frame on a clean line.")},
    {"rxok",
     QT_TRANSLATE_NOOP("LinkHealthWindow", "Packets accepted: CRC and sequence number right.")},
    {"badck",
     QT_TRANSLATE_NOOP("LinkHealthWindow",
                       "Packets refused because their CRC was wrong: damaged on the way.")},
    {"runt",
     QT_TRANSLATE_NOOP(
         "LinkHealthWindow",
         "Runs of bytes thrown away without making a packet: a frame cut short, or noise.")},
    {"wrg-pkt#", QT_TRANSLATE_NOOP("LinkHealthWindow",
                                   "Packets refused for an unexpected sequence number: frames lost "
                                   "or repeated before them.")},
    {"wrg-ch#",
     QT_TRANSLATE_NOOP("LinkHealthWindow", "Packets refused by the channel filter (none is set).")},
    {"wrg-tm#",
     QT_TRANSLATE_NOOP("LinkHealthWindow", "Packets refused by the team filter (none is set).")},
    {"commerr", QT_TRANSLATE_NOOP(
                    "LinkHealthWindow",
                    "Line errors the serial device reported (framing, parity, overrun, break).")},
    {"rxlen", QT_TRANSLATE_NOOP("LinkHealthWindow", "Bytes of the newest read from the port.")},
    {"rxlenpk", QT_TRANSLATE_NOOP("LinkHealthWindow", "Bytes of the largest read so far.")},
};

}  // namespace

LinkHealthWindow::LinkHealthWindow(LinkSession& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
    setWindowTitle(tr("Orvane Link Health"));
    auto* layout = new QVBoxLayout(this);

    auto* counters = new QGridLayout;
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int i = 0; i < kStatCount; ++i) {
        auto* name = new QLabel(QString::fromLatin1(kCounters[i].name), this);
        m_counters[i] = new QLabel(this);
        m_counters[i]->setFont(fixed);
        m_counters[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        for (QLabel* label : {name, m_counters[i]}) {
            label->setToolTip(tr(kCounters[i].tooltip));
        }
        const int row = i / 4;
        const int column = (i % 4) * 2;
        counters->addWidget(name, row, column);
        counters->addWidget(m_counters[i], row, column + 1);
    }
    layout->addLayout(counters);

    m_rates = new QLabel(this);
    m_rates->setTextFormat(Qt::PlainText);
    layout->addWidget(m_rates);
    m_remote = new QLabel(this);
    m_remote->setTextFormat(Qt::PlainText);
    m_remote->setToolTip(
        tr("Messages: reads received from the broker. Gaps: jumps in their sequence numbers, each "
           "losing the reads it skipped. Malformed: messages dropped because they did not read. "
           "Delay: how long the last message took from the publisher's port to here."));
    m_remote->hide();
    layout->addWidget(m_remote);

    auto* form = new QFormLayout;
    m_verbosity = new QComboBox(this);
    m_verbosity->addItem(tr("2: nothing"), 2);
    m_verbosity->addItem(tr("1: damaged frames"), 1);
    m_verbosity->addItem(tr("0: every frame"), 0);
    form->addRow(tr("Packet log:"), m_verbosity);
    layout->addLayout(form);
    QObject::connect(m_verbosity, &QComboBox::activated, this, [this](int index) {
        m_session.link().set_verbosity(m_verbosity->itemData(index).toInt());
    });

    m_log = new QListView(this);
    m_log->setModel(&m_session.log());
    m_log->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_log->setUniformItemSizes(true);  // a long log lays out in no time
    m_log->setFont(fixed);
    m_log->setMinimumSize(560, 200);
    layout->addWidget(m_log);
    m_seekNote = NewSeekNote(this);
    layout->addWidget(m_seekNote);
    OnRowPicked(m_log, [this](int row) {
        const int64_t at = m_session.log().StreamTime(row);
        if (at >= 0) ShowSeekNote(m_seekNote, SeekToEvent(m_session.playback(), at));
    });
    auto* copy = new QShortcut(QKeySequence::Copy, m_log);
    QObject::connect(copy, &QShortcut::activated, this, [this] { CopySelection(); });
    // New lines keep the view at its end, unless the user has scrolled back to read.
    QObject::connect(&m_session.log(), &QAbstractItemModel::rowsInserted, this, [this] {
        QScrollBar* bar = m_log->verticalScrollBar();
        if (isVisible() && bar->value() >= bar->maximum() - 1) m_log->scrollToBottom();
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* reset = buttons->addButton(tr("Reset counters"), QDialogButtonBox::ActionRole);
    reset->setAutoDefault(false);  // Enter must not zero the counters
    QObject::connect(reset, &QPushButton::clicked, this, [this] {
        m_session.ResetCounters();
        Refresh();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    m_refresh.setInterval(kRefreshMs);
    QObject::connect(&m_refresh, &QTimer::timeout, this, [this] { Refresh(); });
}

// On a window already showing, this only brings it to the front: the scroll position and the level
// the user chose are left alone.
void LinkHealthWindow::Open() {
    if (!isVisible()) {
        m_verbosity->setCurrentIndex(m_verbosity->findData(m_session.link().verbosity()));
        // The timer's first tick comes a full interval after its start, so without this call the
        // figures from the last showing would stay up until then.
        Refresh();
        m_refresh.start();
        m_log->scrollToBottom();
    }
    show();
    raise();
    activateWindow();
}

void LinkHealthWindow::hideEvent(QHideEvent* event) {
    m_refresh.stop();
    // At levels below 2 every damaged (or every) frame costs a log line; nobody reads them now.
    m_session.link().set_verbosity(kRunningVerbosity);
    QDialog::hideEvent(event);
}

QString LinkHealthWindow::SelectedLogText() const {
    QModelIndexList rows = m_log->selectionModel()->selectedRows();
    // The selection model gives no promise of row order, so rows picked as 7, 3, 5 are sorted to
    // copy as 3, 5, 7.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& row : rows) lines << m_session.log().LineText(row.row());
    return lines.join(QLatin1Char('\n'));
}

void LinkHealthWindow::CopySelection() {
    const QString text = SelectedLogText();
    // With nothing selected, the clipboard keeps what it holds.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void LinkHealthWindow::Refresh() {
    const DashLink& link = m_session.link();
    for (int i = 0; i < kStatCount; ++i) {
        const QString value = QString::number(link.Stat(i));
        if (m_counters[i]->text() != value) m_counters[i]->setText(value);
    }
    const int64_t now = m_session.Now();
    const int64_t last = m_session.lastAcceptNs();
    const QString since =
        last < 0 ? tr("none yet") : tr("%1 s ago").arg((now - last) / 1e9, 0, 'f', 1);
    const LinkMeter& meter = m_session.meter();
    const double frames = m_session.portState() == PortState::kOpen || m_session.playingRecording()
                              ? FramesInLastSecond(m_session.history(), now)
                              : 0;
    m_rates->setText(tr("Frames: %1/s    CRC errors: %2/s    Sequence gaps: %3/s\n"
                        "Last accepted packet: %4")
                         .arg(frames, 0, 'f', 1)
                         .arg(meter.RatePerSecond(&LinkCounters::badCk), 0, 'f', 2)
                         .arg(meter.RatePerSecond(&LinkCounters::wrongSeq), 0, 'f', 2)
                         .arg(since));
    RefreshRemote();
}

void LinkHealthWindow::RefreshRemote() {
    if (!m_session.watchingRemote()) {
        m_remote->hide();
        return;
    }
    const RemoteStatus remote = m_session.remote().status();
    QString text =
        tr("Remote %1 @ %2: %3\n"
           "Messages: %4    Gaps: %5 (%6 lost)    Malformed: %7    "
           "Publisher restarts: %8")
            .arg(QString::fromStdString(remote.name), QString::fromStdString(remote.broker),
                 QString::fromStdString(remote.state))
            .arg(remote.messages)
            .arg(remote.gaps)
            .arg(remote.lost)
            .arg(remote.malformed)
            .arg(remote.restarts);
    if (remote.hasDelay)
        text += tr("    Delay: %1").arg(QString::fromStdString(DelayText(remote.delayNs)));
    m_remote->setText(text);
    m_remote->show();
}
