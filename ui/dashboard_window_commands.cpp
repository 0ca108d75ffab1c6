// DashboardWindow: the menu's routes, the commands, exit and the label double-click.
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "base/diag.h"
#include "base/message_box.h"
#include "platform/config_folder.h"
#include "platform/data_folder.h"
#include "platform/port_names.h"
#include "platform/prefs.h"
#include "platform/qt/menu_bar.h"
#include "session/session_archive.h"
#include "ui/about_window.h"
#include "ui/alarms_window.h"
#include "ui/choose_device_window.h"
#include "ui/dashboard_window.h"
#include "ui/label_editor.h"
#include "ui/link_health_window.h"
#include "ui/recording_preferences.h"
#include "ui/settings_commands.h"
#include "ui/welcome_window.h"

namespace {

// Turns menu command ids into calls on the window and carries out the commands for ports,
// recording, the secondary windows, label editing and exit. An id enters through OnCommand, which
// looks it up in a table of inclusive id ranges; the handlers are plain function pointers without
// captures, so the window is passed to them. The commands act on the session, and the menu's marks
// are read back from the session's state, not kept here. File > Exit and the dialog's cancel both
// end in DoExit, which must run its steps once and in order.
struct CommandRoute {
    unsigned first;
    unsigned last;
    void (*handler)(DashboardWindow& window, unsigned id);
};

// The first range that holds the id wins, so a new entry must not overlap an earlier one. Single
// commands repeat their id as first and last; the COM and display rate entries rely on their ids
// being consecutive in the resources.
const CommandRoute kCommandRoutes[] = {
    {ID_FILE_EXIT, ID_FILE_EXIT, [](DashboardWindow& w, unsigned) { w.OnFileExit(); }},
    {ID_COMMPORT_COMM1, ID_COMMPORT_COMM4,
     [](DashboardWindow& w, unsigned id) {
         // The port number comes from the id's distance to the first item: ID_COMMPORT_COMM1 gives
         // 0 + 1 = 1, and an id two higher gives port 3.
         w.session().OpenPort(static_cast<int>(id - ID_COMMPORT_COMM1) + 1,
                              LinkSession::Failures::kReport);
     }},
    {ID_HELP_ABOUT, ID_HELP_ABOUT, [](DashboardWindow& w, unsigned) { w.OnAbout(); }},
    {ID_FILE_SAVESETTINGS, ID_FILE_SAVESETTINGS,
     [](DashboardWindow& w, unsigned) { OnSaveSettings(w.session(), w.fileDialogs()); }},
    {ID_DISPLAY_UPDATE5, ID_DISPLAY_UPDATE40,
     [](DashboardWindow& w, unsigned id) { w.OnDisplayRate(id); }},
    {ID_FILE_LOADSETTINGS, ID_FILE_LOADSETTINGS,
     [](DashboardWindow& w, unsigned) { OnLoadSettings(w.session(), w.fileDialogs()); }},
    {ID_FILE_RESTOREDEFAULTS, ID_FILE_RESTOREDEFAULTS,
     [](DashboardWindow& w, unsigned) { OnRestoreDefaults(w.session()); }},
    {ID_HELP_PRODUCTINFO, ID_HELP_PRODUCTINFO,
     [](DashboardWindow& w, unsigned) { w.OnProductInfo(); }},
    {ID_FILE_KEEPSESSIONS, ID_FILE_KEEPSESSIONS,
     [](DashboardWindow& w, unsigned) { w.OnKeepEverySession(); }},
    {ID_FILE_RECORDSTREAM, ID_FILE_RECORDSTREAM,
     [](DashboardWindow& w, unsigned) { w.OnRecordStream(); }},
    {ID_COMMPORT_CHOOSEDEVICE, ID_COMMPORT_CHOOSEDEVICE,
     [](DashboardWindow& w, unsigned) { w.OnChooseDevice(); }},
    {ID_DISPLAY_LINKHEALTH, ID_DISPLAY_LINKHEALTH,
     [](DashboardWindow& w, unsigned) { w.OnLinkHealth(); }},
    {ID_DISPLAY_PLOT, ID_DISPLAY_PLOT, [](DashboardWindow& w, unsigned) { w.OnDisplayPlot(); }},
    {ID_FILE_OPENRECORDING, ID_FILE_OPENRECORDING,
     [](DashboardWindow& w, unsigned) { w.OnOpenRecording(); }},
    {ID_FILE_EXPORTRANGE, ID_FILE_EXPORTRANGE,
     [](DashboardWindow& w, unsigned) { w.OnExportRange(); }},
    {ID_FILE_BACKTOLIVE, ID_FILE_BACKTOLIVE,
     [](DashboardWindow& w, unsigned) { w.OnBackToLive(); }},
    {ID_FILE_SHARESTREAM, ID_FILE_SHARESTREAM,
     [](DashboardWindow& w, unsigned) { w.OnShareStream(); }},
    {ID_COMMPORT_REMOTESTREAM, ID_COMMPORT_REMOTESTREAM,
     [](DashboardWindow& w, unsigned) { w.OnRemoteStream(); }},
    {ID_DISPLAY_ALARMS, ID_DISPLAY_ALARMS,
     [](DashboardWindow& w, unsigned) { w.OnDisplayAlarms(); }},
};

constexpr const char* kRecordText = "&Record Stream...";
constexpr const char* kStopText = "Sto&p Recording";
// Pairs of a shown name and a pattern, separated by bars and closed by a double bar.
constexpr const char* kCaptureFilter = "Packet Captures (*.pcap)|*.pcap|All Files (*.*)|*.*||";

// The name the record dialog offers: orvane-2026-12-24-131500.pcap in the recordings folder
// (made if need be), or in the current folder when there is none.
std::string RecordingFileName() {
    const std::string folder = RecordingsFolder();
    // The empty check comes first, so MakeFolders is not asked to make a nameless folder. Mode
    // 0700 leaves the folder to its owner alone.
    const bool inFolder = !folder.empty() && MakeFolders(folder, 0700);
    // Seconds become nanoseconds; widening to 64 bits before multiplying keeps the product from
    // overflowing where time_t is narrower.
    const int64_t now = int64_t{std::time(nullptr)} * 1'000'000'000;
    const std::string path = FreeRecordingPath(inFolder ? folder : ".", "orvane", now);
    // With "." as the folder, the first two characters are the "./" prefix; dropping them offers a
    // bare file name.
    return inFolder ? path : path.substr(2);
}

}  // namespace

