// DashboardWindow: construction, the menus, the start, the title, the labels, and every way out.
#include "ui/dashboard_window.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "base/diag.h"
#include "base/version.h"
#include "platform/qt/bitmaps.h"
#include "res/resource_ids.h"
#include "session/alarm_recording.h"
#include "session/session_archive.h"
#include "session/stream_model.h"
#include "session/user_preferences.h"
#include "session/user_settings.h"
#include "ui/about_window.h"
#include "ui/alarm_notices.h"
#include "ui/alarm_strip.h"
#include "ui/alarms_window.h"
#include "ui/boxes.h"
#include "ui/choose_device_window.h"
#include "ui/dashboard_picture.h"
#include "ui/events_window.h"
#include "ui/help_window.h"
#include "ui/label_editor.h"
#include "ui/link_health_window.h"
#include "ui/playback_failure_box.h"
#include "ui/plot_clock.h"
#include "ui/port_failure_box.h"
#include "ui/profiles_dialog.h"
#include "ui/robot_dashboards.h"
#include "ui/robots_window.h"
#include "ui/settings_commands.h"
#include "ui/status_line.h"
#include "ui/transport_bar.h"
#include "ui/welcome_window.h"

namespace {

// A stop, a save or an export says what it wrote this long.
constexpr int kWrittenMessageMs = 6000;

}  // namespace

DashboardWindow::DashboardWindow(LinkSession& session, QWidget* parent)
    : QMainWindow(parent),
      m_session(session),
      m_plots(this, session.history(),
              [&session](int label) { return session.labels().text(label); }) {
    setWindowTitle(QString::fromUtf8(kVersionTitle));
    QPixmap icon;
    if (LoadBitmapResource(IDR_MAINFRAME, icon)) setWindowIcon(QIcon(icon));
    // A plot's "now" is the session's: the monotonic clock, or a recording's position, whose
    // history holds UTC times already.
    m_plots.SetClocks([&session] { return session.Now(); },
                      [&session] { return session.playingRecording() ? 0 : RealtimeOffsetNs(); });

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_picture = new DashboardPicture(session, central);
    column->addWidget(m_picture, 1);
    connect(m_picture, &DashboardPicture::editLabel, this, [this](int label) { EditLabel(label); });
    m_alarmStrip = new AlarmStrip(session.alarms(), central);
    m_alarmStrip->SetOpenHandler([this](int ruleIndex) { ShowAlarmInWindow(ruleIndex); });
    column->addWidget(m_alarmStrip);
    m_transport = new TransportBar(session, central);
    m_transport->hide();
    connect(m_transport, &TransportBar::seekRefused, this,
            [this](const QString& why) { ShowWritten(why); });
    column->addWidget(m_transport);
    setCentralWidget(central);
    m_statusLine = new StatusLineView(statusBar());
    statusBar()->addWidget(m_statusLine, 1);
    statusBar()->setSizeGripEnabled(true);
    setAcceptDrops(true);
    m_robotDashboards = std::make_unique<RobotDashboards>();

    AddMenus();
    ConnectSession();
}

DashboardWindow::~DashboardWindow() = default;

int DashboardWindow::NewestTeam() const {
    const PacketHistory& history = m_session.history();
    PacketHistory::Entry newest;
    if (history.Count() == 0 || !history.Read(history.Count() - 1, newest)) return -1;
    return TeamNumber(newest.packet);
}

