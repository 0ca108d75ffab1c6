// DashboardWindow, the main window: the dashboard picture with its 32 lamps, 45 labels and
// 16 read-outs, the menu, and the status line under the picture. It is a view of the
// LinkSession, which app/ makes before it and ends after it: it paints what the session's
// display state says, shows the session's labels, marks the CommPort and Display menus after
// the session, turns the session's failures into boxes, and runs the menu commands, the
// label editor and the secondary windows (Link Health, Choose Device, the plots, Alarms);
// the status line and the strip under the picture show the active alarms.
//
// Threads: the window's thread only. Nothing of the stream's threads reaches the window: the
// session's signals arrive on the window's thread, and the window pulls what changed.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/dialog.h"
#include "platform/qt/field_text.h"
#include "platform/qt/file_dialog.h"
#include "res/resource_ids.h"
#include "session/link_session.h"
#include "settings/recent_recordings.h"
#include "settings/startup_choices.h"
#include "ui/dashboard_art.h"
#include "ui/plot_windows.h"
#include "ui/repaint_pacer.h"

class AlarmNotices;
class Notifier;
class AlarmStrip;
class AlarmsWindow;
class LinkHealthWindow;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class ReadOnlyField;
class TransportBar;

class DashboardWindow : public Dialog {
  public:
    explicit DashboardWindow(LinkSession& session, QWidget* parent = nullptr);
    ~DashboardWindow() override;

    LinkSession& session() { return m_session; }
    PlotWindows& plots() { return m_plots; }
    QLabel* statusLine() const { return m_statusLine; }
    // Under the status line while a recording plays; hidden otherwise.
    TransportBar* transportBar() const { return m_transport; }
    LinkHealthWindow* linkHealth() const { return m_linkHealth.get(); }
    // The alarms' views: the strip under the picture, the Alarms window (null until opened)
    // and the notifications.
    AlarmStrip* alarmStrip() const { return m_alarmStrip; }
    AlarmsWindow* alarmsWindow() const { return m_alarmsWindow.get(); }
    AlarmNotices* alarmNotices() const { return m_alarmNotices.get(); }
    // The label control of signal `label`, and read-out `readout`'s field (null when the
    // template lacks it).
    QLabel* labelControl(int label) const;
    ReadOnlyField* readoutField(int readout) const;

    // What the command line changes at start-up; before Create or DoModal.
    void SetStartupOverrides(const StartupOverrides& overrides) { m_startup = overrides; }
    // What the command line gave for brokers (CA file, client certificate, password), under
    // what the Remote Stream and Share Stream dialogs take; and a remote stream to watch from
    // the start in place of a port (--remote URL). Before Create or DoModal.
    void SetBrokerDefaults(const MqttClientOptions& defaults) { m_brokerDefaults = defaults; }
    void SetStartupRemote(RemoteSourceOptions options, const std::string& url);
    // A recording to open once the window is up (orvane FILE.pcap).
    void SetStartupRecording(const std::string& path) { m_startupRecording = path; }
    // Where critical alarms are told on the desktop (app/ gives the desktop's; none: nowhere);
    // it must outlive the window.
    void SetNotifier(Notifier* notifier);
    // Where the file dialogs of the commands get their answer; null restores the Qt one.
    void SetFileDialogRunner(FileDialogRunner* runner);
    FileDialogRunner& fileDialogs() { return *m_fileDialog; }

    // Commands (the menu routes them; see OnCommand).
    void OnFileExit();
    void OnCancel() override;
    // The default-button command (Enter): deliberately nothing, so the window can only end
    // through DoExit, which stops the reader and offers to save edited labels.
    void OnOK() override;
    void DoExit();
    void OnProductInfo();
    void OnAbout();
    void OnRecordStream();
    void OnKeepEverySession();
    void OnShareStream();
    void OnRemoteStream();
    void OnChooseDevice();
    void OnLinkHealth();
    void OnDisplayPlot();
    void OnDisplayAlarms();
    // The Alarms window, on the active alarm of rule `ruleIndex` (a click on the strip).
    void ShowAlarmInWindow(int ruleIndex);
    void OnDisplayRate(unsigned command);
    // File > Open Recording..., Export Range..., Back to Live (dashboard_window_playback.cpp).
    void OnOpenRecording();
    // Plays `path` in place of the port; a file that cannot be played is said so in a box
    // and the port stays as it was. False then.
    bool OpenRecordingFile(const std::string& path);
    void OnExportRange();
    void OnBackToLive();
    // File > Recent Recordings (dashboard_window_recent.cpp): its submenu, and the list.
    QMenu* recentMenu() const { return m_recentMenu; }
    const RecentRecordings& recentRecordings() const { return m_recent; }
    QIcon OnQueryDragIcon() const { return m_icon; }

  protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange& exchange) override;
    void OnPaint(QPainter& painter, const QRegion& dirty) override;
    void OnFieldTextChanged(int id, const ReadOnlyField& field) override;
    void OnCommand(unsigned id) override;
    void OnListDoubleClick(int id) override;
    void OnLButtonDblClk(unsigned flags, QPoint point) override;
    // A capture dropped on the window plays.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Changes are painted in paced paints, at most one a display frame: 40 a second, as at
    // the fastest display rate. The first change after a quiet spell is painted at once.
    static constexpr int kDisplayFrameMs = 25;

    void ConnectSession();
    void LoadBitmaps();
    void RecordPlaces();
    void AddStatusLine();
    void AddTransportBar();
    void ShowPlaybackState();
    // The alarms (dashboard_window_alarms.cpp).
    void ConnectAlarms();
    void AddAlarmStrip();
    void ShowAlarms();
    void ShowStatusLine();
    void ShowLabel(int label);
    void ShowPortMarks();
    void ShowDisplayRate(int skipFrames);
    void ShowRecordingState();
    // The recording items' shortcut and File > Keep Every Session.
    void AddRecordingItems();
    void ShowSharingState();
    void AddRecentRecordings();
    void ShowRecentRecordings();
    void NoteRecentRecording(const std::string& path);
    // Takes `path` off the list; false when it was not listed.
    bool ForgetRecentRecording(const std::string& path);
    void EditRecentRecordings(const std::function<void(RecentRecordings&)>& edit);
    void OpenStartupRemote();
    bool OpenRemote(RemoteSourceOptions options, const std::string& url);
    void ShowPortFailure(const PortFailure& failure);
    void RepaintChanges();
    void RepaintLiveLook();
    void PaintArea(QPainter& painter, const QRect& area, bool stale);
    void DrawLed(QPainter& painter, int n, int color, bool dimmed);
    void DrawReadout(QPainter& painter, int k, bool stale);
    void PaintMinimised(QPainter& painter);

    LinkSession& m_session;

    // Controls, bound by DoDataExchange: the hidden statistics box and log list, the labels
    // and the read-outs.
    QPlainTextEdit* m_statsBox = nullptr;
    QListWidget* m_logList = nullptr;
    QLabel* m_labels[kLabelCount] = {};
    ReadOnlyField* m_readouts[kReadoutCount] = {};
    QRect m_ledRect[kLedCount];  // lamp places in client pixels
    bool m_ledExists[kLedCount] = {};

    QIcon m_icon;
    QPixmap m_ledBitmap[kLedColorCount];
    QPixmap m_bgBitmap;
    DashboardArt m_art;
    FieldTextPainter m_panelInk;   // read-outs on the panels' black
    FieldTextPainter m_boxInk;     // read-outs on the picture's white boxes
    FieldTextPainter m_staleInk;   // read-outs whose values are not live
    uint32_t m_dirtyReadouts = 0;  // bit k: read-out k's field changed on the window's thread
    uint32_t m_paintedStates = 0;  // bit n: the state LED n was last painted with
    bool m_paintedLive = false;    // the look the lamps were last painted in: live, or dimmed
    RepaintPacer m_repaints;
    bool m_exiting = false;

    QtFileDialogRunner m_qtFileDialog;
    FileDialogRunner* m_fileDialog = &m_qtFileDialog;
    StartupOverrides m_startup;
    QLabel* m_statusLine = nullptr;
    int m_statusLook = -2;  // the colours it was given: a severity, -1 the window's, -2 none yet
    TransportBar* m_transport = nullptr;
    std::string m_startupRecording;
    std::unique_ptr<LinkHealthWindow> m_linkHealth;
    PlotWindows m_plots;

    MqttClientOptions m_brokerDefaults;
    std::optional<RemoteSourceOptions> m_startupRemote;
    std::string m_startupRemoteUrl;
    std::string m_remoteUrl;  // the broker of the remote stream watched, as the user gave it
    AlarmStrip* m_alarmStrip = nullptr;
    std::unique_ptr<AlarmNotices> m_alarmNotices;
    std::unique_ptr<AlarmsWindow> m_alarmsWindow;
    QMenu* m_recentMenu = nullptr;
    RecentRecordings m_recent;
};
