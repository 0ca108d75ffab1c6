#include "ui/event_seek.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

#include "session/alarm_log.h"
#include "session/recording_playback.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("EventSeek", text); }

QString When(int64_t unixTimeNs) { return QString::fromStdString(LocalTimeText(unixTimeNs)); }

// Enter on the view's current row picks it; taken here, the key goes no further.
class EnterPicks : public QObject {
  public:
    EnterPicks(QAbstractItemView* view, std::function<void(int row)> pick)
        : QObject(view), m_view(view), m_pick(std::move(pick)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_view || event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        if (m_view->currentIndex().isValid()) m_pick(m_view->currentIndex().row());
        return true;
    }

  private:
    QAbstractItemView* m_view;
    std::function<void(int row)> m_pick;
};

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
    view->installEventFilter(new EnterPicks(view, std::move(pick)));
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