void DashboardWindow::ConnectSession() {
    LinkSession* s = &m_session;
    connect(s, &LinkSession::statusChanged, this, [this] {
        ShowAlarms();
        ShowTitle();
    });
    connect(s, &LinkSession::portChanged, this, [this] {
        ShowPortMarks();
        ShowTitle();
    });
    connect(s, &LinkSession::openFailed, this,
            [this](const PortFailure& failure) { ShowPortFailure(failure); });
    connect(s, &LinkSession::displayRateChanged, this, [this] { ShowDisplayRate(); });
    connect(s, &LinkSession::recordingChanged, this, [this] { ShowRecordingState(); });
    connect(s, &LinkSession::playbackChanged, this, [this] { ShowPlaybackState(); });
    connect(s, &LinkSession::sharingChanged, this, [this] { ShowSharingState(); });
    connect(s, &LinkSession::recordingFailed, this, [this](int error) {
        ShowError(error, tr("Recording stopped: could not write %1")
                             .arg(QString::fromStdString(m_session.recordingPath())));
    });
    connect(&s->playback(), &RecordingPlayback::failed, this, [this](const QString& why) {
        ShowPlaybackFailureBox(this, QString::fromStdString(m_session.playback().fileName()), why,
                               [this] { m_session.BackToLive(); });
    });
    ConnectAlarms();
    ConnectProfiles();
}

QAction* DashboardWindow::AddAction(QMenu* menu, const char* name, const QString& text,
                                    const std::function<void()>& command) {
    QAction* item = menu->addAction(text);
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, [command] { command(); });
    return item;
}

QAction* DashboardWindow::action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

// Every item takes a letter no other item of its menu has (the mnemonic test walks them).
void DashboardWindow::AddMenus() {
    AddFileMenu();

    QMenu* port = menuBar()->addMenu(tr("Comm&Port"));
    for (int n = 1; n <= 4; ++n) {
        const std::string name = "comm" + std::to_string(n);
        QAction* item = AddAction(port, name.c_str(), tr("Comm &%1").arg(n), [this, n] {
            m_session.OpenPort(n, LinkSession::Failures::kReport);
            ShowPortMarks();
        });
        item->setCheckable(true);
    }
    port->addSeparator();
    AddAction(port, "chooseDevice", tr("&Choose Device..."), [this] { OnChooseDevice(); });
    AddAction(port, "remoteStream", tr("&Remote Stream..."), [this] {
        OnRemoteStream();
        ShowPortMarks();
    })->setCheckable(true);

    QMenu* display = menuBar()->addMenu(tr("&Display"));
    AddAction(display, "update5", tr("Update &5 Times/Sec"), [this] {
        m_session.SetDisplayRate(DisplayRate::FivePerSecond());
        ShowDisplayRate();
    })->setCheckable(true);
    AddAction(display, "update40", tr("Update &40 Times/Sec"), [this] {
        m_session.SetDisplayRate(DisplayRate::FortyPerSecond());
        ShowDisplayRate();
    })->setCheckable(true);
    display->addSeparator();
    AddAction(display, "linkHealth", tr("&Link Health..."), [this] { OnLinkHealth(); });
    AddAction(display, "plot", tr("&Plot..."), [this] { OnDisplayPlot(); });
    AddAction(display, "alarms", tr("&Alarms..."), [this] { OnDisplayAlarms(); });
    AddAction(display, "robots", tr("&Robots..."), [this] { OnRobots(); });

    QMenu* view = menuBar()->addMenu(tr("&View"));
    QAction* full = view->addAction(tr("&Full Screen"));
    full->setObjectName(QStringLiteral("fullScreen"));
    full->setCheckable(true);
    full->setShortcut(QKeySequence(Qt::Key_F11));
    connect(full, &QAction::toggled, this, [this](bool on) { OnFullScreen(on); });
    AddAction(view, "events", tr("&Events"), [this] { OnEvents(); });

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    AddAction(help, "help", tr("Orvane &Help"), [this] {
        OnHelp();
    })->setShortcut(QKeySequence::HelpContents);
    help->addSeparator();
    AddAction(help, "productInfo", tr("&Product/Upgrade Info..."), [this] { OnProductInfo(); });
    AddAction(help, "about", tr("&About..."), [this] { OnAbout(); });

    // Escape ends the program like File > Exit, as it always has; it asks first when that
    // would stop something running.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { OnFileExit(); });
}