// An id that no route covers falls through the loop and is ignored.
void DashboardWindow::OnCommand(unsigned id) {
    for (const CommandRoute& route : kCommandRoutes) {
        if (id >= route.first && id <= route.last) {
            route.handler(*this, id);
            return;
        }
    }
}

void DashboardWindow::OnListDoubleClick(int id) {
    if (id == IDC_LOG && m_logList != nullptr) m_logList->clear();
}

void DashboardWindow::OnDisplayRate(unsigned command) { m_session.SetSkipFrames(command); }

void DashboardWindow::OnChooseDevice() {
    const std::unique_ptr<SerialDeviceSource> devices = m_session.NewDeviceSource();
    const std::string current = m_session.openPort() != 0 ? m_session.devicePath() : "";
    ChooseDeviceWindow choose(*devices, m_session.markedPort(), current, this);
    if (choose.exec() != QDialog::Accepted || !choose.changed()) return;
    // The chosen device is tried first; only once it opens does COMn's link point at it, so
    // a device that cannot be opened never replaces a link that worked.
    int linkError = 0;
    if (m_session.OpenPortAt(choose.port(), choose.target(), linkError) && linkError != 0) {
        ErrorBox(linkError, nullptr, MB_OK, g_appName, "Failed to point COM%d at %s", choose.port(),
                 choose.target().c_str());
    }
}

void DashboardWindow::OnLinkHealth() {
    // Made on first use and then kept, so choosing the command again reopens the same window.
    if (m_linkHealth == nullptr) m_linkHealth = std::make_unique<LinkHealthWindow>(m_session, this);
    m_linkHealth->Open();
}

// Help > Product/Upgrade Info...; the result is of no interest.
void DashboardWindow::OnProductInfo() {
    WelcomeWindow welcome(this);
    welcome.DoModal();
}

void DashboardWindow::OnAbout() {
    AboutWindow about;
    about.DoModal();
}

void DashboardWindow::OnDisplayPlot() { m_plots.Open(); }

