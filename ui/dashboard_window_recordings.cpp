// DashboardWindow: recordings. File > Record Stream... / Stop Recording and Keep Every Session;
// recordings played in the window (File > Open Recording..., a capture dropped on the window or
// named on the command line) with the transport bar while one plays, File > Export Range...,
// Back to Live; File > Match Report...; File > Recent Recordings, the last ten recordings this
// program made or played (settings/recent_recordings.h), newest first.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QUrl>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/diag.h"
#include "platform/config_folder.h"
#include "platform/data_folder.h"
#include "report/match_report.h"
#include "session/playback_status.h"
#include "session/session_alarms.h"
#include "session/session_archive.h"
#include "settings/preferences.h"
#include "ui/boxes.h"
#include "ui/dashboard_window.h"
#include "ui/recording_preferences.h"
#include "ui/transport_bar.h"

namespace {

// A recording this large shows its progress while it opens (about a second's reading).
constexpr int kProgressAfterMs = 400;

QString CaptureFilter() {
    return DashboardWindow::tr("Packet Captures (*.pcap)") + QStringLiteral(";;") +
           DashboardWindow::tr("All Files (*)");
}

// The name the record dialog offers: orvane-2026-12-24-131500.pcap in the recordings folder
// (made if need be), or in the current folder when there is none.
std::string RecordingFileName(const std::string& folder) {
    const int64_t now = int64_t{std::time(nullptr)} * 1'000'000'000;
    const std::string path = FreeRecordingPath(folder.empty() ? "." : folder, "orvane", now);
    return folder.empty() ? path.substr(2) : path;
}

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

// A file named on the command line is relative to where the program started; the list must
// find it from wherever the next one starts.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

// File > Record Stream... and Stop Recording.
void DashboardWindow::OnRecordStream() {
    if (m_session.recording()) {
        const QString path = QString::fromStdString(m_session.recordingPath());
        if (const int error = m_session.StopRecording(); error != 0) {
            ShowError(error, tr("Recording stopped: could not write %1").arg(path));
        } else {
            ShowWritten(tr("Recorded %1").arg(path));
        }
        return;
    }
    const std::string folder = RecordingsFolder();
    const bool inFolder = !folder.empty() && MakeFolders(folder, 0700);
    std::string path = RecordingFileName(inFolder ? folder : std::string());
    FileDialogOptions options;
    options.save = true;
    options.filter = CaptureFilter();
    options.defaultExtension = QStringLiteral("pcap");
    if (inFolder) {
        options.folder = QString::fromStdString(folder);
        options.title = tr("Record Stream into the recordings folder, %1").arg(options.folder);
    } else {
        options.title = tr("Record Stream");
    }
    if (!m_fileDialog->Run(options, path) || !ReplaceConfirmed(path)) {
        ShowRecordingState();
        return;
    }
    int error = 0;
    if (!m_session.StartRecording(path, error)) {
        ShowError(error, tr("Cannot record to %1").arg(QString::fromStdString(path)));
    }
    ShowRecordingState();
}

void DashboardWindow::AddRecordingItems() {
    // Before the first port opens, so its session is kept when the user asked for that.
    const RecordingPreferences preferences = LoadRecordingPreferences();
    SessionArchive& archive = m_session.archive();
    archive.SetLimitBytes(preferences.keepLimitBytes);
    if (preferences.keepEverySession) archive.SetEnabled(true);
    ShowRecordingState();
}

// File > Keep Every Session: on or off from now on, and for the next runs.
void DashboardWindow::OnKeepEverySession() {
    SessionArchive& archive = m_session.archive();
    archive.SetEnabled(!archive.enabled());
    if (!SaveKeepEverySession(archive.enabled())) {
        ShowError(errno, tr("Could not keep the choice in %1").arg(PreferencesPath()));
    }
    ShowRecordingState();
}

void DashboardWindow::ShowRecordingState() {
    const bool recording = m_session.recording();
    QAction* item = action("recordStream");
    item->setText(recording ? tr("S&top Recording") : tr("Record S&tream..."));
    item->setChecked(recording);
    action("keepSessions")->setChecked(m_session.archive().enabled());
}

void DashboardWindow::ShowPlaybackState() {
    const bool playing = m_session.playingRecording();
    m_transport->setVisible(playing);
    action("exportRange")->setEnabled(playing);
    action("backToLive")->setEnabled(playing);
    action("matchReport")->setEnabled(!ReportedRecording().empty());
    ShowPortMarks();
    ShowTitle();
}

bool DashboardWindow::OpenRecordingFile(const std::string& path) {
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    QProgressDialog progress(tr("Opening %1...").arg(name), tr("Cancel"), 0, 1000, this);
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
        ShowMessage(tr("Cannot play %1: %2.\n\n%3The port is as it was.")
                        .arg(QString::fromStdString(path), QString::fromStdString(error),
                             gone ? tr("It was taken off File > Recent Recordings. ") : QString()));
        return false;
    }
    NoteRecentRecording(path);
    // A capture cut short (a crash, a pulled cable) or damaged further on plays up to its last
    // good record; the user is told where that is.
    const RecordingPlayback& playback = m_session.playback();
    if (playback.index() != nullptr && !playback.index()->damage().empty()) {
        ShowMessage(tr("%1: %2. It plays up to %3, its last whole record.")
                        .arg(QString::fromStdString(playback.fileName()),
                             QString::fromStdString(playback.index()->damage()),
                             QString::fromStdString(
                                 PlaybackClockText(playback.lastNs() - playback.firstNs()))));
    }
    return true;
}

