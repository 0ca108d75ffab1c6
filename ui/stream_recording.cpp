/*
 * Starts and stops recording of the connection's reads to a capture file and keeps the menu item
 * in step. Start opens the file and then sets the recorder as the read tap; Stop undoes this in
 * reverse, whether it comes from the menu, the failure check or the destructor. While recording, a
 * timer looks every 250 ms for a write failure, so the box is raised on the window's thread.
 */
#include "ui/stream_recording.h"

#include <QAction>
#include <ctime>

#include "base/diag.h"
#include "platform/qt/dialog.h"
#include "platform/qt/menu_bar.h"
#include "res/resource_ids.h"

namespace {

constexpr int kWatchIntervalMs = 250;
constexpr const char* kRecordText = "&Record Stream...";
constexpr const char* kStopText = "Stop Recording";
constexpr const char* kFilter = "Packet Captures (*.pcap)|*.pcap|All Files (*.*)|*.*||";

}  // namespace

StreamRecording::StreamRecording(CommPort& comm, const Dialog& window)
    : m_comm(comm), m_window(window) {
    m_watch.setInterval(kWatchIntervalMs);
    QObject::connect(&m_watch, &QTimer::timeout, this, [this] { CheckFailure(); });
}

StreamRecording::~StreamRecording() {
    if (recording()) Stop();
}

std::string StreamRecording::DefaultFileName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // This plain name stands if the local time cannot be had.
    char name[64] = "orvane.pcap";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(name, sizeof name, "orvane-%Y%m%d-%H%M%S.pcap", &local);
    }
    return name;
}

void StreamRecording::OnRecordStream(FileDialogRunner& files) {
    if (recording()) {
        // The user's stop can also bring up a write error, one the timer has not yet seen or one
        // from closing.
        if (const int error = Stop(); error != 0) {
            ErrorBox(error, nullptr, MB_OK, g_appName, "Recording stopped: could not write %s",
                     m_path.c_str());
        }
        return;
    }
    std::string path = DefaultFileName();
    const FileDialogOptions options{true, false, kFilter, "pcap"};
    if (files.Run(options, path) != IDOK) return;
    Start(path);
}

void StreamRecording::Start(const std::string& path) {
    int error = 0;
    if (!m_recorder.Start(path, error)) {
        ErrorBox(error, nullptr, MB_OK, g_appName, "Cannot record to %s", path.c_str());
        return;
    }
    m_path = path;
    // Set only once the recorder has started, so the readers are not handed one without a file.
    m_comm.SetReadTap(&m_recorder);
    m_watch.start();
    Trace("StreamRecording: recording to %s\n", path.c_str());
    ShowState();
}

int StreamRecording::Stop() {
    m_watch.stop();
    // The tap goes before the recorder is stopped, so that reads still arriving are not sent to a
    // closing file.
    m_comm.SetReadTap(nullptr);
    const int error = m_recorder.Stop();
    Trace("StreamRecording: %llu reads recorded to %s\n",
          static_cast<unsigned long long>(m_recorder.records()), m_path.c_str());
    ShowState();
    return error;
}

void StreamRecording::CheckFailure() {
    if (!recording() || m_recorder.failure() == 0) return;
    // Stops before showing the box: the box runs an event loop, in which a live timer would come
    // back here and raise another.
    const int error = Stop();
    ErrorBox(error, nullptr, MB_OK, g_appName, "Recording stopped: could not write %s",
             m_path.c_str());
}

void StreamRecording::ShowState() {
    TemplateMenuBar* menu = m_window.menuBar();
    if (menu == nullptr) return;
    if (QAction* item = menu->Action(ID_FILE_RECORDSTREAM)) {
        item->setText(QString::fromUtf8(recording() ? kStopText : kRecordText));
    }
    menu->CheckMenuItem(ID_FILE_RECORDSTREAM, recording() ? MF_CHECKED : MF_UNCHECKED);
}