// File > Record Stream... and Stop Recording.
void DashboardWindow::OnRecordStream() {
    // The same command starts and stops: while a recording runs it stops it and returns before any
    // file dialog.
    if (m_session.recording()) {
        if (const int error = m_session.StopRecording(); error != 0) {
            ErrorBox(error, nullptr, MB_OK, g_appName, "Recording stopped: could not write %s",
                     m_session.recordingPath().c_str());
        }
        return;
    }
    std::string path = RecordingFileName();
    const FileDialogOptions options{true, false, kCaptureFilter, "pcap"};
    // path goes in as the offered name and comes back as the user's choice; cancelling leaves
    // before the session is touched.
    if (m_fileDialog->Run(options, path) != IDOK) return;
    int error = 0;
    if (!m_session.StartRecording(path, error)) {
        ErrorBox(error, nullptr, MB_OK, g_appName, "Cannot record to %s", path.c_str());
    }
}

void DashboardWindow::AddRecordingItems() {
    // Before the first port opens, so its session is kept when the user asked for that.
    const RecordingPreferences preferences = LoadRecordingPreferences();
    SessionArchive& archive = m_session.archive();
    // The limit is set before the archive can be enabled, so keeping never starts without it. Both
    // happen ahead of the menu check, so the preferences apply even without a menu bar.
    archive.SetLimitBytes(preferences.keepLimitBytes);
    if (preferences.keepEverySession) archive.SetEnabled(true);
    TemplateMenuBar* menu = menuBar();
    if (menu == nullptr) return;
    // One item starts and stops a recording, so one key does both.
    if (QAction* item = menu->Action(ID_FILE_RECORDSTREAM))
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    ShowRecordingState();
}

// File > Keep Every Session: on or off from now on, and for the next runs.
void DashboardWindow::OnKeepEverySession() {
    SessionArchive& archive = m_session.archive();
    archive.SetEnabled(!archive.enabled());
    // The archive has already switched by now, so a failed save loses the choice for later runs
    // but leaves it in force for this one.
    if (!SaveKeepEverySession(archive.enabled())) {
        ErrorBox(errno, nullptr, MB_OK, g_appName, "Could not keep the choice in %s",
                 PrefsFilePath().c_str());
    }
    ShowRecordingState();
}

// Also runs on the session's recordingChanged signal, so the item's text and mark follow a
// recording that starts or stops without the menu.
void DashboardWindow::ShowRecordingState() {
    TemplateMenuBar* menu = menuBar();
    if (menu == nullptr) return;
    const bool recording = m_session.recording();
    if (QAction* item = menu->Action(ID_FILE_RECORDSTREAM)) {
        item->setText(QString::fromUtf8(recording ? kStopText : kRecordText));
    }
    menu->SetChecked(ID_FILE_RECORDSTREAM, recording);
    menu->SetChecked(ID_FILE_KEEPSESSIONS, m_session.archive().enabled());
}

void DashboardWindow::OnFileExit() {
    Trace("OnFileExit called\n");
    DoExit();
}

void DashboardWindow::OnCancel() { DoExit(); }

void DashboardWindow::OnOK() {}

void DashboardWindow::DoExit() {
    // The prompt below can run dialogs, during which another close request may arrive; the flag
    // makes that second call return at once instead of prompting and shutting down again.
    if (m_exiting) return;
    m_exiting = true;
    // Asked while the session is still up, since Shutdown follows. No result is looked at, so the
    // exit goes on whatever the user answers.
    RunExitPrompt(m_session, *m_fileDialog);
    if (m_linkHealth != nullptr) m_linkHealth->close();
    if (m_alarmsWindow != nullptr) m_alarmsWindow->close();
    // The reader stops and the port closes before the window ends; nothing more is shown.
    m_session.Shutdown();
    ShowPortMarks();
    EndDialog(IDOK);
}

void DashboardWindow::OnLButtonDblClk(unsigned flags, QPoint point) {
    Trace("DashboardWindow: double-click @ (%d,%d) flags=%08lx\n", point.x(), point.y(),
          static_cast<unsigned long>(flags));
    const QWidget* found = ChildWindowFromPointEx(point, CWP_SKIPDISABLED);
    int label = -1;
    for (int k = 0; k < kLabelCount; ++k) {
        // A label missing from the template is a null pointer, so without the null check a
        // double-click that hits no child would match it and open the editor.
        if (found != nullptr && found == static_cast<const QWidget*>(m_labels[k])) label = k;
    }
    if (label < 0) return;

    LabelEditor editor(nullptr);
    editor.m_label = m_session.labels().text(label);
    if (editor.DoModal() == IDOK) {
        // Every OK counts as an edit, also when the text is unchanged.
        m_session.labels().SetModified(true);
        // SetText follows SetModified; the model's changed signal then brings the new text to the
        // control through ShowLabel, so the control is not set here.
        m_session.labels().SetText(label, editor.m_label);
    }
}
