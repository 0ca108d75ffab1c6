// File > Record Stream... and Stop Recording: the dashboard's recorder. It owns a
// CaptureRecorder set as the connection's read tap while a recording runs, so every read of
// every port opened meanwhile is recorded (a port switch or a reconnect does not end it), and
// it keeps the menu item's text and mark in step. A failed write ends the recording with a
// box; the dashboard goes on. Its own timer watches for that, so nothing per read reaches the
// window.
//
// Threads: window's thread only; the recorder's reader side runs on the readers.
#pragma once

#include <QObject>
#include <QTimer>
#include <string>

#include "comm/capture_recorder.h"
#include "comm/comm_port.h"
#include "platform/qt/file_dialog.h"

class Dialog;

class StreamRecording : public QObject {
  public:
    // `comm` and `window`, whose menu bar holds the item, must outlive this object.
    StreamRecording(CommPort& comm, const Dialog& window);
    ~StreamRecording() override;  // ends a recording still running
    StreamRecording(const StreamRecording&) = delete;
    StreamRecording& operator=(const StreamRecording&) = delete;

    // The menu command: asks for a file and starts recording into it, or stops the recording
    // that runs.
    void OnRecordStream(FileDialogRunner& files);

    bool recording() const { return m_recorder.running(); }
    const std::string& path() const { return m_path; }

    // The name the save dialog offers: orvane-YYYYMMDD-HHMMSS.pcap, local time.
    static std::string DefaultFileName();

  private:
    void Start(const std::string& path);
    // Removes the tap and closes the file; returns 0 or the error that stopped writing.
    int Stop();
    void ShowState();
    void CheckFailure();

    CommPort& m_comm;
    const Dialog& m_window;
    CaptureRecorder m_recorder;
    std::string m_path;
    QTimer m_watch;
};
