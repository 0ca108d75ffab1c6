// DashboardWindow, the main window: the dashboard picture (ui/dashboard_picture.h) with the
// alarm strip and, while a recording plays, the transport bar under it; the menus; the status
// bar with the session's status line. It is a view of the LinkSession, which app/ makes before
// it and ends after it: it names the source in its title, marks the CommPort and Display
// menus after the session, turns the session's failures into boxes, runs the menu commands,
// the label editor and the secondary windows (Link Health, Choose Device, the plots, Alarms,
// Help), and ends the program on File > Exit, Ctrl+Q, Escape or the close box, asking first
// when a recording, a kept session, sharing or a playback would stop with it.
//
// Threads: the window's thread only. Nothing of the stream's threads reaches the window: the
// session's signals arrive on the window's thread, and the window pulls what changed.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/file_dialog.h"
#include "session/link_session.h"
#include "session/robots_model.h"
#include "session/user_settings.h"
#include "ui/plot_windows.h"

class AlarmNotices;
class Notifier;
class AlarmStrip;
class AlarmsWindow;
class EventsWindow;
class DashboardPicture;
class HelpWindow;
class LinkHealthWindow;
class ProfilesDialog;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class RobotDashboards;
class RobotsWindow;
class StatusLineView;
class TransportBar;

class DashboardWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit DashboardWindow(LinkSession& session, QWidget* parent = nullptr);
    ~DashboardWindow() override;

    // What the command line changes at start-up; before Start.
    void SetStartupOverrides(const StartupOverrides& overrides) { m_startup = overrides; }
    // What the command line gave for brokers (CA file, client certificate, password), under
    // what the Remote Stream and Share Stream dialogs take; and a remote stream to watch from
    // the start in place of a port (--remote URL). Before Start.
    void SetBrokerDefaults(const MqttClientOptions& defaults) { m_brokerDefaults = defaults; }
    void SetStartupRemote(RemoteSourceOptions options, const std::string& url);
    // A recording to open once the window is up (orvane FILE.pcap).
    void SetStartupRecording(const std::string& path) { m_startupRecording = path; }
    // Show the window on the whole screen from the start (--full-screen).
    void SetFullScreenAtStart(bool fullScreen) { m_fullScreenAtStart = fullScreen; }
    // The manual Help > Orvane Help shows, as HTML.
    void SetManual(const QString& html) { m_manual = html; }
    // Where critical alarms (and the Robots window's) are told on the desktop (app/ gives the
    // desktop's; none: nowhere); it must outlive the window.
    void SetNotifier(Notifier* notifier);
    // Where the file dialogs of the commands get their answer; null restores the desktop's.
    void SetFileDialogRunner(FileDialogRunner* runner);
    FileDialogRunner& fileDialogs() { return *m_fileDialog; }

    // The window's start: the link's start values, the product-information window unless the
    // preference says not to, the start-up settings and port (or remote stream, or recording),
    // then the window shown at its remembered size. Once.
    void Start();

    LinkSession& session() { return m_session; }
    PlotWindows& plots() { return m_plots; }
    DashboardPicture* picture() const { return m_picture; }
    StatusLineView* statusLine() const { return m_statusLine; }
    // Under the picture while a recording plays; hidden otherwise.
    TransportBar* transportBar() const { return m_transport; }
    LinkHealthWindow* linkHealth() const { return m_linkHealth.get(); }
    // The alarms' views: the strip under the picture, the Alarms window (null until opened)
    // and the notifications.
    AlarmStrip* alarmStrip() const { return m_alarmStrip; }
    AlarmsWindow* alarmsWindow() const { return m_alarmsWindow.get(); }
    EventsWindow* eventsWindow() const { return m_events.get(); }
    AlarmNotices* alarmNotices() const { return m_alarmNotices.get(); }
    HelpWindow* helpWindow() const { return m_help; }
    // Display > Robots... and the robots' dashboards it opens; File > Profiles... (null until
    // opened).
    RobotsWindow* robotsWindow() const { return m_robots.get(); }
    RobotDashboards& robotDashboards() { return *m_robotDashboards; }
    ProfilesDialog* profilesDialog() const { return m_profiles.get(); }
    // The robot's profile in force ("" for none), and the question that offers another robot's
    // while it waits for an answer (null otherwise).
    const std::string& profileInUse() const { return m_profileFollow.inUse(); }
    QMessageBox* profileOffer() const { return m_profileOffer; }
    // A menu item by its object name ("saveSettings", "recordStream", ...; see the menus).
    QAction* action(const char* name) const;
    // File > Recent Recordings: its submenu, and the list.
    QMenu* recentMenu() const { return m_recentMenu; }
    const RecentRecordings& recentRecordings() const { return m_recent; }

    // Commands. Exit asks first while something runs that would stop (AskToQuit), then ends
    // through DoExit, which offers to save edited labels, stops the source and closes.
    void OnFileExit();
    bool AskToQuit();
    void DoExit();
    void OnRestoreDefaults();
    void OnProductInfo();
    void OnAbout();
    void OnHelp();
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
    void OnRobots();
    void OnProfiles();
    void OnFullScreen(bool fullScreen);
    void OnEvents();
    // The label editor for label `label`; OK renames it and counts as an edit.
    void EditLabel(int label);
    // File > Open Recording..., Export Range..., Back to Live.
    void OnOpenRecording();
    // Plays `path` in place of the port; a file that cannot be played is said so in a box
    // and the port stays as it was. False then.
    bool OpenRecordingFile(const std::string& path);
    void OnExportRange();
    void OnBackToLive();
    // File > Match Report...: the report of the recording playing, else of the one this window
    // made last.
    void OnMatchReport();

  signals:
    // The window has ended (DoExit ran): the program ends with it.
    void exited();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // A capture dropped on the window plays.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void ConnectSession();
    void AddMenus();
    void AddFileMenu();
    QAction* AddAction(QMenu* menu, const char* name, const QString& text,
                       const std::function<void()>& command);
    void ShowTitle();
    void ShowPortMarks();
    void ShowDisplayRate();
    void ShowRecordingState();
    // The recording File > Match Report... reports on; "" for none.
    std::string ReportedRecording() const;
    void ShowSharingState();
    void ShowPlaybackState();
    // Says what was written, in the status bar for a few seconds.
    void ShowWritten(const QString& text);
    // The alarms (dashboard_window_alarms.cpp).
    void ConnectAlarms();
    void ShowAlarms();
    // The recordings (dashboard_window_recordings.cpp).
    void AddRecordingItems();
    void AddRecentRecordings();
    void ShowRecentRecordings();
    void NoteRecentRecording(const std::string& path);
    // Takes `path` off the list, as it was given or made absolute; false when not listed.
    bool ForgetRecentRecording(const std::string& path);
    void EditRecentRecordings(const std::function<void(RecentRecordings&)>& edit);
    // Remote streams (dashboard_window_remote.cpp).
    void OpenStartupRemote();
    bool OpenRemote(RemoteSourceOptions options, const std::string& url);
    void ShowPortFailure(const PortFailure& failure);
    // The robot's profile (dashboard_window_profiles.cpp).
    void ConnectProfiles();
    void RemoteProfile(const std::string& remoteName);
    void FollowProfile(const ProfileFollow::Step& step, const std::string& remote);
    void OfferProfile(const ProfileFollow::Step& step, const std::string& remote);
    // Puts the profile `name` in force; "" goes back to the start-up settings.
    void UseProfile(const std::string& name);
    // Settings loaded by hand (Load Settings, Restore Defaults) took the place of the profile's:
    // none is in force any more, and the rules file's alarm rules are back.
    void DropProfile();
    void ShowProfilePlots();
    // The command line's broker options under those of the profile in force.
    MqttClientOptions BrokerDefaults() const;
    // The team number of the newest packet; -1 before the first.
    int NewestTeam() const;
    // Where start-up looks for the settings file, made absolute when the window started.
    std::string StartupSettingsPath() const;

    LinkSession& m_session;
    DashboardPicture* m_picture = nullptr;
    StatusLineView* m_statusLine = nullptr;
    TransportBar* m_transport = nullptr;
    AlarmStrip* m_alarmStrip = nullptr;
    bool m_started = false;
    bool m_exiting = false;

    QtFileDialogRunner m_qtFileDialog;
    FileDialogRunner* m_fileDialog = &m_qtFileDialog;
    StartupOverrides m_startup;
    std::string m_startupFolder;  // the current folder when the window started
    std::string m_startupRecording;
    bool m_fullScreenAtStart = false;
    QRect m_normalGeometry;  // before View > Full Screen
    QString m_manual;
    std::unique_ptr<LinkHealthWindow> m_linkHealth;
    PlotWindows m_plots;
    HelpWindow* m_help = nullptr;

    MqttClientOptions m_brokerDefaults;
    std::optional<RemoteSourceOptions> m_startupRemote;
    std::string m_startupRemoteUrl;
    std::string m_remoteUrl;         // the broker of the remote stream watched, as the user gave it
    Notifier* m_notifier = nullptr;  // given to the notices and the Robots window
    std::unique_ptr<AlarmNotices> m_alarmNotices;
    std::unique_ptr<AlarmsWindow> m_alarmsWindow;
    std::unique_ptr<EventsWindow> m_events;
    QMenu* m_recentMenu = nullptr;
    RecentRecordings m_recent;
    std::string m_madeRecording;  // the newest recording this window began
    std::unique_ptr<RobotDashboards> m_robotDashboards;
    std::unique_ptr<RobotsWindow> m_robots;  // after the dashboards: it opens them
    std::unique_ptr<ProfilesDialog> m_profiles;
    ProfileFollow m_profileFollow;
    std::optional<RobotProfile> m_profile;  // the one in force
    QPointer<QMessageBox> m_profileOffer;
};