void DashboardWindow::OnOpenRecording() {
    std::string path;
    FileDialogOptions options;
    options.fileMustExist = true;
    options.title = tr("Open Recording");
    options.filter =
        tr("Packet Captures (*.pcap *.pcapng)") + QStringLiteral(";;") + tr("All Files (*)");
    options.defaultExtension = QStringLiteral("pcap");
    const std::string folder = RecordingsFolder();
    if (!folder.empty() && QFileInfo::exists(QString::fromStdString(folder)))
        options.folder = QString::fromStdString(folder);
    if (!m_fileDialog->Run(options, path)) return;
    OpenRecordingFile(path);
}

void DashboardWindow::OnExportRange() {
    RecordingPlayback& playback = m_session.playback();
    if (!playback.active()) return;
    std::string base = playback.fileName();
    if (EndsWith(base, ".pcap")) base.resize(base.size() - 5);
    if (EndsWith(base, ".pcapng")) base.resize(base.size() - 7);
    std::string path = base + "-range.pcap";
    FileDialogOptions options;
    options.save = true;
    options.title = tr("Export Range");
    options.filter = tr("Packet Capture (*.pcap)") + QStringLiteral(";;") +
                     tr("CSV, as orvane-tool decode --csv (*.csv)");
    options.defaultExtension = QStringLiteral("pcap");
    options.folder = QFileInfo(QString::fromStdString(playback.path())).absolutePath();
    if (!m_fileDialog->Run(options, path) || !ReplaceConfirmed(path)) return;
    const ExportFormat format =
        EndsWith(path, ".csv") ? ExportFormat::kCsv : ExportFormat::kCapture;
    std::string message;
    if (const int error = playback.Export(format, path, message); error != 0) {
        ShowMessage(tr("Failed exporting to \"%1\": %2.")
                        .arg(QString::fromStdString(path), QString::fromStdString(message)));
        return;
    }
    ShowWritten(tr("Exported the range to %1").arg(QString::fromStdString(path)));
}

void DashboardWindow::OnBackToLive() { m_session.BackToLive(); }

std::string DashboardWindow::ReportedRecording() const {
    return m_session.playingRecording() ? m_session.playback().path() : m_madeRecording;
}

void DashboardWindow::OnMatchReport() {
    const std::string capture = ReportedRecording();
    if (capture.empty()) return;
    const QFileInfo captureFile(QString::fromStdString(capture));
    std::string path = MatchReportPath(captureFile.fileName().toStdString());
    FileDialogOptions options;
    options.save = true;
    options.title = tr("Match Report of %1").arg(captureFile.fileName());
    options.filter = tr("Web Pages (*.html)") + QStringLiteral(";;") + tr("All Files (*)");
    options.defaultExtension = QStringLiteral("html");
    options.folder = captureFile.absolutePath();
    if (!m_fileDialog->Run(options, path) || !ReplaceConfirmed(path)) return;
    MatchReportOptions report;
    report.rules = m_session.alarms().rules();
    for (int label = 0; label < kLabelCount; ++label)
        report.labels.push_back(m_session.labels().text(label));
    std::string error;
    // One pass over the file: well under a second for an hour of stream.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = WriteMatchReport(capture, path, report, error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        ShowMessage(tr("Cannot make the match report: %1.").arg(QString::fromStdString(error)));
        return;
    }
    ShowWritten(tr("Wrote the match report %1").arg(QString::fromStdString(path)));
}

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

void DashboardWindow::AddRecentRecordings() {
    // Before any port opens, so the first kept session is listed too.
    connect(&m_session, &LinkSession::recordingMade, this, [this](const QString& path) {
        NoteRecentRecording(path.toStdString());
        m_madeRecording = AbsolutePath(path.toStdString());
        action("matchReport")->setEnabled(true);
    });
    m_recent = RecentRecordingsPreference();
    ShowRecentRecordings();
}

void DashboardWindow::NoteRecentRecording(const std::string& path) {
    const std::string absolute = AbsolutePath(path);
    EditRecentRecordings([&absolute](RecentRecordings& recent) { recent.Add(absolute); });
}

bool DashboardWindow::ForgetRecentRecording(const std::string& path) {
    bool listed = false;
    // Listed as it was chosen (an older entry may be relative), or as the absolute path the
    // list keeps now.
    const std::string absolute = AbsolutePath(path);
    EditRecentRecordings([&](RecentRecordings& recent) {
        listed = recent.Remove(path);
        listed = recent.Remove(absolute) || listed;
    });
    return listed;
}

void DashboardWindow::EditRecentRecordings(const std::function<void(RecentRecordings&)>& edit) {
    // Read afresh: another dashboard may have added to the list since.
    m_recent = RecentRecordingsPreference();
    edit(m_recent);
    if (!SetRecentRecordingsPreference(m_recent))
        Trace("DashboardWindow: the recent recordings were not kept, errno %d\n", errno);
    ShowRecentRecordings();
}

void DashboardWindow::ShowRecentRecordings() {
    // The entry chosen may be the one running this: the old entries go once it has returned.
    for (QAction* old : m_recentMenu->actions()) {
        m_recentMenu->removeAction(old);
        old->deleteLater();
    }
    if (m_recent.empty()) {
        m_recentMenu->addAction(tr("(none)"))->setEnabled(false);
        return;
    }
    const std::vector<std::string>& paths = m_recent.paths();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string path = paths[i];
        QAction* entry =
            m_recentMenu->addAction(QString::fromStdString(RecentRecordings::MenuText(i, path)));
        entry->setToolTip(QString::fromStdString(path));
        entry->setStatusTip(entry->toolTip());
        connect(entry, &QAction::triggered, this, [this, path] { OpenRecordingFile(path); });
    }
}
