#include "ui/event_seek.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLabel>
#include <QShortcut>

#include "session/alarm_log.h"
#include "session/recording_playback.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("EventSeek", text); }

QString When(int64_t unixTimeNs) { return QString::fromStdString(LocalTimeText(unixTimeNs)); }

}  // namespace

QString SeekToEvent(RecordingPlayback& playback, int64_t timeNs) {
    const QString file = QString::fromStdString(playback.fileName());
    switch (playback.SeekToEvent(timeNs)) {
        case RecordingPlayback::EventSeek::kSeeked:
        case RecordingPlayback::EventSeek::kNoRecording:
            return {};
        case RecordingPlayback::EventSeek::kBeforeStart:
            return Tr("%1 is before %2 begins (%3): not in this recording.")
                .arg(When(timeNs), file, When(playback.firstNs()));
        case RecordingPlayback::EventSeek::kPastEnd:
            return Tr("%1 is after %2 ends (%3): not in this recording.")
                .arg(When(timeNs), file, When(playback.lastNs()));
    }
    return {};
}

void OnRowPicked(QAbstractItemView* view, std::function<void(int row)> pick) {
    QObject::connect(view, &QAbstractItemView::clicked, view,
                     [pick](const QModelIndex& index) { pick(index.row()); });
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), view);
        enter->setContext(Qt::WidgetShortcut);
        QObject::connect(enter, &QShortcut::activated, view, [view, pick] {
            if (view->currentIndex().isValid()) pick(view->currentIndex().row());
        });
    }
}

QLabel* NewSeekNote(QWidget* parent) {
    auto* note = new QLabel(parent);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->hide();
    return note;
}

void ShowSeekNote(QLabel* note, const QString& text) {
    note->setText(text);
    note->setVisible(!text.isEmpty());
}
