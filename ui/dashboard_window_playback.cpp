// DashboardWindow: recordings played in the window. File > Open Recording..., a capture
// dropped on the window or named on the command line; the transport bar under the status
// line while one plays; File > Export Range...; Back to Live.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QUrl>
#include <cerrno>

#include "base/diag.h"
#include "base/message_box.h"
#include "platform/qt/menu_bar.h"
#include "session/playback_status.h"
#include "ui/dashboard_window.h"
#include "ui/transport_bar.h"

namespace {

constexpr const char* kOpenFilter =
    "Packet Captures (*.pcap;*.pcapng)|*.pcap;*.pcapng|All Files (*.*)|*.*||";
constexpr const char* kExportFilter =
    "Packet Capture (*.pcap)|*.pcap|CSV, as orvane-tool decode --csv (*.csv)|*.csv||";
// A recording this large shows its progress while it opens (about a second's reading).
constexpr int kProgressAfterMs = 400;

// The one local file of a drop, or "".
std::string DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile().toStdString() : std::string();
}

bool EndsWith(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

}  // namespace

void DashboardWindow::AddTransportBar() {
    m_transport = new TransportBar(m_session, client()->width(), this);
    m_transport->hide();
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->addWidget(m_transport);
    setAcceptDrops(true);
}

void DashboardWindow::ShowPlaybackState() {
    const bool playing = m_session.playingRecording();
    if (m_transport != nullptr) m_transport->setVisible(playing);
    if (TemplateMenuBar* menu = menuBar()) {
        if (QAction* item = menu->Action(ID_FILE_EXPORTRANGE)) item->setEnabled(playing);
        if (QAction* item = menu->Action(ID_FILE_BACKTOLIVE)) item->setEnabled(playing);
    }
    ShowPortMarks();
    // The lamps and read-outs now belong to another stream: all of them are drawn again.
    RepaintLiveLook();
}

bool DashboardWindow::OpenRecordingFile(const std::string& path) {
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    QProgressDialog progress(QString("Opening %1...").arg(name), "Cancel", 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressAfterMs);
    progress.setAutoReset(false);
    const auto step = [&progress](double done) {
        progress.setValue(static_cast<int>(done * 1000));
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    std::string error;
    const bool opened = m_session.OpenRecording(path, error, step);
    progress.reset();
    if (!opened) {
        // A listed file that is gone stays off the list from now on.
        const bool gone =
            ::access(path.c_str(), F_OK) != 0 && errno == ENOENT && ForgetRecentRecording(path);
        MsgBox(nullptr, MB_OK, g_appName, "Cannot play %s: %s.\n\n%sThe port is as it was.",
               path.c_str(), error.c_str(),
               gone ? "It was taken off File > Recent Recordings. " : "");
        return false;
    }
    NoteRecentRecording(path);
    // A capture cut short (a crash, a pulled cable) or damaged further on plays up to its last
    // good record; the user is told where that is.
    const RecordingPlayback& playback = m_session.playback();
    if (playback.index() != nullptr && !playback.index()->damage().empty()) {
        MsgBox(nullptr, MB_OK, g_appName, "%s: %s. It plays up to %s, its last whole record.",
               playback.fileName().c_str(), playback.index()->damage().c_str(),
               PlaybackClockText(playback.lastNs() - playback.firstNs()).c_str());
    }
    return true;
}

void DashboardWindow::OnOpenRecording() {
    std::string path;
    const FileDialogOptions options{false, true, kOpenFilter, "pcap"};
    if (m_fileDialog->Run(options, path) != IDOK) return;
    OpenRecordingFile(path);
}

void DashboardWindow::OnExportRange() {
    RecordingPlayback& playback = m_session.playback();
    if (!playback.active()) return;
    std::string base = playback.fileName();
    if (EndsWith(base, ".pcap")) base.resize(base.size() - 5);
    if (EndsWith(base, ".pcapng")) base.resize(base.size() - 7);
    std::string path = base + "-range.pcap";
    const FileDialogOptions options{true, false, kExportFilter, "pcap"};
    if (m_fileDialog->Run(options, path) != IDOK) return;
    const ExportFormat format =
        EndsWith(path, ".csv") ? ExportFormat::kCsv : ExportFormat::kCapture;
    std::string message;
    if (const int error = playback.Export(format, path, message); error != 0) {
        MsgBox(nullptr, MB_OK, g_appName, "Failed exporting to \"%s\": %s.", path.c_str(),
               message.c_str());
    }
}

void DashboardWindow::OnBackToLive() { m_session.BackToLive(); }

void DashboardWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).empty()) event->acceptProposedAction();
}

void DashboardWindow::dropEvent(QDropEvent* event) {
    const std::string path = DroppedFile(event->mimeData());
    if (path.empty()) return;
    event->acceptProposedAction();
    // Once the drop is over: the box of a file that cannot be played must not hold it up.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenRecordingFile(path); }, Qt::QueuedConnection);
}
