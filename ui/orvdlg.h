// OrvDlg, the dashboard's main window: the picture with its 32 LEDs, 45 labels and 16
// read-outs, the menu, the hidden statistics box and log list, and the status line under the
// picture. It owns the dashboard link, the link's sink (m_sink), the serial connection, the
// hand-off queue its readers use, the packet history, the watch over the link (m_linkWatch:
// stale look, status line, reopening a lost device) and the plot windows that read the
// history (m_plots); it is the connection's CommHost and the settings commands'
// SettingsCommandHost.
//
// Threads: every member function runs on the window's thread. Readers reach the window only
// through m_sink (see dashboard_sink.h), which sets the read-out controls' texts and calls
// PostRepaint on the reader, and the other DashboardSink::Window operations on the window's
// thread, through the UiCallQueue.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/comm_port.h"
#include "link/dash_link.h"
#include "platform/qt/dialog.h"
#include "platform/qt/field_text.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/thread_wake.h"
#include "platform/ui_call.h"
#include "settings/settings_host.h"
#include "settings/startup_choices.h"
#include "ui/dashboard_art.h"
#include "ui/dashboard_sink.h"
#include "ui/link_watch.h"
#include "ui/plot_windows.h"
#include "ui/repaint_pacer.h"
#include "ui/stream_recording.h"

class LinkHealthDlg;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class ReadOnlyField;

class OrvDlg : public Dialog,
               public CommHost,
               public SettingsCommandHost,
               private DashboardSink::Window,
               private LinkWatch::Window {
  public:
    explicit OrvDlg(QWidget* parent = nullptr);
    ~OrvDlg() override;

    // CommHost.
    void Log(const char* line) override;
    Menu* GetMenu() override;

    // SettingsCommandHost. The labels are written straight into their controls.
    std::string GetDlgItemText(int id) override;
    void SetDlgItemText(int id, const char* text) override;
    void SetSkipFrames(unsigned value) override;
    int CommInit(int n) override;
    int CommPortNumber() override;
    int LabelsModified() override { return m_labelsModified; }
    void SetLabelsModified(int value) override { m_labelsModified = value; }
    int RunFileDialog(const FileDialogRequest& request, std::string& path) override;

    // Commands and messages (the message map routes them; see OnCommand).
    void OnFileExit();
    void OnCancel() override;
    // The default-button command (Enter): deliberately nothing, so the window can only end
    // through DoExit, which stops the reader and offers to save edited labels.
    void OnOK() override;
    void DoExit();
    void OnDblClkLog();
    void OnProductInfo();
    void OnDisplayPlot();
    void OnAbout();
    void OnRecordStream();
    void OnChooseDevice();
    void OnLinkHealth();
    QIcon OnQueryDragIcon() const { return m_hIcon; }

    DashLink& link() { return m_link; }
    // Every accepted packet with its time, for the windows that watch the stream.
    const PacketHistory& history() const { return m_history; }
    PlotWindows& plots() { return m_plots; }
    DashSink& sink() { return m_sink; }
    CommPort& comm() { return m_comm; }
    StreamRecording& recording() { return m_recording; }
    UiCallQueue& uiCalls() { return m_uiCalls; }
    LinkWatch& linkWatch() { return m_linkWatch; }
    QLabel* statusLine() const { return m_statusLine; }
    LinkHealthDlg* linkHealth() const { return m_linkHealth.get(); }
    // Where the settings commands get their file dialog; null restores the Qt one.
    void SetFileDialogRunner(FileDialogRunner* runner);
    // What the command line changes at start-up; before Create or DoModal.
    void SetStartupOverrides(const StartupOverrides& overrides) { m_startup = overrides; }
    // Where Choose Device and the watch get the serial devices present (default: libudev).
    void SetDeviceSourceFactory(LinkWatch::DeviceSourceFactory factory);

  protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange& exchange) override;
    void OnPaint(QPainter& painter, const QRegion& dirty) override;
    void OnFieldTextChanged(int id, const ReadOnlyField& field) override;
    void OnCommand(unsigned id) override;
    void OnListDoubleClick(int id) override;
    void OnLButtonDblClk(unsigned flags, QPoint point) override;

  private:
    friend struct OrvDlgCalls;

    // DashboardSink::Window.
    void ShowControlText(int id, const char* text) override;
    void AppendLogLine(const char* line) override;
    void PostRepaint() override;

    static constexpr int kReadouts = DashboardSink::kReadouts;
    // Changes are painted in paced paints, at most one a display frame: 40 a second, as at
    // the fastest display rate. The first change after a quiet spell is painted at once.
    static constexpr int kDisplayFrameMs = 25;

    // LinkWatch::Window.
    void ShowStale(bool stale) override;

    void LoadBitmaps();
    void RecordPlaces();
    void AddStatusLine();
    void RepaintChanges();
    void PaintArea(QPainter& painter, const QRect& area);
    void DrawLed(QPainter& painter, int n, int nColor, bool dimmed);
    void DrawReadout(QPainter& painter, int k);
    void PaintMinimised(QPainter& painter);

    // Controls bound by DoDataExchange.
    QPlainTextEdit* m_statsBox = nullptr;
    QListWidget* m_logList = nullptr;
    QIcon m_hIcon;
    QPixmap m_ledBitmap[NLEDSTATES];
    QPixmap m_bgBitmap;
    int m_labelsModified = 0;

    UiCallQueue m_uiCalls;  // before the sink, the link and the port, which use it
    DashboardSink m_sink;
    PacketHistory m_history;
    DashLink m_link;
    PlotWindows m_plots;  // declared after the history it reads, so it goes first

    // LED places in client pixels and which LED controls exist, and the read-out controls
    // (1133 + k); set by OnInitDialog.
    QRect m_ledRect[NLEDS];
    bool m_ledExists[NLEDS] = {};
    ReadOnlyField* m_readout[kReadouts] = {};
    bool m_exiting = false;
    uint32_t m_paintedStates = 0;  // bit n: the state LED n was last painted with

    // The moving parts are drawn by the window itself, in paced paints (window's thread).
    DashboardArt m_art;
    FieldTextPainter m_panelInk;   // read-outs on the panels' black
    FieldTextPainter m_boxInk;     // read-outs on the picture's white boxes
    FieldTextPainter m_staleInk;   // read-outs whose values are not live
    uint32_t m_dirtyReadouts = 0;  // bit k: read-out k changed since the last paced repaint
    RepaintPacer m_repaints;
    // Posted by readers when a lamp or read-out changed; asks m_repaints for a run on the
    // window's thread.
    ThreadWake* m_repaintWake;

    QtFileDialogRunner m_qtFileDialog;
    FileDialogRunner* m_fileDialog = &m_qtFileDialog;

    StartupOverrides m_startup;
    QLabel* m_statusLine = nullptr;
    bool m_stale = false;  // the values are drawn as stale
    LinkWatch::DeviceSourceFactory m_deviceSources = &MakeUdevSerialDevices;
    std::unique_ptr<LinkHealthDlg> m_linkHealth;
    // Before the port, which it watches: it goes after it and touches it no more by then.
    LinkWatch m_linkWatch;

    // Near the end, so it goes early: a port still open at destruction is shut down while
    // everything its reader may reach through the window still exists.
    CommPort m_comm;
    // After the port, so a recording ends (its tap removed) while the port is still there.
    StreamRecording m_recording;
};
