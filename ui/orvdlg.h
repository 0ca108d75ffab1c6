// OrvDlg, the dashboard's main window: the picture with its 32 LEDs, 45 labels and 16
// read-outs, the menu, the hidden statistics box and log list. It owns the dashboard link, the
// serial connection and the hand-off queue its reader uses, and is the link's DashSink, the
// connection's CommHost and the settings commands' CfgHost.
//
// Threads: everything runs on the window's thread except the DashSink calls, which a reader
// thread makes. SetLed only marks the LED dirty (the link has already recorded its state); the
// window's thread repaints dirty lamps from their recorded states. Field, text and log changes
// made on a reader are carried out on the window's thread through the UiCallQueue while the
// reader waits.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/comm_port.h"
#include "link/dash_link.h"
#include "settings/cfg_host.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/ui_call.h"
#include "ui/repaint_pacer.h"

class QListWidget;
class QPlainTextEdit;

class OrvDlg : public Dialog, public DashSink, public CommHost, public CfgHost {
  public:
    explicit OrvDlg(QWidget* parent = nullptr);
    ~OrvDlg() override;

    // DashSink: any thread.
    void SetLed(int id, int nColor) override;
    void SetDlgItemInt(int id, unsigned value, bool isSigned) override;
    void SetDlgItemText(int id, const char* text) override;
    void Log(const char* line) override;  // also CommHost's
    void SetStatsText(const char* text) override;
    void BeginFieldUpdate() override;
    void EndFieldUpdate() override;

    // CommHost.
    Menu* GetMenu() override;

    // CfgHost: window's thread.
    std::string GetDlgItemText(int id) override;
    void SetSkipFrames(unsigned value) override;
    int CommInit(int n) override;
    int CommPortNumber() override;
    int LabelsModified() override { return m_labelsModified; }
    void SetLabelsModified(int value) override { m_labelsModified = value; }
    int RunFileDialog(const FileDialogRequest& request, std::string& path) override;
    void ShowProductInfo() override;

    // Commands and messages (the message map routes them; see OnCommand).
    void OnFileExit();
    void OnCancel() override;
    // The default-button command (Enter): deliberately nothing, so the window can only end
    // through DoExit, which stops the reader and offers to save edited labels.
    void OnOK() override;
    void DoExit();
    void OnDblClkLog();
    void OnProductInfo();
    void OnAbout();
    QIcon OnQueryDragIcon() const { return m_hIcon; }

    DashLink& link() { return m_link; }
    CommPort& comm() { return m_comm; }
    UiCallQueue& uiCalls() { return m_uiCalls; }
    // Where the settings commands get their file dialog; null restores the Qt one.
    void SetFileDialogRunner(FileDialogRunner* runner);

  protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange& exchange) override;
    void OnPaint(QPainter& painter, const QRect& dirty) override;
    void OnCommand(unsigned id) override;
    void OnListDoubleClick(int id) override;
    void OnLButtonDblClk(unsigned flags, QPoint point) override;

  private:
    friend struct OrvDlgCalls;

    void LoadBitmaps();
    void RecordLedPlaces();
    void RepaintChanges();
    void DrawLed(QPainter& painter, int n, int nColor);
    void PaintMinimised(QPainter& painter);
    void AppendLogLine(const char* line);
    void SetControlText(int id, const char* text);
    void ApplyFieldBatch();

    // Controls bound by DoDataExchange.
    QPlainTextEdit* m_statsBox = nullptr;
    QListWidget* m_logList = nullptr;
    QIcon m_hIcon;
    QPixmap m_ledBitmap[NLEDSTATES];
    QPixmap m_bgBitmap;
    int m_labelsModified = 0;

    UiCallQueue m_uiCalls;  // before the link and the port, which use it
    DashLink m_link;

    // LED places in client pixels; written by OnInitDialog before any reader starts and only
    // read afterwards, so readers may read them without a lock.
    QRect m_ledRect[NLEDS];
    bool m_ledExists[NLEDS] = {};
    // Bit n: LED n changed since the window's thread last took the mask. Readers set bits;
    // the window's thread takes the whole mask.
    std::atomic<uint32_t> m_dirtyLeds{0};
    // Set by DoExit once the reader is stopped: later SetLed calls post nothing.
    std::atomic<bool> m_closing{false};
    bool m_exiting = false;
    uint32_t m_paintedStates = 0;  // bit n: the state LED n was last painted with

    // The read-out writes of the packet a reader is decoding, handed to the window's thread
    // in one call at EndFieldUpdate. Only the reader running the receive path touches them
    // (the connection lets one reader at a time run it); the window's thread reads them while
    // that reader waits in the call.
    struct FieldWrite {
        int id;
        char text[12];  // an unsigned decimal or a voltage text
    };
    static constexpr int kMaxFieldWrites = 16;
    FieldWrite m_fieldBatch[kMaxFieldWrites];
    int m_fieldBatchCount = 0;
    bool m_batchingFields = false;

    // Read-outs whose repaint waits for the next paced repaint (window's thread only).
    std::vector<QWidget*> m_heldFields;
    RepaintPacer m_repaints;

    QtFileDialogRunner m_qtFileDialog;
    FileDialogRunner* m_fileDialog = &m_qtFileDialog;

    // Last, so it goes first: a port still open at destruction is shut down while everything
    // its reader may reach through the window still exists.
    CommPort m_comm;
};