void DashboardWindow::AddFileMenu() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    AddAction(file, "loadSettings", tr("&Load Settings..."), [this] {
        if (OnLoadSettings(m_session, *m_fileDialog, StartupSettingsPath())) DropProfile();
    });
    AddAction(file, "saveSettings", tr("&Save Settings..."), [this] {
        std::string path;
        if (OnSaveSettings(m_session, *m_fileDialog, StartupSettingsPath(), &path))
            ShowWritten(tr("Settings saved to %1").arg(QString::fromStdString(path)));
    })->setShortcut(QKeySequence::Save);
    AddAction(file, "restoreDefaults", tr("Restore &Defaults"), [this] { OnRestoreDefaults(); });
    AddAction(file, "profiles", tr("&Profiles..."), [this] { OnProfiles(); });
    file->addSeparator();
    AddAction(file, "shareStream", tr("S&hare Stream..."), [this] {
        OnShareStream();
    })->setCheckable(true);
    QAction* record =
        AddAction(file, "recordStream", tr("Record S&tream..."), [this] { OnRecordStream(); });
    // One item starts and stops a recording, so one key does both.
    record->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    record->setCheckable(true);
    AddAction(file, "keepSessions", tr("&Keep Every Session"), [this] {
        OnKeepEverySession();
    })->setCheckable(true);
    file->addSeparator();
    AddAction(file, "openRecording", tr("&Open Recording..."), [this] {
        OnOpenRecording();
    })->setShortcut(QKeySequence::Open);
    QAction* recent = file->addAction(tr("Re&cent Recordings"));
    recent->setObjectName(QStringLiteral("recentRecordings"));
    m_recentMenu = new QMenu(this);
    m_recentMenu->setToolTipsVisible(true);
    recent->setMenu(m_recentMenu);
    AddAction(file, "exportRange", tr("&Export Range..."), [this] { OnExportRange(); });
    AddAction(file, "matchReport", tr("Match &Report..."), [this] { OnMatchReport(); });
    AddAction(file, "backToLive", tr("&Back to Live"), [this] { OnBackToLive(); });
    file->addSeparator();
    AddAction(file, "exit", tr("E&xit"), [this] {
        OnFileExit();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void DashboardWindow::Start() {
    if (m_started) return;
    m_started = true;
    std::error_code ignored;
    m_startupFolder = std::filesystem::current_path(ignored).string();
    m_session.link().ResetStats();
    m_session.labels().SetModified(false);
    // No source runs yet: the link starts from its start values.
    m_session.link().Init();
    m_session.link().set_verbosity(2);
    if (WelcomeWindow::OpensAtStartup()) OnProductInfo();
    ShowAlarms();
    AddRecentRecordings();
    AddRecordingItems();
    // A recording named on the command line plays first and opens no port: the start-up
    // choices' port (or remote stream) is then what Back to Live opens.
    if (!m_startupRecording.empty()) OpenRecordingFile(m_startupRecording);
    RunStartupSettingsChoice(m_session, m_startup);
    OpenStartupRemote();
    ShowPlaybackState();
    ShowPortMarks();
    ShowDisplayRate();
    ShowTitle();
    // The picture at its own size, unless the window was left larger.
    adjustSize();
    restoreGeometry(BytesPreference(preference::kWindowGeometry));
    m_picture->setFocus(Qt::OtherFocusReason);
    if (m_fullScreenAtStart) {
        action("fullScreen")->setChecked(true);
    } else {
        show();
    }
    // Once the window is up: the plots open over it, not before it.
    QTimer::singleShot(0, this, [this] {
        m_plots.Restore();
        ShowProfilePlots();
    });
}

std::string DashboardWindow::StartupSettingsPath() const {
    const std::string& path = m_startup.settingsPath;
    if (path.empty() || path.front() == '/' || m_startupFolder.empty()) return path;
    return m_startupFolder + "/" + path;
}

void DashboardWindow::ShowTitle() {
    // Two dashboards side by side are told apart by their sources.
    QString source;
    if (m_session.playingRecording()) {
        source = QString::fromStdString(m_session.playback().fileName());
    } else if (m_session.watchingRemote()) {
        source = tr("remote %1 @ %2")
                     .arg(QString::fromStdString(m_session.remote().name()),
                          QString::fromStdString(m_session.remote().broker()));
    } else if (m_session.markedPort() > 0) {
        source = QStringLiteral("COM%1").arg(m_session.markedPort());
        const int team = NewestTeam();
        if (team >= 0) source += QString::fromUtf8(" \u00b7 ") + tr("team %1").arg(team);
    }
    QString title = QString::fromUtf8(kVersionTitle);
    if (!source.isEmpty()) title += QString::fromUtf8(" \u2014 ") + source;
    if (!profileInUse().empty())
        title += QString::fromUtf8(" \u00b7 ") +
                 tr("profile %1").arg(QString::fromStdString(profileInUse()));
    if (title != windowTitle()) setWindowTitle(title);
}

void DashboardWindow::ShowPortMarks() {
    const int n = m_session.markedPort();
    for (int k = 1; k <= 4; ++k) {
        const std::string name = "comm" + std::to_string(k);
        action(name.c_str())->setChecked(k == n);
    }
    action("remoteStream")->setChecked(m_session.watchingRemote());
}

void DashboardWindow::ShowDisplayRate() {
    // A rate other than the two named ones marks neither item.
    const DisplayRate rate = m_session.displayRate();
    action("update5")->setChecked(rate == DisplayRate::FivePerSecond());
    action("update40")->setChecked(rate == DisplayRate::FortyPerSecond());
}

void DashboardWindow::OnEvents() {
    if (m_events == nullptr) m_events = std::make_unique<EventsWindow>(m_session, this);
    m_events->Open();
}

void DashboardWindow::ShowWritten(const QString& text) {
    statusBar()->showMessage(text, kWrittenMessageMs);
}

void DashboardWindow::ShowPortFailure(const PortFailure& failure) { ShowPortFailureBox(failure); }

void DashboardWindow::SetFileDialogRunner(FileDialogRunner* runner) {
    m_fileDialog = runner != nullptr ? runner : &m_qtFileDialog;
}

void DashboardWindow::EditLabel(int label) {
    LabelEditor editor(QString::fromStdString(m_session.labels().text(label)), this);
    if (editor.exec() != QDialog::Accepted) return;
    // Every OK counts as an edit, also when the text is unchanged.
    m_session.labels().SetModified(true);
    m_session.labels().SetText(label, editor.text().toStdString());
}

void DashboardWindow::OnRestoreDefaults() {
    int renamed = 0;
    for (int label = 0; label < kLabelCount; ++label)
        renamed += m_session.labels().text(label) != kDefaultLabels[label];
    if (renamed > 0 &&
        !Ask(tr("Restore Defaults puts the built-in labels back: %n renamed label(s) will be lost.",
                nullptr, renamed),
             tr("Restore &Defaults"), tr("Cancel"), true))
        return;
    ::OnRestoreDefaults(m_session);
    DropProfile();
}

void DashboardWindow::OnChooseDevice() {
    const std::unique_ptr<SerialDeviceSource> devices = m_session.NewDeviceSource();
    const std::string current = m_session.openPort() != 0 ? m_session.devicePath() : "";
    ChooseDeviceWindow choose(*devices, m_session.markedPort(), current, this);
    if (choose.exec() != QDialog::Accepted || !choose.changed()) return;
    // The chosen device is tried first; only once it opens does COMn's link point at it, so
    // a device that cannot be opened never replaces a link that worked.
    int linkError = 0;
    if (m_session.OpenPortAt(choose.port(), choose.target(), linkError) && linkError != 0) {
        ShowError(linkError, tr("Failed to point COM%1 at %2")
                                 .arg(choose.port())
                                 .arg(QString::fromStdString(choose.target())));
    }
}

void DashboardWindow::OnLinkHealth() {
    if (m_linkHealth == nullptr) m_linkHealth = std::make_unique<LinkHealthWindow>(m_session, this);
    m_linkHealth->Open();
}

// Help > Product/Upgrade Info...; the result is of no interest.
void DashboardWindow::OnProductInfo() {
    WelcomeWindow welcome(this);
    welcome.exec();
}

void DashboardWindow::OnAbout() {
    AboutWindow about(this);
    about.exec();
}

void DashboardWindow::OnHelp() {
    if (m_help == nullptr) m_help = new HelpWindow(m_manual, this);
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void DashboardWindow::OnDisplayPlot() { m_plots.Open(); }

void DashboardWindow::OnFullScreen(bool fullScreen) {
    // An X server without a window manager (a kiosk, a bare Xvfb) sizes no window: the window
    // takes the screen, and its size back, itself. A Wayland compositor always does it.
    const bool placeItself = QGuiApplication::platformName() != QLatin1String("wayland");
    if (fullScreen) {
        if (!isFullScreen()) m_normalGeometry = geometry();
        showFullScreen();
        if (placeItself) setGeometry(screen()->geometry());
    } else {
        showNormal();
        if (placeItself && m_normalGeometry.isValid()) setGeometry(m_normalGeometry);
    }
}

bool DashboardWindow::AskToQuit() {
    // What would stop with the program, the first of them named.
    std::string recording;
    if (m_session.recording()) {
        recording = m_session.recordingPath();
    } else if (m_session.archive().running()) {
        recording = m_session.archive().path();
    } else if (m_session.alarmRecording().running()) {
        recording = m_session.alarmRecording().path();
    }
    QString question;
    if (!recording.empty()) {
        question = tr("Stop recording '%1' and quit?")
                       .arg(QFileInfo(QString::fromStdString(recording)).fileName());
    } else if (m_session.sharing()) {
        const std::string& name = m_session.share().requestedName();
        const int team = NewestTeam();
        question = tr("Stop sharing as '%1' and quit?")
                       .arg(!name.empty() ? QString::fromStdString(name) : QString::number(team));
    } else if (m_session.playingRecording()) {
        question = tr("Stop playing '%1' and quit?")
                       .arg(QString::fromStdString(m_session.playback().fileName()));
    }
    if (question.isEmpty()) return true;
    return Ask(question, tr("&Quit"), tr("&Keep Running"), true);
}

void DashboardWindow::OnFileExit() {
    Trace("OnFileExit called\n");
    if (m_exiting || !AskToQuit()) return;
    DoExit();
}

void DashboardWindow::closeEvent(QCloseEvent* event) {
    if (!m_exiting) {
        if (!AskToQuit()) {
            event->ignore();
            return;
        }
        DoExit();
    }
    event->accept();
}

void DashboardWindow::DoExit() {
    if (m_exiting) return;
    m_exiting = true;
    RunExitPrompt(m_session, *m_fileDialog, StartupSettingsPath());
    if (!isFullScreen() && m_started)
        SetBytesPreference(preference::kWindowGeometry, saveGeometry());
    if (m_linkHealth != nullptr) m_linkHealth->close();
    if (m_alarmsWindow != nullptr) m_alarmsWindow->close();
    if (m_help != nullptr) m_help->close();
    if (m_robots != nullptr) m_robots->close();
    if (m_profiles != nullptr) m_profiles->close();
    // The recording the user agreed to stop, the reader and the port end before the window;
    // nothing more is shown.
    if (m_session.recording()) m_session.StopRecording();
    m_session.Shutdown();
    ShowPortMarks();
    hide();
    emit exited();
}
