// DashboardWindow: construction, initialisation, the controls and what the session tells.
#include "ui/dashboard_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include "base/diag.h"
#include "base/message_box.h"
#include "platform/qt/bitmaps.h"
#include "platform/qt/data_exchange.h"
#include "platform/qt/menu_bar.h"
#include "platform/qt/read_only_field.h"
#include "res/templates.h"
#include "session/user_settings.h"
#include "ui/alarm_notices.h"
#include "ui/alarms_window.h"
#include "ui/link_health_window.h"
#include "ui/playback_failure_box.h"
#include "ui/plot_clock.h"
#include "ui/port_failure_box.h"

namespace {

constexpr int kLedBitmapIds[] = {IDB_LED_GREY, IDB_LED_GREEN, IDB_LED_RED, IDB_LED_YELLOW, 0};

}  // namespace

DashboardWindow::DashboardWindow(LinkSession& session, QWidget* parent)
    : Dialog(FindDialogTemplate(IDD_ORVANE_DIALOG), parent),
      m_session(session),
      m_icon(LoadIconResource(IDR_MAINFRAME)),
      m_panelInk(palette().color(QPalette::WindowText)),
      m_boxInk(Qt::black),
      m_staleInk(QColor(128, 128, 128)),
      m_repaints(kDisplayFrameMs, [this] { RepaintChanges(); }),
      m_plots(this, session.history(),
              [&session](int label) { return session.labels().text(label); }) {
    // A plot's "now" is the session's: the monotonic clock, or a recording's position, whose
    // history holds UTC times already.
    m_plots.SetClocks([&session] { return session.Now(); },
                      [&session] { return session.playingRecording() ? 0 : RealtimeOffsetNs(); });
    ConnectSession();
}

DashboardWindow::~DashboardWindow() = default;

void DashboardWindow::ConnectSession() {
    LinkSession* s = &m_session;
    connect(s, &LinkSession::displayChanged, this, [this] { m_repaints.Request(0); });
    connect(s, &LinkSession::staleChanged, this, [this] { RepaintLiveLook(); });
    connect(s, &LinkSession::statusChanged, this, [this] { ShowStatusLine(); });
    connect(s, &LinkSession::portChanged, this, [this] { ShowPortMarks(); });
    connect(s, &LinkSession::openFailed, this,
            [this](const PortFailure& failure) { ShowPortFailure(failure); });
    connect(s, &LinkSession::displayRateChanged, this,
            [this](int skipFrames) { ShowDisplayRate(skipFrames); });
    connect(s, &LinkSession::recordingChanged, this, [this] { ShowRecordingState(); });
    connect(s, &LinkSession::playbackChanged, this, [this] { ShowPlaybackState(); });
    connect(s, &LinkSession::sharingChanged, this, [this] { ShowSharingState(); });
    connect(s, &LinkSession::recordingFailed, this, [this](int error) {
        ErrorBox(error, nullptr, MB_OK, g_appName, "Recording stopped: could not write %s",
                 m_session.recordingPath().c_str());
    });
    connect(&s->labels(), &LabelModel::changed, this, [this](int label) { ShowLabel(label); });
    connect(&s->playback(), &RecordingPlayback::failed, this, [this](const QString& why) {
        ShowPlaybackFailureBox(this, QString::fromStdString(m_session.playback().fileName()), why,
                               [this] { m_session.BackToLive(); });
    });
    ConnectAlarms();
}

void DashboardWindow::DoDataExchange(DataExchange& exchange) {
    exchange.Control(IDC_STATS, m_statsBox);
    exchange.Control(IDC_LOG, m_logList);
    for (int label = 0; label < kLabelCount; ++label)
        exchange.Control(IDC_LABEL0 + label, m_labels[label]);
}

bool DashboardWindow::OnInitDialog() {
    Dialog::OnInitDialog();
    setWindowIcon(m_icon);  // large and small icon alike
    if (m_logList != nullptr) m_logList->clear();
    m_session.link().ResetStats();
    m_session.labels().SetModified(false);
    // No source runs yet: the link starts from its start values.
    m_session.link().Init();
    m_session.link().set_verbosity(2);
    if (WelcomeAtStartup()) OnProductInfo();
    LoadBitmaps();
    RecordPlaces();
    AddAlarmStrip();
    AddStatusLine();
    AddTransportBar();
    for (int label = 0; label < kLabelCount; ++label) ShowLabel(label);
    ShowPortMarks();
    AddRecentRecordings();
    AddRecordingItems();
    // A recording named on the command line plays first and opens no port: the start-up
    // choices' port (or remote stream) is then what Back to Live opens.
    if (!m_startupRecording.empty()) OpenRecordingFile(m_startupRecording);
    RunStartupSettingsChoice(m_session, m_startup);
    OpenStartupRemote();
    ShowPlaybackState();
    // Once the window is up: the plots open over it, not before it.
    QTimer::singleShot(0, this, [this] { m_plots.Restore(); });
    return true;
}

void DashboardWindow::AddStatusLine() {
    // Below the picture, so the picture and its controls keep their places; the window grows
    // by the line's height.
    m_statusLine = new QLabel(this);
    m_statusLine->setFont(QApplication::font());
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setContentsMargins(6, 2, 6, 2);
    // Its text changes about once a second: with a fixed size and its own background a new
    // text repaints the line alone, without laying out or painting the window beneath.
    m_statusLine->setText(QStringLiteral("COM1"));
    m_statusLine->setFixedSize(client()->width(), m_statusLine->sizeHint().height());
    m_statusLine->setAutoFillBackground(true);
    ShowStatusLine();
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->addWidget(m_statusLine);
}

void DashboardWindow::LoadBitmaps() {
    if (!LoadBitmapResource(IDB_BG, m_bgBitmap)) Trace("DashboardWindow: IDB_BG failed to load\n");
    for (int i = 0; kLedBitmapIds[i] != 0 && i < kLedColorCount; ++i) {
        if (!LoadBitmapResource(kLedBitmapIds[i], m_ledBitmap[i]))
            Trace("DashboardWindow failed loading LED bitmap %d\n", kLedBitmapIds[i]);
    }
    m_art.SetBitmaps(m_bgBitmap, m_ledBitmap);
    // The picture covers the whole client area, so Qt need not clear it before each paint.
    if (!m_bgBitmap.isNull()) client()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void DashboardWindow::RecordPlaces() {
    for (int n = 0; n < kLedCount; ++n) {
        m_ledExists[n] = GetDlgItem(IDC_LED0 + n) != nullptr;
        m_ledRect[n] = ControlRect(IDC_LED0 + n);
    }
    for (int k = 0; k < kReadoutCount; ++k)
        m_readouts[k] = dynamic_cast<ReadOnlyField*>(GetDlgItem(IDC_FIELD0 + k));
}

QLabel* DashboardWindow::labelControl(int label) const {
    return label >= 0 && label < kLabelCount ? m_labels[label] : nullptr;
}

ReadOnlyField* DashboardWindow::readoutField(int readout) const {
    return readout >= 0 && readout < kReadoutCount ? m_readouts[readout] : nullptr;
}

void DashboardWindow::ShowLabel(int label) {
    QLabel* control = labelControl(label);
    if (control == nullptr) return;
    const QString text = QString::fromStdString(m_session.labels().text(label));
    control->setText(text);
    // The box keeps its size and place; a label longer than it shows whole as a tooltip.
    const bool cut =
        control->fontMetrics().horizontalAdvance(text) > control->contentsRect().width();
    control->setToolTip(cut ? text : QString());
}

void DashboardWindow::ShowPortMarks() {
    if (TemplateMenuBar* menu = menuBar()) {
        const int n = m_session.markedPort();
        menu->MarkRadio(ID_COMMPORT_COMM1, ID_COMMPORT_COMM4,
                        n > 0 ? ID_COMMPORT_COMM1 + n - 1 : 0);
        menu->SetChecked(ID_COMMPORT_REMOTESTREAM, m_session.watchingRemote());
    }
}

void DashboardWindow::ShowDisplayRate(int skipFrames) {
    // A rate other than the two named ones marks neither item.
    unsigned item = 0;
    if (skipFrames == 0) item = ID_DISPLAY_UPDATE40;
    if (skipFrames == 8) item = ID_DISPLAY_UPDATE5;
    if (TemplateMenuBar* menu = menuBar())
        menu->MarkRadio(ID_DISPLAY_UPDATE5, ID_DISPLAY_UPDATE40, item);
}

void DashboardWindow::ShowPortFailure(const PortFailure& failure) { ShowPortFailureBox(failure); }

void DashboardWindow::SetFileDialogRunner(FileDialogRunner* runner) {
    m_fileDialog = runner != nullptr ? runner : &m_qtFileDialog;
}
